// Which aapt is run: platform-tools' own, else the newest build-tools folder's, on scratch SDK
// layouts; and the order of build-tools folder names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "sdk/BuildTools.h"
#include "sdk/SdkTools.h"
#include "tests/support/Files.h"
#include "tests/support/RowName.h"

namespace velmora::sdk {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// The list is written in the order wanted. Names that do not start with a digit come before
// versions, and runs of digits count as numbers, so debian2 precedes debian10 and 9.0.0 precedes
// 17. A release candidate precedes its release, and a version with fewer parts precedes the longer
// one (30, 30.0, 30.0.0). A leading zero does not matter: 030.0.4 follows 30.0.3. The last entry
// has 30 digits, more than a 64-bit integer holds.
TEST(BuildToolsVersions, OrderOldestFirst) {
  const std::vector<std::string> ordered = {
      "",
      ".temp",
      "android-4.2.2",
      "debian",
      "debian2",
      "debian10",
      "9.0.0",
      "17",
      "28.0.0-rc1",
      "28.0.0-rc2",
      "28.0.0-rc10",
      "28.0.0",
      "28.0.3",
      "28.1",
      "30",
      "30.0",
      "30.0.0",
      "30.0.3",
      "030.0.4",
      "123456789012345678901234567890",
  };
  // Each name is compared with itself and with every later one, in both directions, so an order
  // that holds only between neighbours or in one direction fails.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    EXPECT_TRUE(CompareBuildToolsVersions(ordered[i], ordered[i]) == 0) << ordered[i];
    for (std::size_t j = i + 1; j < ordered.size(); ++j) {
      EXPECT_TRUE(CompareBuildToolsVersions(ordered[i], ordered[j]) < 0) << ordered[i] << " < " << ordered[j];
      EXPECT_TRUE(CompareBuildToolsVersions(ordered[j], ordered[i]) > 0) << ordered[j] << " > " << ordered[i];
    }
  }
}

// GoogleTest builds a new fixture for each test, so no layout is seen by another test, and the
// scratch folder goes when the fixture does.
class ScratchSdk : public ::testing::Test {
 protected:
  // A fresh SDK root named `name` below the scratch folder, holding `files` (empty ones) and
  // `folders`; its path with a trailing separator.
  std::string Lay(const std::string& name, const std::vector<std::string>& files,
                  const std::vector<std::string>& folders = {}) {
    const fs::path root = base_ / name;
    // Made even when both lists are empty, so such a layout is an existing, empty SDK folder.
    fs::create_directories(root);
    for (const std::string& folder : folders) fs::create_directories(root / folder);
    for (const std::string& file : files) {
      // A file's parent folders need not be listed in `folders`. The last part becomes a plain
      // file, even where a version folder would be expected, as with build-tools/40.0.0.
      fs::create_directories((root / file).parent_path());
      std::ofstream(root / file) << "";
    }
    // The separator lets the tests append relative paths directly.
    return root.string() + "/";
  }

  // Must stay declared before `base_`, whose initializer reads it: members are initialized in
  // order of declaration.
  test::ScratchFolder scratch_{"build-tools"};
  fs::path base_ = scratch_.Path();
};

// Which aapt a layout of the SDK gives.
struct LayoutRow {
  const char* name;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  const char* chosen;  // relative to the root
};

// GoogleTest finds this through the row's namespace and prints the name instead of the struct's
// bytes.
void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }

// Takes the parameter interface alone, since ScratchSdk already derives from ::testing::Test and
// TestWithParam would bring a second copy of it.
class SdkLayout : public ScratchSdk, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(SdkLayout, ChoosesPlatformToolsThenTheNewestBuildTools) {
  const LayoutRow& row = GetParam();
  const std::string root = Lay("sdk", row.files, row.folders);
  EXPECT_EQ(FindAapt(root, kPosixNaming), root + row.chosen);
  // SdkTools must settle on the same aapt as the free function.
  EXPECT_EQ(SdkTools(root, kPosixNaming).AaptPath(), root + row.chosen);
}

// The rows "neither" and "no folders at all" show that a path comes back even when no aapt exists:
// the one in platform-tools. In "newest without aapt", 35.0.0 is empty and 34.0.0 has only aapt2,
// so 33.0.1 is taken.
INSTANTIATE_TEST_SUITE_P(
    Rows, SdkLayout,
    ::testing::ValuesIn(std::vector<LayoutRow>{
        {"only platform-tools", {"platform-tools/aapt", "platform-tools/adb"}, {}, "platform-tools/aapt"},
        {"only build-tools",
         {"build-tools/debian/aapt", "build-tools/9.0.0/aapt", "build-tools/30.0.3/aapt", "build-tools/28.0.3/aapt",
          "build-tools/30.0.3-rc1/aapt", "platform-tools/adb"},
         {},
         "build-tools/30.0.3/aapt"},
        {"only debian", {"build-tools/debian/aapt", "build-tools/debian/aapt2"}, {}, "build-tools/debian/aapt"},
        {"both", {"platform-tools/aapt", "build-tools/30.0.3/aapt"}, {}, "platform-tools/aapt"},
        {"neither", {"platform-tools/adb"}, {"build-tools"}, "platform-tools/aapt"},
        {"no folders at all", {}, {}, "platform-tools/aapt"},
        {"newest without aapt is passed over",
         {"build-tools/34.0.0/aapt2", "build-tools/33.0.1/aapt", "build-tools/debian/aapt"},
         {"build-tools/35.0.0"},
         "build-tools/33.0.1/aapt"},
        {"a folder named aapt is no tool",
         {"build-tools/debian/aapt"},
         {"platform-tools/aapt", "build-tools/31.0.0/aapt"},
         "build-tools/debian/aapt"},
        {"a file among the folders", {"build-tools/40.0.0", "build-tools/29.0.2/aapt"}, {}, "build-tools/29.0.2/aapt"},
    }),
    test::RowName<LayoutRow>);

TEST_F(ScratchSdk, WindowsNamesLookForAaptExe) {
  const ToolNaming exeNaming{'/', ".exe", "avd manager.exe"};
  // 31.0.0 is newer, but its aapt lacks the suffix, so 30.0.3 is chosen.
  const std::string root = Lay("sdk", {"build-tools/31.0.0/aapt", "build-tools/30.0.3/aapt.exe"});
  EXPECT_EQ(FindAapt(root, exeNaming), root + "build-tools/30.0.3/aapt.exe");
  // A second root, so that the aapt.exe laid above is out of reach and the platform-tools path is
  // given.
  const std::string empty = Lay("empty", {"build-tools/31.0.0/aapt"});
  EXPECT_EQ(FindAapt(empty, exeNaming), empty + "platform-tools/aapt.exe");
}

// The aapt found in build-tools reaches the runner as one whole argument, however the SDK folder
// and the version folder are named; platform-tools' keeps its usual command line.
TEST_F(ScratchSdk, ManifestListingRunsTheChosenAapt) {
  // Both folder names hold spaces and quotes and end in a backslash, the characters that quoting
  // has to handle.
  const std::string root = Lay("sdk \"quoted\" dir\\", {"build-tools/30.0.3 \"x\"\\/aapt", "platform-tools/adb"});
  const SdkTools tools(root, kPosixNaming);
  const std::string aapt = root + "build-tools/30.0.3 \"x\"\\/aapt";
  EXPECT_EQ(tools.AaptPath(), aapt);
  EXPECT_EQ(base::CommandText(tools.ManifestListingCommand("/apks/game.apk")),
            base::QuoteArgument(aapt) + " l -a \"/apks/game.apk\"");
  // Argv is compared without quoting; the leading dash gains "./" so that aapt does not take the
  // file for an option.
  EXPECT_EQ(tools.ManifestListingCommand("-x.apk").Argv(), (Args{aapt, "l", "-a", "./-x.apk"}));
  // Taking aapt from build-tools does not move adb, which stays in platform-tools.
  EXPECT_EQ(tools.DeviceListingCommand().Argv(), (Args{root + "platform-tools/adb", "devices"}));

  const std::string plain = Lay("plain", {"platform-tools/aapt", "build-tools/30.0.3/aapt"});
  EXPECT_EQ(base::CommandText(SdkTools(plain, kPosixNaming).ManifestListingCommand("game.apk")),
            "\"" + plain + "platform-tools/aapt\" l -a \"game.apk\"");
}

}  // namespace
}  // namespace velmora::sdk
