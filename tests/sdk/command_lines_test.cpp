// The tools' commands: their exact documented texts, and every piece taken from outside one whole
// argument.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "sdk/SdkTools.h"
#include "tests/support/HostileNames.h"
#include "tests/support/RowName.h"

namespace velmora {
namespace {

using base::CommandText;
using sdk::SdkTools;
using test::HostileName;
using test::kHostileNames;

using Args = std::vector<std::string>;

// One executable path, the naming rules to read it by, and the SDK root expected from it.
struct RootRow {
  const char* name;
  const char* exe;
  // Points at one of the naming constants, so POSIX and Windows paths can both be checked on any
  // host.
  const sdk::ToolNaming* naming;
  const char* root;
};

// Names the row in GoogleTest's messages, which would otherwise show the struct's bytes.
void PrintTo(const RootRow& row, std::ostream* out) { *out << row.name; }

class SdkRoot : public ::testing::TestWithParam<RootRow> {};

TEST_P(SdkRoot, IsTheParentOfTheExecutablesFolder) {
  EXPECT_EQ(sdk::SdkRootFromExecutable(GetParam().exe, *GetParam().naming), GetParam().root);
}

// The root is what remains once the file name and the folder holding it are dropped:
// /opt/android-sdk/velmora/velmora gives /opt/android-sdk/. Going up stops at "/" or the drive, so
// /velmora gives "/" and C:\Velmora.exe gives C:\. Separators before the dropped folder stay as
// written, hence "/a//" from /a//b//velmora, and a bare name has no folder to give, so its root is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, SdkRoot,
    ::testing::ValuesIn(std::vector<RootRow>{
        {"POSIX SDK", "/opt/android-sdk/velmora/velmora", &sdk::kPosixNaming, "/opt/android-sdk/"},
        {"POSIX root as the SDK", "/velmora/velmora", &sdk::kPosixNaming, "/"},
        {"POSIX program at the root", "/velmora", &sdk::kPosixNaming, "/"},
        {"POSIX doubled separators", "/a//b//velmora", &sdk::kPosixNaming, "/a//"},
        {"POSIX bare name", "velmora", &sdk::kPosixNaming, ""},
        {"Windows SDK", R"(C:\Android\sdk\Velmora\Velmora.exe)", &sdk::kWindowsNaming, R"(C:\Android\sdk\)"},
        {"Windows drive as the SDK", R"(C:\Velmora\Velmora.exe)", &sdk::kWindowsNaming, R"(C:\)"},
        {"Windows program at the drive's root", R"(C:\Velmora.exe)", &sdk::kWindowsNaming, R"(C:\)"},
    }),
    test::RowName<RootRow>);

TEST(SdkTools, CommandLinesOnPosix) {
  // The executable lies in a folder directly below the SDK, which makes the root /opt/sdk/.
  const SdkTools tools = SdkTools::FromExecutable("/opt/sdk/velmora/velmora", sdk::kPosixNaming);
  EXPECT_EQ(tools.PlatformTools(), "/opt/sdk/platform-tools/");
  EXPECT_EQ(tools.AaptPath(), "/opt/sdk/platform-tools/aapt");
  EXPECT_EQ(tools.EmulatorManagerPath(), "/opt/sdk/avd manager");
  // In the command text the tool and the APK are quoted even when they hold no space, while fixed
  // words and options stay bare.
  EXPECT_EQ(CommandText(tools.ManifestListingCommand("/tmp/game.apk")),
            R"("/opt/sdk/platform-tools/aapt" l -a "/tmp/game.apk")");
  EXPECT_EQ(CommandText(tools.DeviceListingCommand()), R"("/opt/sdk/platform-tools/adb" devices)");
  EXPECT_EQ(CommandText(tools.StartServerCommand()), R"("/opt/sdk/platform-tools/adb" start-server)");
  // An empty serial leaves out "-s" together with its value, so adb chooses the device itself.
  EXPECT_EQ(CommandText(tools.InstallCommand("", "game.apk")),
            R"("/opt/sdk/platform-tools/adb" install -r "game.apk")");
  EXPECT_EQ(CommandText(tools.InstallCommand("emulator-5554", "game.apk")),
            R"("/opt/sdk/platform-tools/adb" -s emulator-5554 install -r "game.apk")");
  // Package and activity are joined by a slash into the single component name that am takes after
  // -n.
  EXPECT_EQ(CommandText(tools.LaunchCommand("", "com.example.game", ".Main")),
            R"("/opt/sdk/platform-tools/adb" shell am start -n com.example.game/.Main)");
  // A network serial holds a colon and still appears without quotes.
  EXPECT_EQ(CommandText(tools.LaunchCommand("127.0.0.1:40000", "a.b", ".C")),
            R"("/opt/sdk/platform-tools/adb" -s 127.0.0.1:40000 shell am start -n a.b/.C)");
  EXPECT_EQ(CommandText(tools.EmulatorManagerCommand()), R"("/opt/sdk/avd manager")");
  EXPECT_EQ(tools.EmulatorPath(), "/opt/sdk/emulator/emulator");
  EXPECT_EQ(CommandText(tools.EmulatorListCommand()), R"("/opt/sdk/emulator/emulator" -list-avds)");
  EXPECT_EQ(CommandText(tools.EmulatorStartCommand("Pixel_7_API_34")),
            R"("/opt/sdk/emulator/emulator" -avd Pixel_7_API_34)");
  EXPECT_EQ(CommandText(tools.BootCompletedCommand("emulator-40212")),
            R"("/opt/sdk/platform-tools/adb" -s emulator-40212 shell getprop sys.boot_completed)");
  // The host's path is quoted, here around a space, and the device's path is bare. The two
  // adjacent literals form one expected text.
  EXPECT_EQ(CommandText(tools.PushCommand("emulator-5554", "/tmp/v x/main.7.a.b.obb",
                                          "/sdcard/Android/obb/a.b/main.7.a.b.obb")),
            R"("/opt/sdk/platform-tools/adb" -s emulator-5554 push "/tmp/v x/main.7.a.b.obb" )"
            R"(/sdcard/Android/obb/a.b/main.7.a.b.obb)");
}

TEST(SdkTools, CommandLinesOnWindows) {
  const SdkTools tools = SdkTools::FromExecutable(R"(C:\Android\sdk\Velmora\Velmora.exe)", sdk::kWindowsNaming);
  EXPECT_EQ(tools.PlatformTools(), R"(C:\Android\sdk\platform-tools\)");
  EXPECT_EQ(tools.AaptPath(), R"(C:\Android\sdk\platform-tools\aapt.exe)");
  EXPECT_EQ(tools.EmulatorManagerPath(), R"(C:\Android\sdk\avd manager.exe)");
  // AaptPath above ends in .exe, but the command text names the tool without it; adb below follows
  // the same form.
  EXPECT_EQ(CommandText(tools.ManifestListingCommand(R"(D:\My Apps\game.apk)")),
            R"("C:\Android\sdk\platform-tools\aapt" l -a "D:\My Apps\game.apk")");
  EXPECT_EQ(CommandText(tools.DeviceListingCommand()), R"("C:\Android\sdk\platform-tools\adb" devices)");
  EXPECT_EQ(CommandText(tools.StartServerCommand()), R"("C:\Android\sdk\platform-tools\adb" start-server)");
  // The prefix for a leading dash uses the platform's own separator: ".\" here, "./" on POSIX.
  EXPECT_EQ(CommandText(tools.InstallCommand("emulator-5556", "-x.apk")),
            R"("C:\Android\sdk\platform-tools\adb" -s emulator-5556 install -r ".\-x.apk")");
  // Started by its file name, so with the suffix that CreateProcess does not add to one.
  EXPECT_EQ(tools.EmulatorPath(), R"(C:\Android\sdk\emulator\emulator.exe)");
  EXPECT_EQ(CommandText(tools.EmulatorStartCommand("Pixel_7_API_34")),
            R"("C:\Android\sdk\emulator\emulator.exe" -avd Pixel_7_API_34)");
}

// Whatever the SDK folder, the APK and the serial are called, each reaches the tool as exactly one
// argument.
class HostileNamedSdk : public ::testing::TestWithParam<HostileName> {};

// Comparing whole argument lists catches a name that is split, altered or merged with its
// neighbour, which a comparison of quoted text could hide.
TEST_P(HostileNamedSdk, NamesStayWholeArguments) {
  const std::string& name = GetParam().text;
  // The name also becomes part of the SDK root, so the path of the program itself is put to the
  // test, with a space added in front.
  const std::string root = "/sdk " + name + "/";
  const SdkTools tools(root, sdk::kPosixNaming);
  // The path starts with a slash, so a name with a leading dash gets no "./" and must come through
  // unchanged.
  const std::string apk = "/apks/" + name + ".apk";
  EXPECT_EQ(tools.ManifestListingCommand(apk).Argv(), (Args{root + "platform-tools/aapt", "l", "-a", apk}));
  // The same text serves as serial and within the APK path, so two awkward arguments stand in one
  // command.
  EXPECT_EQ(tools.InstallCommand(name, apk).Argv(),
            (Args{root + "platform-tools/adb", "-s", name, "install", "-r", apk}));
  EXPECT_EQ(tools.DeviceListingCommand().Argv(), (Args{root + "platform-tools/adb", "devices"}));
  EXPECT_EQ(tools.StartServerCommand().Argv(), (Args{root + "platform-tools/adb", "start-server"}));
  // An emulator's name comes from outside as well and must stay one argument after -avd.
  EXPECT_EQ(tools.EmulatorStartCommand(name).Argv(), (Args{root + "emulator/emulator", "-avd", name}));
  EXPECT_EQ(tools.BootCompletedCommand(name).Argv(),
            (Args{root + "platform-tools/adb", "-s", name, "shell", "getprop", "sys.boot_completed"}));
}

// Every hostile name but the empty one, which names no serial.
std::vector<HostileName> NonEmptyHostileNames() {
  // With an empty serial the "-s" pair is left out of the install command, so the fixed lists
  // expected above would not match.
  std::vector<HostileName> names;
  for (const HostileName& name : kHostileNames) {
    if (!name.text.empty()) names.push_back(name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(HostileNames, HostileNamedSdk, ::testing::ValuesIn(NonEmptyHostileNames()),
                         test::RowName<HostileName>);

TEST(SdkTools, ApkPathsThatLookLikeOptionsAreNamedFromTheCurrentFolder) {
  const SdkTools tools("/sdk/", sdk::kPosixNaming);
  // The first "-r" is adb's option and the second, now "./-r", is the file; without the prefix the
  // two could not be told apart.
  EXPECT_EQ(tools.InstallCommand("", "-r").Argv(), (Args{"/sdk/platform-tools/adb", "install", "-r", "./-r"}));
  EXPECT_EQ(tools.ManifestListingCommand("--help.apk").Argv(),
            (Args{"/sdk/platform-tools/aapt", "l", "-a", "./--help.apk"}));
  // Only a leading dash matters: one inside the name leaves the path as it was.
  EXPECT_EQ(tools.ManifestListingCommand("a-b.apk").Argv(), (Args{"/sdk/platform-tools/aapt", "l", "-a", "a-b.apk"}));
}

}  // namespace
}  // namespace velmora
