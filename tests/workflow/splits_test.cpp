// The APKs of one app: split names read from listings of APKs that the real aapt builds at test
// time, what each split is for, and which of them a device needs.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RowName.h"
#include "tests/support/posix/Apk.h"
#include "tests/support/posix/RunProgram.h"
#include "workflow/LaunchComponent.h"
#include "workflow/Splits.h"

namespace velmora::workflow {
namespace {

// A manifest of com.example.game whose manifest element carries `attributes` and holds `body`.
std::string Manifest(const std::string& attributes,
                     const std::string& body = "<application android:hasCode=\"false\"/>") {
  // Both arguments go in unescaped, so a caller passes finished XML with its own quotes, as in
  // split="camera".
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"com.example.game\" " +
         attributes + ">\n  " + body + "\n</manifest>\n";
}

// One APK to build and the split name that its listing must give; `name` labels the row in test
// output.
struct SplitNameRow {
  const char* name;
  std::string manifest;
  std::string split;  // "" for a base
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// SplitNameRow; without it a failing row would print as raw bytes.
void PrintTo(const SplitNameRow& row, std::ostream* out) { *out << row.name; }

class SplitNameOfABuiltApk : public ::testing::TestWithParam<SplitNameRow> {
 protected:
  // A skip raised in SetUp keeps the test body from running, so a machine without the APK tools
  // reports these rows as skipped, with the reason, and not as failed.
  void SetUp() override {
    if (const std::string why = test::ApkToolsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  // googletest makes a new fixture for each row, so no two rows share this object.
  test::ScratchFolder scratch_{"splits"};
};

// Builds the row's manifest into an APK, lists it with aapt and gives that one text to both
// readers, which holds them to what the tool prints and not to a copied sample.
TEST_P(SplitNameOfABuiltApk, IsTheManifestElementsOwnSplitAttribute) {
  const std::string apk = scratch_.File("app.apk");
  std::string answer;
  // A failed build ends the test here, since listing an APK that was not made would blur the
  // cause; `answer` is shown as the reason.
  ASSERT_TRUE(test::BuildApk(apk, GetParam().manifest, {}, &answer)) << answer;
  // The -a makes aapt add the manifest and resources to the list of files; the names are read from
  // that part.
  const std::string listing = test::Run({"aapt", "l", "-a", apk}, {}, 30000).All();
  // The expected value is wrapped so that a base must give a present but empty name; nullopt would
  // fail here.
  EXPECT_EQ(ReadSplitName(listing), std::optional<std::string>(GetParam().split)) << listing;
  EXPECT_EQ(ReadPackageName(listing), "com.example.game");
}

// The activity row guards against taking a split attribute from anywhere in the tree: its manifest
// element has none, so the answer is "" and not config.en. In the last row configForSplit names a
// split too, but the answer is the whole camera.config.fr.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitNameOfABuiltApk,
    ::testing::ValuesIn(std::vector<SplitNameRow>{
        {"a base", Manifest("android:versionCode=\"3\""), ""},
        {"an ABI split", Manifest("split=\"config.arm64_v8a\" android:versionCode=\"3\""), "config.arm64_v8a"},
        {"a feature split", Manifest("split=\"camera\" android:isFeatureSplit=\"true\""), "camera"},
        {"a base whose activity carries a split attribute",
         Manifest("", "<application><activity android:name=\".Main\" split=\"config.en\"/></application>"), ""},
        {"a config split of a feature split", Manifest("split=\"camera.config.fr\" configForSplit=\"camera\""),
         "camera.config.fr"},
    }),
    test::RowName<SplitNameRow>);

// An error text and an empty listing both give nullopt, which a caller can tell from the "" of a
// base.
TEST(SplitName, NoManifestIsNone) {
  EXPECT_EQ(ReadSplitName("ERROR: dump failed because no AndroidManifest.xml found\n"), std::nullopt);
  EXPECT_EQ(ReadSplitName(""), std::nullopt);
}

// One set of splits, one device, and the names expected for it.
struct ChoiceRow {
  const char* name;
  std::vector<std::string> splits;  // the set's split names, "" for the base
  DeviceSpec device;
  std::vector<std::string> chosen;
};

void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }

class SplitsForADevice : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(SplitsForADevice, AreTheBaseFeaturesAndTheBestOfEachConfiguration) {
  const ChoiceRow& row = GetParam();
  std::vector<std::string> chosen;
  // ChooseSplits answers with indices into the set; they become names here so that a failure can
  // be read. The comparison covers order too: the picks must come out in the order of the set.
  for (const std::size_t i : ChooseSplits(row.splits, row.device)) chosen.push_back(row.splits[i]);
  EXPECT_EQ(chosen, row.chosen);
}

// ABI, density and language have two splits each, so a pick can go wrong. The ABI is spelled
// arm64_v8a here but arm64-v8a by the device, so the match has to bridge the two.
const std::vector<std::string> kBundle = {
    "", "config.arm64_v8a", "config.x86_64", "config.xhdpi", "config.xxhdpi", "config.en", "config.fr", "camera"};
const DeviceSpec kPhone{{"arm64-v8a", "armeabi-v7a", "armeabi"}, 420, "en"};

// At 420 dpi xhdpi (320) is too low, so xxhdpi (480) is taken; at 640 nothing reaches, so xxhdpi
// is the nearest below. With armeabi-v7a first, which has no split, x86_64 wins although arm64_v8a
// stands earlier in the set. A known value without a match differs by kind: riscv64 drops both ABI
// splits, while German keeps both languages.
INSTANTIATE_TEST_SUITE_P(Rows, SplitsForADevice,
                         ::testing::ValuesIn(std::vector<ChoiceRow>{
                             {"a phone: its ABI, the density at or above its own, its language, the feature",
                              kBundle,
                              kPhone,
                              {"", "config.arm64_v8a", "config.xxhdpi", "config.en", "camera"}},
                             {"an emulator that prefers x86_64 and reads French at 320 dpi",
                              kBundle,
                              {{"x86_64", "x86", "arm64-v8a"}, 320, "fr"},
                              {"", "config.x86_64", "config.xhdpi", "config.fr", "camera"}},
                             {"the first ABI of the device's order that has a split, not the set's order",
                              kBundle,
                              {{"armeabi-v7a", "x86_64", "arm64-v8a"}, 420, "en"},
                              {"", "config.x86_64", "config.xxhdpi", "config.en", "camera"}},
                             {"a density above every split: the nearest below",
                              kBundle,
                              {{"arm64-v8a"}, 640, "en"},
                              {"", "config.arm64_v8a", "config.xxhdpi", "config.en", "camera"}},
                             {"a language without a split: all language splits",
                              kBundle,
                              {{"arm64-v8a"}, 420, "de"},
                              {"", "config.arm64_v8a", "config.xxhdpi", "config.en", "config.fr", "camera"}},
                             {"a device that tells nothing: every split", kBundle, {}, kBundle},
                             {"no ABI of the device has a split: none of them",
                              kBundle,
                              {{"riscv64"}, 420, "en"},
                              {"", "config.xxhdpi", "config.en", "camera"}},
                             {"a configuration not known here is taken",
                              {"", "config.vulkan", "config.en"},
                              kPhone,
                              {"", "config.vulkan", "config.en"}},
                         }),
                         test::RowName<ChoiceRow>);

// The arguments are the ABI list, the density and the locale, with the SDK level as an optional
// fourth.
TEST(DeviceSpecOf, PropertiesAsDevicesPrintThem) {
  const DeviceSpec spec = ReadDeviceSpec("arm64-v8a,armeabi-v7a,armeabi\r\n", "420\n", "en-US\n");
  // The line end must not stay on the last ABI, or armeabi would match no split.
  EXPECT_EQ(spec.abis, (std::vector<std::string>{"arm64-v8a", "armeabi-v7a", "armeabi"}));
  EXPECT_EQ(spec.density, 420);
  EXPECT_EQ(spec.language, "en");
  // Unset, refused or odd answers tell nothing.
  const DeviceSpec none = ReadDeviceSpec("\n", "/system/bin/sh: getprop: not found\n", "\n");
  // A blank line must give no entries, not one empty name.
  EXPECT_TRUE(none.abis.empty());
  EXPECT_EQ(none.density, 0);
  // Were this text kept as an ABI, the device would fare like the riscv64 row above and lose every
  // ABI split, where an untold ABI keeps them all.
  EXPECT_EQ(ReadDeviceSpec("/system/bin/sh: getprop: not found\n", "", "").abis, std::vector<std::string>{});
  // Zero and negative values parse as numbers but are no densities, so they count as untold.
  EXPECT_EQ(ReadDeviceSpec("", "0\n", "").density, 0);
  EXPECT_EQ(ReadDeviceSpec("", "-1\n", "").density, 0);
  // Script and region are both cut, which leaves the part before the first hyphen.
  EXPECT_EQ(ReadDeviceSpec("", "", "zh-Hans-CN").language, "zh");
  // C is the POSIX default locale and not a language, so it counts as untold.
  EXPECT_EQ(ReadDeviceSpec("", "", "C.UTF-8").language, "");
  EXPECT_EQ(ReadDeviceSpec("", "", "", "19\r\n").sdk, 19);
  EXPECT_EQ(ReadDeviceSpec("", "", "", "").sdk, 0);
  EXPECT_EQ(ReadDeviceSpec("", "", "", "/system/bin/sh: getprop: not found").sdk, 0);
}

// bundletool's standalone APKs for devices before Android 5.0, one for each ABI and density.
const std::vector<std::string> kStandalones = {"standalone-armeabi_ldpi.apk",     "standalone-armeabi_hdpi.apk",
                                               "standalone-armeabi_v7a_hdpi.apk", "standalone-armeabi_v7a_xhdpi.apk",
                                               "standalone-x86_hdpi.apk",         "standalone-x86_64_xxhdpi.apk",
                                               "standalone-x86_xxxhdpi.apk"};

// One list of APK file names and a device; `chosen` is an index into fileNames, or nullopt when no
// file fits.
struct StandaloneRow {
  const char* name;
  std::vector<std::string> fileNames;
  DeviceSpec spec;
  std::optional<std::size_t> chosen;
};

void PrintTo(const StandaloneRow& row, std::ostream* out) { *out << row.name; }

class StandaloneForADevice : public ::testing::TestWithParam<StandaloneRow> {};

TEST_P(StandaloneForADevice, IsItsBestAbiThenItsNearestDensity) {
  EXPECT_EQ(ChooseStandalone(GetParam().fileNames, GetParam().spec), GetParam().chosen);
}

// Indices count from 0. At 280 dpi armeabi_v7a offers hdpi (240) and xhdpi (320), and the one
// above wins: 3. At 480 dpi armeabi has just ldpi (120) and hdpi, so the nearest below wins: 1.
// The x86 device at 480 dpi gets xxxhdpi, 6, because the exact xxhdpi at 5 is for x86_64.
// universal.apk is a fallback: x86 passes over it, mips gets it.
INSTANTIATE_TEST_SUITE_P(
    Rows, StandaloneForADevice,
    ::testing::Values(
        // armeabi-v7a, not the armeabi whose name it begins with; 320 dpi exactly.
        StandaloneRow{"preferred abi then exact density", kStandalones, {{"armeabi-v7a", "armeabi"}, 320, "", 19}, 3},
        StandaloneRow{"density above before below", kStandalones, {{"armeabi-v7a"}, 280, "", 19}, 3},
        StandaloneRow{"density below when none above", kStandalones, {{"armeabi"}, 480, "", 19}, 1},
        // x86_64 is not x86: a 32-bit x86 device gets an x86 APK.
        StandaloneRow{"x86 is not x86_64", kStandalones, {{"x86"}, 480, "", 19}, 6},
        StandaloneRow{"density untold takes the first", kStandalones, {{"x86_64", "x86"}, 0, "", 19}, 5},
        StandaloneRow{"abi untold takes any", kStandalones, {{}, 240, "", 19}, 1},
        StandaloneRow{"no abi it runs", kStandalones, {{"mips"}, 240, "", 19}, std::nullopt},
        StandaloneRow{
            "universal after a named abi", {"universal.apk", "standalone-x86_hdpi.apk"}, {{"x86"}, 240, "", 19}, 1},
        StandaloneRow{
            "universal where no abi fits", {"standalone-x86_hdpi.apk", "universal.apk"}, {{"mips"}, 240, "", 19}, 1},
        StandaloneRow{"none given", {}, {{"x86"}, 240, "", 19}, std::nullopt}),
    test::RowName<StandaloneRow>);

}  // namespace
}  // namespace velmora::workflow
