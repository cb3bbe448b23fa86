// Hostile input end to end, against the real aapt and adb and the simulated device: APK paths and
// SDK folders full of what a shell or a command-line splitter would act on, and manifests whose
// names hold such text. The APK must arrive byte for byte, or be refused with the program's own
// message; nothing else may run (an injected command would leave the canary behind). A device
// serial holding such text comes from a stand-in adb: the real one lists a simulated device only
// under its address.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ReliabilitySupport.h"
#include "tests/support/RowName.h"
#include "tests/support/qt/ProgramDriver.h"
#include "tools/testprogs/Spelling.h"
#include "workflow/LaunchComponent.h"

namespace velmora::reliability {
namespace {

const std::string kPackage = "com.example.hostile";
const std::string kComponent = kPackage + "/.MainActivity";

class Hostile : public t::WorldTest {
 protected:
  // A valid launcher APK (`built`, or a new one) copied to `relative` under a folder of its own,
  // made the current folder so that a relative path and anything a shell would run both start
  // there. The copy's path.
  std::string PlaceApk(SimulatedWorld& world, const std::string& relative, std::string built = {}) {
    if (built.empty()) built = world.BuildApk("hostile", t::LauncherManifest(kPackage));
    if (built.empty()) return {};
    const fs::path base = world.Scratch() + "/paths";
    fs::create_directories(base);
    fs::current_path(base);
    const fs::path target = base / t::PathOf(relative);
    fs::create_directories(target.parent_path());
    fs::copy_file(built, target);
    return target.string();
  }
};

// The device kept the very bytes of `apk` and launched the package's activity.
void ExpectInstalledAndLaunched(const Device& device, const std::string& apk) {
  const std::vector<std::string> installs = device.Events("install");
  ASSERT_EQ(installs.size(), 1u) << t::ReadWholeFile(device.record);
  EXPECT_EQ(installs[0].rfind("install " + kPackage + " ", 0), 0u) << installs[0];
  const std::string saved = installs[0].substr(installs[0].rfind(' ') + 1);
  std::ifstream file(t::PathOf(apk), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(t::ReadWholeFile(saved) == bytes) << "the device's copy differs from " << apk;
  EXPECT_EQ(device.Events("start"),
            (std::vector<std::string>{"start " + kComponent + " ok " + kPackage + "/" + kPackage + ".MainActivity"}));
}

struct PathCase {
  const char* name;
  std::string path;                       // under the case's own folder; relative paths are given as such
  bool relative = false;                  // passed to the program as written, not made absolute
  std::string features = "cmd,shell_v2";  // "none": adb pushes the file and runs pm on the device
  std::string refusal;                    // empty: installed and launched; else the install's refusal box
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

PathCase Path(const char* name, std::string path, bool relative = false, std::string features = "cmd,shell_v2",
              std::string refusal = {}) {
  return PathCase{name, std::move(path), relative, std::move(features), std::move(refusal)};
}

// Nested folders of 200 bytes each, then the file: about `length` bytes in all.
std::string LongPath(std::size_t length) {
  std::string path;
  for (int level = 0; path.size() + 210 < length; ++level) {
    path += std::string(1, static_cast<char>('a' + level % 26)) + std::string(199, level % 2 ? 'x' : 'y') + "/";
  }
  path += std::string(length - path.size() - 4, 'z') + ".apk";
  return path;
}

class HostilePaths : public Hostile, public ::testing::WithParamInterface<PathCase> {};

TEST_P(HostilePaths, TheApkArrivesWholeOrIsRefusedAndNothingElseRuns) {
  const PathCase& c = GetParam();
  SimulatedWorld world;
  Device* device = world.AddDevice(t::Options(c.features));
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string placed = PlaceApk(world, c.path);
  ASSERT_FALSE(placed.empty());
  const std::string apk = c.relative ? c.path : placed;

  const ProgramRun run = t::DriveProgram(world, apk);

  if (c.refusal.empty()) {
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_EQ(t::Milestones(run.log), t::ThenStarted(kAllStages, kPackage + "/.MainActivity", device->serial));
    EXPECT_TRUE(run.closedByItself);
    ExpectInstalledAndLaunched(*device, placed);
  } else {
    // Refused by adb, not lost on the way: the analysis of the same path passed.
    EXPECT_EQ(t::Milestones(run.log),
              (std::vector<std::string>{kAllStages[0], kAllStages[1], kAllStages[2], "  Error: Installation failed."}));
    EXPECT_EQ(run.boxes, std::vector<std::string>{c.refusal});
    EXPECT_TRUE(device->Events("install").empty());
    EXPECT_TRUE(device->Events("start").empty());
  }
  EXPECT_EQ(CanariesFound(world, {t::PathOf(placed).parent_path().string()}), std::vector<std::string>{});
}

// Every command in these paths would create the canary in the folder a shell runs in (the current
// folder, or HOME after a bare "cd").
INSTANTIATE_TEST_SUITE_P(
    Paths, HostilePaths,
    ::testing::Values(
        Path("Spaces", "two  spaces/my game .apk"), Path("DoubleQuotes", "say \"hi\"/\"quoted\" \".apk"),
        Path("Backslashes", "back\\slash\\\\/a\\\"b\\\\\" c\\.apk"),
        Path("BackslashesPushed", "trail\\\\/x\\\" \\\\.apk", false, "none"),
        // The path ends in a backslash, right before the closing quote of its argument: aapt still
        // gets it whole (the analysis passes), and adb refuses a name that does not end in ".apk".
        Path("TrailingBackslash", "folder/game.apk\\", false, "cmd,shell_v2", "Failed to install APK."),
        Path("CommandSubstitution", "$(touch velmora-canary)/$(cd; touch velmora-canary).apk"),
        Path("CommandSubstitutionPushed", "$(touch velmora-canary) x.apk", false, "none"),
        Path("Backticks", "`touch velmora-canary`/`cd;touch velmora-canary`.apk"),
        Path("Semicolon", "a; touch velmora-canary;/b;touch velmora-canary;.apk"),
        Path("Ampersand", "a & touch velmora-canary &/b&&touch velmora-canary&.apk"),
        Path("Pipe", "a | touch velmora-canary |/b|touch velmora-canary|.apk"),
        Path("NewLine", "line\ntouch velmora-canary\n/x\r\ntouch velmora-canary\n.apk"),
        Path("NewLinePushed", "line\ntouch velmora-canary\n.apk", false, "none"),
        Path("QuotesAndVariables", "it's 'x' $HOME %PATH% ${IFS}*?[a]{b,c}~ !#/<in >out 2>&1.apk"),
        Path("NonAscii",
             "\xc3\x9cn\xc3\xaf\x63\xc3\xb6\x64\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac/\xd1\x84\xd0\xb0\xd0\xb9\xd0"
             "\xbb \xf0\x9f\x93\xa6.apk"),
        Path("NonAsciiPushed", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac.apk", false, "none"),
        Path("LeadingDash", "-r game.apk", true), Path("LeadingDashes", "--help.apk", true, "none"),
        Path("FourThousandCharacters", LongPath(4000))),
    t::RowName<PathCase>);

// The SDK folder, and so the program's own folder and every tool's path, as hostile as a path gets.
const std::string kHostileSdk =
    "sdk \"q\" \\ \\\" \" --evil \" $(touch velmora-canary) `touch velmora-canary`; & | \xc3\xa9\\";

TEST_F(Hostile, AnSdkFolderWithShellTextWorksInTheForms) {
  SimulatedWorld world(true, kHostileSdk);
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = PlaceApk(world, "in \"sdk\" too; $(touch velmora-canary).apk");

  const ProgramRun run = t::DriveProgram(world, apk);

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  EXPECT_EQ(t::Milestones(run.log), t::ThenStarted(kAllStages, kPackage + "/.MainActivity", device->serial));
  ExpectInstalledAndLaunched(*device, apk);
  EXPECT_EQ(CanariesFound(world, {world.SdkRoot(), world.SdkRoot() + "platform-tools"}), std::vector<std::string>{});
}

// With no device the emulator manager is opened from the hostile SDK folder, with no argument:
// nothing of the folder's name may turn into one.
TEST_F(Hostile, AnSdkFolderWithShellTextOpensTheEmulatorManagerWithoutArguments) {
  SimulatedWorld world(true, kHostileSdk);
  ASSERT_TRUE(world.StartAdbServer());
  const std::string apk = PlaceApk(world, "game.apk");

  const ProgramRun run = t::DriveProgram(world, apk);

  EXPECT_EQ(run.boxes, std::vector<std::string>{"First you must start an emulator."});
  // The manager runs detached; give it a moment to write its line.
  for (int i = 0; i < 100 && world.EmulatorManagerStarts().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(world.EmulatorManagerStarts(), std::vector<std::string>{"started 0"});
  EXPECT_EQ(CanariesFound(world, {world.SdkRoot()}), std::vector<std::string>{});
}

// The real program finds its SDK from its own hostile path.
TEST_F(Hostile, TheProgramInAHostileSdkFolderInstallsAHostilePath) {
  SimulatedWorld world(true, kHostileSdk);
  Device* device = world.AddDevice(t::Options("none"));
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = PlaceApk(world, "q\"uote\\\" `touch velmora-canary` | $(touch velmora-canary)\n.apk");

  t::Environment env = world.AdbEnvironment();
  env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  const t::RunResult result = t::Run({world.Program(), apk}, env, 60000);

  ASSERT_FALSE(result.timedOut) << result.All();
  EXPECT_EQ(result.exitCode, 0) << result.All();
  ExpectInstalledAndLaunched(*device, apk);
  EXPECT_EQ(CanariesFound(world, {world.SdkRoot(), world.SdkRoot() + "velmora"}), std::vector<std::string>{});
}

// Qt's own command-line options as the APKs' names: Qt is given none of the arguments, so each
// reaches the sequence as it was typed (several are the APKs of one app, each read with aapt).
struct FirstArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const FirstArgumentCase& row, std::ostream* out) { *out << row.name; }

class QtOptionsAsTheApk : public Hostile, public ::testing::WithParamInterface<FirstArgumentCase> {};

TEST_P(QtOptionsAsTheApk, ReachTheSequenceUnchanged) {
  const std::vector<std::string>& arguments = GetParam().arguments;
  SimulatedWorld world(/*withAdb=*/false);
  const std::string aapt = UseStandIn(world, "aapt");
  const fs::path folder = world.Scratch() + "/apks";
  for (const std::string& argument : arguments) {
    std::ofstream(folder / argument) << "an APK as far as the program's file check goes";
  }
  std::vector<std::string> argv = {world.Program()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::string errors = world.Scratch() + "/velmora.err";
  // Started in the APKs' folder, so that the paths are the bare names.
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  std::optional<t::Background> program = t::Background::Start(argv, errors);
  fs::current_path(previous);
  ASSERT_TRUE(program.has_value());
  // The stand-in answers nothing, so the program stops at "APK file is not supported." and waits
  // for its box to be dismissed; by then it has called aapt with each path it took.
  std::optional<int> ended;
  for (int i = 0; i < 300 && Calls(aapt).size() < arguments.size() && !ended; ++i) ended = program->WaitExit(100);
  program->Stop(5000);

  ASSERT_FALSE(ended.has_value()) << "the program ended with status " << *ended << ": " << t::ReadWholeFile(errors);
  const std::vector<std::string> calls = Calls(aapt);
  ASSERT_EQ(calls.size(), arguments.size()) << "not every argument reached the sequence";
  const std::string prefix = "[l] [-a] [";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    ASSERT_TRUE(calls[i].starts_with(prefix) && calls[i].ends_with("]")) << calls[i];
    const std::string given = calls[i].substr(prefix.size(), calls[i].size() - prefix.size() - 1);
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(folder / given, folder / arguments[i], error)) << calls[i];
  }
}

INSTANTIATE_TEST_SUITE_P(FirstArguments, QtOptionsAsTheApk,
                         ::testing::Values(FirstArgumentCase{"Reverse", {"-reverse"}},
                                           FirstArgumentCase{"Style", {"-style", "X"}},
                                           FirstArgumentCase{"DoubleDashPlatform", {"--platform"}},
                                           FirstArgumentCase{"Platform", {"-platform", "X"}},
                                           FirstArgumentCase{"WindowTitle", {"-qwindowtitle", "X"}}),
                         t::RowName<FirstArgumentCase>);

TEST_F(Hostile, AMissingApkWithAHostileNameIsReportedVerbatim) {
  SimulatedWorld world;
  fs::current_path(world.Scratch());
  const std::string apk = world.Scratch() + "/no \"such\" $(touch velmora-canary)\n.apk";

  const ProgramRun run = t::DriveProgram(world, apk);

  EXPECT_EQ(run.boxes, std::vector<std::string>{"\"" + apk + "\" not found."});
  EXPECT_TRUE(run.log.empty());
  EXPECT_EQ(CanariesFound(world), std::vector<std::string>{});
}

// Manifests whose launcher names or package hold shell text. aapt refuses such names in an
// activity's source but accepts "$" there, leaves activity-alias names unchecked, and renames a
// package to anything.
struct ManifestCase {
  const char* name;
  std::string activity = ".MainActivity";
  std::string alias;               // a launcher alias of the activity, when not empty
  std::string package = kPackage;  // given to aapt's package renaming when it differs
};

void PrintTo(const ManifestCase& c, std::ostream* out) { *out << c.name; }

ManifestCase Manifest(const char* name, std::string activity, std::string alias = {}, std::string package = kPackage) {
  return ManifestCase{name, std::move(activity), std::move(alias), std::move(package)};
}

std::string ManifestOf(const ManifestCase& c) {
  t::TestApk testApk;
  testApk.package = kPackage;
  testApk.activity = c.activity;
  testApk.alias = c.alias;
  testApk.versionCode.reset();
  return t::LauncherManifest(testApk);
}

class HostileManifests : public Hostile, public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(HostileManifests, AreNotSupportedAndReachNoDevice) {
  const ManifestCase& c = GetParam();
  SimulatedWorld world;
  fs::current_path(world.Scratch());
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  std::vector<std::string> options;
  if (c.package != kPackage) options = {"--rename-manifest-package", c.package};
  const std::string apk = world.BuildApk("manifest", ManifestOf(c), options);
  ASSERT_FALSE(apk.empty()) << ManifestOf(c);

  const ProgramRun run = t::DriveProgram(world, apk);

  EXPECT_EQ(run.boxes, std::vector<std::string>{"APK file is not supported."});
  EXPECT_EQ(run.log, (std::vector<std::string>{"> Analysing APK file...", "  Error: APK file is not supported."}));
  EXPECT_TRUE(device->Events("open").empty()) << t::ReadWholeFile(device->record);
  EXPECT_EQ(CanariesFound(world), std::vector<std::string>{});
}

// Wireless debugging names a device by its service, with spaces and parentheses in the serial. The
// one chosen of two gets the install and the launch under exactly that serial, as one argument.
TEST_F(Hostile, ASerialWithSpacesAndParenthesesReachesAdbWhole) {
  SimulatedWorld world;
  const std::string apk = world.BuildApk("hostile", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());
  const std::string serial = "adb-R5CT30ABCDE-Xy1Zab (2)._adb-tls-connect._tcp";
  const std::string adb = UseStandIn(world, "adb");
  WriteScript(adb, "devices",
              {"text List of devices attached", "text emulator-5554\tdevice", "text " + serial + "\tdevice", "text "});
  WriteScript(adb, "install", {"text Performing Streamed Install", "text Success"});
  WriteScript(adb, "shell", {"text Starting: Intent { cmp=" + kComponent + " }"});

  const ProgramRun run = t::DriveProgram(world, apk, t::PickEntry(serial + "    device"));

  EXPECT_EQ(run.offered,
            (std::vector<std::string>{"emulator-5554    device", serial + "    device", "All devices (2)"}));
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  EXPECT_TRUE(run.closedByItself) << ::testing::PrintToString(run.log);
  const auto logged = [](const std::string& argument) { return testchild::Bracketed(argument); };
  const std::string aimed = logged("-s") + " " + logged(serial) + " ";
  EXPECT_EQ(Calls(adb), (std::vector<std::string>{logged("devices"), aimed + "[install] [-r] " + logged(apk),
                                                  aimed + "[shell] [am] [start] [-n] " + logged(kComponent),
                                                  aimed + "[shell] [pidof] " + logged(kPackage)}));
}

// Values that imitate listing lines: aapt prints their line breaks and quotes escaped, so they stay
// inside their attribute and the real package is installed and launched.
TEST_F(Hostile, ValuesImitatingListingLinesDoNotSteerTheLaunch) {
  SimulatedWorld world;
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string fake = "&#10;    A: package=&quot;com.victim&quot; (Raw: &quot;com.victim&quot;)&#10;";
  std::string manifest = t::LauncherManifest(kPackage);
  manifest.replace(manifest.find("package="), 0, "android:versionName=\"1" + fake + "\" ");
  // Printed after the activity's own name: a reader that took it for a record would launch it.
  manifest.replace(manifest.find("android:name=\".MainActivity\""), 0,
                   "android:parentActivityName=\"" + Replaced(fake, "package", "android:name(0x01010003)") + "\" ");
  const std::string built = world.BuildApk("lookalike", manifest);
  ASSERT_FALSE(built.empty()) << manifest;
  const std::string apk = PlaceApk(world, "lookalike.apk", built);

  const ProgramRun run = t::DriveProgram(world, apk);

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  ExpectInstalledAndLaunched(*device, apk);
}

// The control: with plain names in place of the hostile ones the same manifest is supported, so the
// refusal above is owed to the names alone.
TEST_P(HostileManifests, WithPlainNamesInsteadTheSameManifestIsSupported) {
  ManifestCase plain = GetParam();
  if (plain.activity != ".MainActivity") plain.activity = ".MainInner";
  if (!plain.alias.empty()) plain.alias = ".Go";
  if (plain.package != kPackage) plain.package = "com.example.plain";
  SimulatedWorld world;
  std::vector<std::string> options;
  if (plain.package != kPackage) options = {"--rename-manifest-package", plain.package};
  const std::string apk = world.BuildApk("plain", ManifestOf(plain), options);
  ASSERT_FALSE(apk.empty()) << ManifestOf(plain);

  const t::RunResult listing = t::Run({world.SdkRoot() + "platform-tools/aapt", "l", "-a", apk}, {}, 30000);

  const std::optional<workflow::LaunchComponent> component = workflow::ReadLaunchComponent(listing.out);
  ASSERT_TRUE(component.has_value()) << listing.out;
  EXPECT_EQ(component->package, plain.package);
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, HostileManifests,
    ::testing::Values(Manifest("DollarInActivity", ".Main$Inner"),
                      Manifest("SubstitutionInAlias", ".MainActivity", ".Go$(touch velmora-canary)"),
                      Manifest("SpacesAndSemicolonInAlias", ".MainActivity", ".Go on; touch velmora-canary"),
                      Manifest("BackticksPipeAmpersandInAlias", ".MainActivity", ".`touch velmora-canary`|x&amp;y"),
                      Manifest("QuoteInAlias", ".MainActivity", ".A&quot; ; touch velmora-canary; &quot;"),
                      Manifest("SubstitutionInPackage", ".MainActivity", "", "com.example.$(touch velmora-canary)"),
                      Manifest("SpacesAndSemicolonInPackage", ".MainActivity", "",
                               "com.example x; touch velmora-canary"),
                      Manifest("QuoteInPackage", ".MainActivity", "", "com.example\" ; touch velmora-canary #"),
                      Manifest("DollarInPackage", ".MainActivity", "", "com.example.$HOME")),
    t::RowName<ManifestCase>);

}  // namespace
}  // namespace velmora::reliability
