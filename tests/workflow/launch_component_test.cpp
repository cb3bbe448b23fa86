// The launch component reader on listings of APKs that the real aapt builds at test time from the
// manifests in manifests/, and on hand-written listings for what aapt cannot produce.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RowName.h"
#include "tests/support/posix/Apk.h"
#include "tests/support/posix/RunProgram.h"
#include "workflow/LaunchComponent.h"

namespace velmora::workflow {

void PrintTo(const LaunchComponent& component, std::ostream* out) {
  *out << "{" << component.package << ", " << component.activity << "}";
}

namespace {

// `aapt l -a` of `path`: standard output and error, as the runner hands a tool's answer over.
std::string AaptListing(const std::string& path) { return test::Run({"aapt", "l", "-a", path}, {}, 30000).All(); }

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Builds APKs from the fixture manifests in a scratch folder of its own.
class AaptListings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test::ApkToolsUnavailable().empty()) scratch_ = std::make_unique<test::ScratchFolder>("launch");
  }

  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override {
    if (const std::string why = test::ApkToolsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // `aapt l -a` of an APK built from manifests/<name>.xml; empty (and a test failure) when aapt
  // refuses the manifest.
  static std::string ListingOf(const std::string& name) {
    const std::string apk = scratch_->File(name + "/app.apk");
    if (std::filesystem::exists(test::PathOf(apk))) return AaptListing(apk);
    const std::string manifest = test::ReadWholeFile(VELMORA_SOURCE_DIR "/tests/workflow/manifests/" + name + ".xml");
    std::string answer;
    const bool built = test::BuildApk(apk, manifest, {}, &answer);
    EXPECT_TRUE(built) << "aapt refused " << name << ".xml: " << answer;
    return built ? AaptListing(apk) : std::string();
  }

  static std::unique_ptr<test::ScratchFolder> scratch_;
};

std::unique_ptr<test::ScratchFolder> AaptListings::scratch_;

struct ApkCase {
  const char* name;  // of the manifest, manifests/<name>.xml
  std::optional<LaunchComponent> expected;
};

void PrintTo(const ApkCase& row, std::ostream* out) { *out << row.name; }

class RealApk : public AaptListings, public ::testing::WithParamInterface<ApkCase> {};

// Each listing is read as aapt printed it and with CRLF line ends, as a Windows aapt prints it.
TEST_P(RealApk, ReadsTheLaunchComponent) {
  const std::string listing = ListingOf(GetParam().name);
  ASSERT_NE(listing.find("Android manifest:"), std::string::npos) << listing;
  EXPECT_EQ(ReadLaunchComponent(listing), GetParam().expected);
  EXPECT_EQ(ReadLaunchComponent(ReplaceAll(listing, "\n", "\r\n")), GetParam().expected) << "with CRLF line ends";
}

INSTANTIATE_TEST_SUITE_P(Manifests, RealApk,
                         ::testing::ValuesIn(std::vector<ApkCase>{
                             // The worked example: relative, bare and fully qualified names.
                             ApkCase{"relative_name", LaunchComponent{"com.example.game", ".ui.StartActivity"}},
                             ApkCase{"bare_name", LaunchComponent{"com.example.game", ".StartActivity"}},
                             ApkCase{"qualified_name",
                                     LaunchComponent{"com.example.game", "com.example.game.StartActivity"}},
                             ApkCase{"other_package", LaunchComponent{"com.example.game", "com.other.Main"}},
                             ApkCase{"alias_launcher", LaunchComponent{"com.example.game", ".LauncherAlias"}},
                             ApkCase{"disabled_launcher", LaunchComponent{"com.example.game", ".NewLauncher"}},
                             // The disabled state belongs to its own activity, not to the next one.
                             ApkCase{"disabled_then_plain", LaunchComponent{"com.example.game", ".NewLauncher"}},
                             ApkCase{"digits", LaunchComponent{"com.example.app2048", ".Level10"}},
                             ApkCase{"queries_main", LaunchComponent{"com.example.game", ".Splash"}},
                             ApkCase{"meta_data_first", LaunchComponent{"com.example.game", ".GameActivity"}},
                             ApkCase{"sorted_attributes", LaunchComponent{"com.example.game", ".Entry"}},
                             ApkCase{"split_filters", LaunchComponent{"com.example.game", ".Launcher"}},
                             ApkCase{"home_app", LaunchComponent{"com.example.game", ".Home"}},
                             ApkCase{"main_only_first", LaunchComponent{"com.example.game", ".First"}},
                             ApkCase{"nested_namespace", LaunchComponent{"com.example.game", ".Nested"}},
                             ApkCase{"raw_cr", LaunchComponent{"com.example.game", ".Main"}},
                             ApkCase{"dollar_name", std::nullopt},
                             ApkCase{"empty_name", std::nullopt},
                             ApkCase{"no_launcher", std::nullopt},
                             // Its activity says enabled, but the application it belongs to does not.
                             ApkCase{"disabled_application", std::nullopt},
                         }),
                         test::RowName<ApkCase>);

// A CR inside a value is printed raw; here one is followed by text that would pass for an element
// closing the activity, were the CR taken for a line end.
TEST_F(AaptListings, RawCarriageReturnDoesNotEndARecord) {
  const std::string listing = ListingOf("raw_cr");
  ASSERT_NE(listing.find("Line one\r    E: uses-feature"), std::string::npos) << "aapt no longer prints the CR raw";
  EXPECT_EQ(ReadLaunchComponent(listing), (LaunchComponent{"com.example.game", ".Main"}));
  // Had something turned a CR into a line break, the stray piece continues its record.
  EXPECT_EQ(ReadLaunchComponent(ReplaceAll(listing, "Game\rTitle", "Game\nTitle")),
            (LaunchComponent{"com.example.game", ".Main"}));
}

// aapt refuses most of these names in a manifest, but other build tools write them; the listing
// then shows them as below (quotes escaped), in place of the activity's name or the package's.
struct RefusedNameRow {
  const char* name;
  const char* activity;  // empty: the package is the one changed
  const char* package;
};

void PrintTo(const RefusedNameRow& row, std::ostream* out) { *out << row.name; }

class NamesThatCouldChangeTheCommand : public AaptListings, public ::testing::WithParamInterface<RefusedNameRow> {};

TEST_F(AaptListings, AnActivityNameWithADollarIsReadWhereItIsPlain) {
  const std::string listing = ListingOf("dollar_name");
  ASSERT_NE(listing.find("\"Main$Inner\""), std::string::npos);
  EXPECT_EQ(ReadLaunchComponent(ReplaceAll(listing, "Main$Inner", "Main_Inner9")),
            (LaunchComponent{"com.example.game", ".Main_Inner9"}));
}

TEST_P(NamesThatCouldChangeTheCommand, AreRefused) {
  const RefusedNameRow& row = GetParam();
  const std::string listing = ListingOf("dollar_name");
  ASSERT_NE(listing.find("\"Main$Inner\""), std::string::npos);
  const std::string changed = *row.activity != '\0' ? ReplaceAll(listing, "Main$Inner", row.activity)
                                                    : ReplaceAll(listing, "package=\"com.example.game\"",
                                                                 "package=\"" + std::string(row.package) + "\"");
  EXPECT_EQ(ReadLaunchComponent(changed), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, NamesThatCouldChangeTheCommand,
                         ::testing::ValuesIn(std::vector<RefusedNameRow>{
                             {"activity with a dollar", "Main$Inner", ""},
                             {"activity with a space", "My Activity", ""},
                             {"activity with a semicolon", "a;b", ""},
                             {"activity with a quote", "q\\\"x", ""},
                             {"activity with an apostrophe", "it's", ""},
                             {"activity with backticks", "`id`", ""},
                             {"activity with a slash", "a/b", ""},
                             {"activity beyond ASCII", "caf\xC3\xA9", ""},
                             {"activity like an option", "-n", ""},
                             {"activity with a tab", "tab\there", ""},
                             {"activity with a pipe", "x|y", ""},
                             {"package with a space", "", "com.example game"},
                             {"package with a semicolon", "", "com.example;reboot"},
                             {"package with a dollar", "", "com.example$x"},
                             {"empty package", "", ""},
                         }),
                         test::RowName<RefusedNameRow>);

TEST_F(AaptListings, SomethingOtherThanAnApkGivesNothing) {
  const std::string text = scratch_->File("notes.apk");
  test::WriteWholeFile(text, "Android manifest:\nnot a zip\n");
  const std::string answer = AaptListing(text);
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(ReadLaunchComponent(answer), std::nullopt);
  EXPECT_EQ(ReadLaunchComponent(AaptListing(scratch_->File("missing.apk"))), std::nullopt);
}

struct UnsupportedCase {
  const char* name;  // of the manifest, manifests/<name>.xml; "not an apk" for a text file
  Unsupported why;
};

void PrintTo(const UnsupportedCase& row, std::ostream* out) { *out << row.name; }

class UnsupportedApk : public AaptListings, public ::testing::WithParamInterface<UnsupportedCase> {};

// The user hears which of the reasons it is.
TEST_P(UnsupportedApk, SaysWhy) {
  std::string listing;
  if (std::string_view(GetParam().name) == "not an apk") {
    const std::string text = scratch_->File("text.apk");
    test::WriteWholeFile(text, "not a zip\n");
    listing = AaptListing(text);
  } else {
    listing = ListingOf(GetParam().name);
  }
  const LaunchReading reading = ReadLaunchComponentOrWhy(listing);
  EXPECT_EQ(reading.component, std::nullopt);
  EXPECT_EQ(reading.why, GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnsupportedApk,
                         ::testing::ValuesIn(std::vector<UnsupportedCase>{
                             {"not an apk", Unsupported::NoManifest},
                             {"no_launcher", Unsupported::NoLauncher},
                             {"disabled_application", Unsupported::NoLauncher},
                             {"dollar_name", Unsupported::OddName},
                         }),
                         test::RowName<UnsupportedCase>);

// Listings written by hand: marker case, broken values and repeated sections, which aapt itself
// does not print.
struct HandCase {
  std::string name;
  std::string listing;
  std::optional<LaunchComponent> expected;
};

constexpr const char* kLauncherTree =
    "    E: application (line=3)\n"
    "      E: activity (line=4)\n"
    "        A: android:name(0x01010003)=\".Main\" (Raw: \".Main\")\n"
    "        E: intent-filter (line=5)\n"
    "          E: action (line=6)\n"
    "            A: android:name(0x01010003)=\"android.intent.action.MAIN\" (Raw: \"android.intent.action.MAIN\")\n"
    "          E: category (line=7)\n"
    "            A: android:name(0x01010003)=\"android.intent.category.LAUNCHER\" (Raw: "
    "\"android.intent.category.LAUNCHER\")\n";

std::string Listing(std::string_view marker, std::string_view packageLine, std::string_view tree) {
  return "AndroidManifest.xml\n\nResource table:\nPackage Groups (0)\n\n" + std::string(marker) +
         "\nN: android=http://schemas.android.com/apk/res/android\n  E: manifest (line=2)\n" +
         std::string(packageLine) + "\n" + std::string(tree);
}

std::vector<HandCase> HandCases() {
  const std::string plain = Listing("Android manifest:", "    A: package=\"com.example.game\"", kLauncherTree);
  return {
      {"empty listing", "", std::nullopt},
      {"plain", plain, LaunchComponent{"com.example.game", ".Main"}},
      {"no manifest marker", ReplaceAll(plain, "Android manifest:", "Android manifest"), std::nullopt},
      {"markers in any case, values in theirs",
       Listing("ANDROID MANIFEST:", "    A: PACKAGE=\"Com.Example.Game\" (Raw: \"Com.Example.Game\")",
               ReplaceAll(kLauncherTree, ".Main", ".MainScreen")),
       LaunchComponent{"Com.Example.Game", ".MainScreen"}},
      {"package value without closing quote",
       Listing("Android manifest:", "    A: package=\"com.example.game", kLauncherTree), std::nullopt},
      {"raw part wins over the quoted value", ReplaceAll(plain, "=\".Main\" (Raw", "=\".Shown\" (Raw"),
       LaunchComponent{"com.example.game", ".Main"}},
      {"quoted value when there is no raw part", ReplaceAll(plain, " (Raw: \".Main\")", ""),
       LaunchComponent{"com.example.game", ".Main"}},
      {"raw part cut short", ReplaceAll(plain, " (Raw: \".Main\")", " (Raw: \".Main"), std::nullopt},
      {"attribute names stripped, resource ids kept", ReplaceAll(plain, "android:name(", ":("),
       LaunchComponent{"com.example.game", ".Main"}},
      {"activity outside application", ReplaceAll(plain, "E: application", "E: instrumentation"), std::nullopt},
      {"second manifest section ignored",
       (Listing("Android manifest:", "    A: package=\"com.first\"", "    E: application (line=3)\n") +
        Listing("Android manifest:", "    A: package=\"com.second\"", kLauncherTree)),
       std::nullopt},
      {"first manifest section wins",
       (Listing("Android manifest:", "    A: package=\"com.first\"", kLauncherTree) +
        Listing("Android manifest:", "    A: package=\"com.second\"", ReplaceAll(kLauncherTree, ".Main", ".Other"))),
       LaunchComponent{"com.first", ".Main"}},
  };
}

void PrintTo(const HandCase& row, std::ostream* out) { *out << row.name; }

class HandWrittenListing : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandWrittenListing, FollowsTheMarkersAndTheTree) {
  EXPECT_EQ(ReadLaunchComponent(GetParam().listing), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, HandWrittenListing, ::testing::ValuesIn(HandCases()), test::RowName<HandCase>);

}  // namespace
}  // namespace velmora::workflow
