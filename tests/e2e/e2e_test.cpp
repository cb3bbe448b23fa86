// The whole program against Debian's real aapt and adb and the simulated device: the binary
// itself for the main path, and the real forms driven in-process (real runner, real tools) where
// a test must read the log or answer a dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RowName.h"
#include "tests/support/qt/ProgramDriver.h"

namespace velmora::e2e {
namespace {

namespace t = velmora::test;
using t::Device;
using t::DeviceOptions;
using t::DriveProgram;
using t::LauncherManifest;
using t::Milestones;
using t::Options;
using t::PickEntry;
using t::ProgramRun;
using t::SimulatedWorld;

// Drives the program from an APK path to its end state and checks two independent witnesses: what
// the program showed or logged, and what the simulated device recorded. A test builds its own
// world, adds devices or starts the adb server, builds an APK, runs the program, then compares.
// The setup must come before the run, because the program looks for devices while it runs. Fatal
// assertions guard the pointers and indexes used after them. Two parameterised suites repeat one
// body over tables of failing devices, so a new failure is usually a new row.
const std::string kPackage = "com.example.e2e";
// Must stay below kPackage: objects at namespace scope in one file are initialised in order of
// definition, and this one reads the other.
const std::string kComponent = kPackage + "/.MainActivity";

// Compares whole lines. A log line with any text before or after the wanted one does not count as
// a match.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using EndToEnd = t::WorldTest;

// Runs the built binary as a separate process, so nothing can answer a dialog here: the exit
// status, the time limit and the device's record are the evidence.
TEST_F(EndToEnd, TheProgramInstallsAndLaunchesOnOneDeviceAndEndsByItself) {
  SimulatedWorld world;
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());

  t::Environment env = world.AdbEnvironment();
  // Lets Qt create its windows without a display, so the test also runs on a machine with no
  // screen.
  env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  const auto started = std::chrono::steady_clock::now();
  const t::RunResult result = t::Run({world.Program(), apk}, env, 60000);
  // Printed for information and never asserted, so a slow machine does not fail the test. The
  // steady clock keeps the figure right if the system time is changed during the run.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("whole install-and-launch, program start to end: %.3f s\n", seconds);

  ASSERT_FALSE(result.timedOut) << result.All();
  EXPECT_EQ(result.exitCode, 0) << result.All();
  const std::vector<std::string> installs = device->Events("install");
  ASSERT_EQ(installs.size(), 1u) << t::ReadWholeFile(device->record);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The trailing space keeps a longer package name from passing.
  EXPECT_EQ(installs[0].rfind("install " + kPackage + " ", 0), 0u) << installs[0];
  // The record's last word is the path of the APK as the device saved it. Taking what follows the
  // last space holds only while that path has no space in it.
  const std::string saved = installs[0].substr(installs[0].rfind(' ') + 1);
  EXPECT_EQ(t::ReadWholeFile(saved), t::ReadWholeFile(apk));
  // The component goes in with its short class name and comes out expanded: /.MainActivity becomes
  // /com.example.e2e.MainActivity.
  EXPECT_EQ(device->Events("start"),
            (std::vector<std::string>{"start " + kComponent + " ok " + kPackage + "/" + kPackage + ".MainActivity"}));
}

TEST_F(EndToEnd, TwoDevicesTheSecondChosenGetsTheApk) {
  SimulatedWorld world;
  Device* first = world.AddDevice(Options("cmd,shell_v2,abb_exec"));
  Device* second = world.AddDevice(Options("none"));
  ASSERT_TRUE(first != nullptr && second != nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", LauncherManifest(kPackage));

  // A chooser entry is the serial, four spaces and the state, and the text must be built in just
  // that form to be found.
  const ProgramRun run = DriveProgram(world, apk, PickEntry(second->serial + "    device"));

  // Two devices give three entries, the last one standing for both.
  ASSERT_EQ(run.offered.size(), 3u);
  EXPECT_EQ(run.offered.back(), "All devices (2)");
  // GoogleTest evaluates the streamed message only when the check fails, and then there is at
  // least one box, so front() is not called on an empty list.
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  EXPECT_EQ(Milestones(run.log), t::ThenStarted({"> Analysing APK file...", "> Loading list of attached devices...",
                                                 "> Installing APK file...", "> Launching application..."},
                                                kComponent, second->serial));
  EXPECT_TRUE(Contains(run.log, "Success"));
  EXPECT_TRUE(Contains(run.log, "Starting: Intent { cmp=" + kComponent + " }"));
  EXPECT_TRUE(run.closedByItself);
  // The log speaks for the chosen device; only the other device's own record can show that it was
  // left alone.
  EXPECT_TRUE(first->Events("install").empty());
  EXPECT_EQ(second->Events("install").size(), 1u);
  EXPECT_EQ(second->Events("start").size(), 1u);
}

// After the launch the program looks whether the app still runs: one that throws as it starts is
// reported with its exception and the window stays; one that ends itself is said to have, and the
// window closes as after any launch.
TEST_F(EndToEnd, AnAppThatCrashesAtStartIsReportedAndTheWindowStays) {
  SimulatedWorld world;
  DeviceOptions options;
  // This exception is the cause. Android wraps it in a RuntimeException, so the dialog is expected
  // to show the wrapper's line, while the log must also hold the "Caused by" line.
  options.state.crashOnStart[kPackage] = "java.lang.IllegalStateException: boom";
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", LauncherManifest(kPackage));

  const ProgramRun run = DriveProgram(world, apk);

  EXPECT_EQ(run.boxes, std::vector<std::string>{"The app stopped right after it started."});
  EXPECT_EQ(run.explanations,
            std::vector<std::string>{"java.lang.RuntimeException: Unable to start activity ComponentInfo{" + kPackage +
                                     "/" + kPackage + ".MainActivity}: java.lang.IllegalStateException: boom"});
  const std::vector<std::string> milestones = Milestones(run.log);
  ASSERT_GE(milestones.size(), 2u);
  // Compares the last two milestones only. The size check before it keeps end() - 2 inside the
  // list.
  EXPECT_EQ(std::vector<std::string>(milestones.end() - 2, milestones.end()),
            (std::vector<std::string>{"> The app stopped right after it started. The device's crash report:",
                                      "  Error: The app stopped."}));
  EXPECT_TRUE(Contains(run.log, "FATAL EXCEPTION: main"));
  EXPECT_TRUE(Contains(run.log, "Caused by: java.lang.IllegalStateException: boom"));
  EXPECT_FALSE(run.closedByItself);
  EXPECT_EQ(device->Events("crash").size(), 1u);
}

TEST_F(EndToEnd, AnAppThatEndsItselfAtOnceIsSaidToAndTheWindowCloses) {
  SimulatedWorld world;
  DeviceOptions options;
  // Differs from the crash test in this one setting: the app ends without an exception, so no box
  // is expected and the window closes.
  options.state.exitsOnStart.insert(kPackage);
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", LauncherManifest(kPackage));

  const ProgramRun run = DriveProgram(world, apk);

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  ASSERT_FALSE(Milestones(run.log).empty());
  EXPECT_EQ(Milestones(run.log).back(), "> The app ended by itself. Closing in 3 s.");
  EXPECT_TRUE(run.closedByItself);
}

TEST_F(EndToEnd, NoDeviceOpensTheEmulatorManager) {
  SimulatedWorld world;
  // No device is added in this test, so the adb server is started explicitly and has an empty list
  // to report.
  ASSERT_TRUE(world.StartAdbServer());
  const std::string apk = world.BuildApk("game", LauncherManifest(kPackage));

  const ProgramRun run = DriveProgram(world, apk);

  EXPECT_EQ(run.boxes, std::vector<std::string>{"First you must start an emulator."});
  EXPECT_EQ(run.explanations,
            std::vector<std::string>{"Connect a device with USB debugging turned on, or start an emulator. The "
                                     "emulator manager opens when you close this message."});
  EXPECT_EQ(Milestones(run.log),
            (std::vector<std::string>{"> Analysing APK file...", "> Loading list of attached devices...",
                                      "  Error: No device is attached."}));
  EXPECT_TRUE(Contains(run.log, "List of devices attached"));
  EXPECT_FALSE(run.closedByItself);
  // The manager runs detached; give it a moment to write its line.
  for (int i = 0; i < 100 && world.EmulatorManagerStarts().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(world.EmulatorManagerStarts(), std::vector<std::string>{"started 0"});
}

// One row of the failure table. Rows are filled by position, so the order of the fields must match
// the rows below.
struct FailureCase {
  const char* name;
  DeviceOptions device;
  std::vector<std::string> boxes;
  std::string errorLine;
  std::string answerLine;  // a part of the tool's answer that the log must show
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. It makes a failing row print its name rather than raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class EndToEndFailures : public EndToEnd, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EndToEndFailures, ReportsTheFailureAndLeavesTheWindowOpen) {
  const FailureCase& c = GetParam();
  SimulatedWorld world;
  Device* device = world.AddDevice(c.device);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", LauncherManifest(kPackage));

  const ProgramRun run = DriveProgram(world, apk);

  EXPECT_EQ(run.boxes, c.boxes);
  ASSERT_FALSE(Milestones(run.log).empty());
  EXPECT_EQ(Milestones(run.log).back(), c.errorLine);
  // A substring search, unlike Contains, since the tool may put other text around the part that
  // matters: "Error type 3" may stand anywhere in a line.
  EXPECT_TRUE(std::any_of(run.log.begin(), run.log.end(), [&](const std::string& line) {
    return line.find(c.answerLine) != std::string::npos;
  })) << c.answerLine;
  EXPECT_FALSE(run.closedByItself);
}

// In the last row the wanted text is the program's own step line, which proves that the run got as
// far as the install before failing.
INSTANTIATE_TEST_SUITE_P(
    Devices, EndToEndFailures,
    ::testing::Values(FailureCase{"InstallRefused",
                                  Options("cmd,shell_v2", {"--install-failure",
                                                           "INSTALL_FAILED_OLDER_SDK: Requires newer sdk version"}),
                                  {"Failed to install APK."},
                                  "  Error: Installation failed.",
                                  "Failure [INSTALL_FAILED_OLDER_SDK: Requires newer sdk version]"},
                      FailureCase{"LaunchRefused",
                                  Options("cmd,shell_v2", {"--refuse-starts"}),
                                  {"Failed to launch application."},
                                  "  Error: Launching application failed.",
                                  "Error type 3"},
                      FailureCase{"UnauthorizedDevice",
                                  Options("cmd,shell_v2", {"--unauthorized"}, false, "unauthorized"),
                                  {"Failed to install APK."},
                                  "  Error: Installation failed.",
                                  "> Installing APK file..."}),
    t::RowName<FailureCase>);

// A device listed beside a healthy one, chosen, that cannot take an install: the install fails
// with the program's own message, and the healthy device gets nothing.
struct UnfitDeviceCase {
  const char* name;
  DeviceOptions device;
  std::string state;  // as the device list shows it
};

void PrintTo(const UnfitDeviceCase& c, std::ostream* out) { *out << c.name; }

class ADeviceChosen : public EndToEnd, public ::testing::WithParamInterface<UnfitDeviceCase> {};

TEST_P(ADeviceChosen, ThatCannotTakeAnInstallFailsIt) {
  const UnfitDeviceCase& c = GetParam();
  SimulatedWorld world;
  Device* healthy = world.AddDevice();
  Device* unfit = world.AddDevice(c.device);
  ASSERT_TRUE(healthy != nullptr && unfit != nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", LauncherManifest(kPackage));

  // Built from the row's state, which therefore has to equal the state adb lists for that device.
  const std::string wanted = unfit->serial + "    " + c.state;
  const ProgramRun run = DriveProgram(world, apk, PickEntry(wanted));

  // With one of the two devices unfit, no entry for all devices is expected, so the count is two
  // and not three.
  EXPECT_EQ(run.offered.size(), 2u);
  EXPECT_TRUE(Contains(run.offered, wanted));
  EXPECT_EQ(run.boxes, std::vector<std::string>{"Failed to install APK."});
  ASSERT_FALSE(Milestones(run.log).empty());
  EXPECT_EQ(Milestones(run.log).back(), "  Error: Installation failed.");
  EXPECT_FALSE(run.closedByItself);
  EXPECT_TRUE(healthy->Events("install").empty());
  // Stronger than finding no install: adb turned the request down before any service was opened on
  // the device.
  EXPECT_TRUE(unfit->Events("open").empty()) << "adb opened a service on it";
}

INSTANTIATE_TEST_SUITE_P(
    States, ADeviceChosen,
    ::testing::Values(UnfitDeviceCase{"Offline", Options("cmd,shell_v2", {"--offline"}, true, "offline"), "offline"},
                      UnfitDeviceCase{"Unauthorized",
                                      Options("cmd,shell_v2", {"--unauthorized"}, false, "unauthorized"),
                                      "unauthorized"}),
    t::RowName<UnfitDeviceCase>);

TEST_F(EndToEnd, AnUnsupportedApkReachesNoDevice) {
  SimulatedWorld world;
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr);
  // The activity has no intent filter, so the package offers nothing a launcher could start.
  const std::string apk = world.BuildApk("nolauncher", R"(<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.example.nolauncher">
  <application><activity android:name=".Settings"/></application>
</manifest>
)");

  const ProgramRun run = DriveProgram(world, apk);

  EXPECT_EQ(run.boxes, std::vector<std::string>{"APK file is not supported."});
  // Compares the whole log, not just milestones. The step that lists devices does not appear, so
  // the run ended before it.
  EXPECT_EQ(run.log, (std::vector<std::string>{"> Analysing APK file...", "  Error: APK file is not supported."}));
  EXPECT_TRUE(device->Events("open").empty());
  EXPECT_TRUE(device->Events("install").empty());
}

}  // namespace
}  // namespace velmora::e2e
