// No device attached, and the SDK has an emulator: the real forms, the real runner, Debian's aapt
// and adb, and the stand-in emulator program, which becomes a simulated device that boots.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/qt/ProgramDriver.h"

namespace velmora::e2e {
namespace {

namespace t = velmora::test;
using t::Device;
using t::DriveProgram;
using t::EmulatorSetup;
using t::LauncherManifest;
using t::Milestones;
using t::ProgramRun;
using t::SimulatedWorld;
using t::StartedEmulator;

using Lines = std::vector<std::string>;

// Checks what the program does when adb lists no device but an emulator program is installed. The
// fixture starts an adb server without devices and builds the APK; a test then describes the
// emulator, lays it out in the world and drives the program, in that order, because the program
// asks the emulator for its virtual devices during the run. Afterwards the test compares the
// choices offered, the emulator's command lines, the log and whether the emulator still runs. The
// paths covered are a boot, a refusal, an early exit, a timeout, a closed window and an empty
// list.
const std::string kPackage = "com.example.e2e";
const std::string kFirst = "Pixel_7_API_34";
const std::string kSecond = "Small_Phone_API_30";
const std::string kOffered = "> No device is attached; an emulator can be started.";
// Matches the complete waiting line and captures its seconds: "> Waiting for the emulator to
// boot... 12 s" yields 12.
const std::regex kWaitingLine(R"(> Waiting for the emulator to boot\.\.\. (\d+) s)");

// GoogleTest makes a new fixture object for each test, so the world and the APK path are not
// shared between tests.
class EmulatorEndToEnd : public t::WorldTest {
 protected:
  void SetUp() override {
    t::WorldTest::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the setup
    // would carry on here in a test already marked as skipped.
    if (IsSkipped()) return;
    ASSERT_TRUE(world_.StartAdbServer());
    apk_ = world_.BuildApk("game", LauncherManifest(kPackage));
    ASSERT_FALSE(apk_.empty());
  }

  EmulatorSetup TwoVirtualDevices() const {
    EmulatorSetup setup;
    setup.avds = {kFirst, kSecond};
    // A message printed ahead of the names. The tests expect the two names alone to be offered, so
    // the program has to tell such a line from a virtual device.
    setup.listPreamble = {"INFO    | Storing crashdata in: /tmp/android-user/emu-crash-34.2.14.db"};
    return setup;
  }

  // The emulator manager runs detached; its line may come a moment after the run.
  Lines EmulatorManagerStarts() const {
    // Returns as soon as a line appears, else after 100 waits of 50 ms. A test that expects no
    // start therefore spends the full five seconds here, which is what gives its empty result
    // meaning.
    for (int i = 0; i < 100 && world_.EmulatorManagerStarts().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return world_.EmulatorManagerStarts();
  }

  SimulatedWorld world_;
  std::string apk_;
};

// Indexes count from zero, so 1 is the second entry. With fewer than two entries it gives -1,
// which refuses the chooser.
int PickSecond(const Lines& entries) { return entries.size() > 1 ? 1 : -1; }

// The seconds the waiting lines show; a line shown and then replaced leaves no trace.
std::vector<int> WaitingSeconds(const Lines& log) {
  std::vector<int> seconds;
  std::smatch match;
  for (const std::string& line : log) {
    // The pattern must cover the entire line, and its group holds digits only, so stoi has a
    // number to read.
    if (std::regex_match(line, match, kWaitingLine)) seconds.push_back(std::stoi(match[1].str()));
  }
  return seconds;
}

TEST_F(EmulatorEndToEnd, TheSecondVirtualDeviceChosenBootsAndGetsTheApk) {
  world_.LayOutEmulator(TwoVirtualDevices());

  const ProgramRun run = DriveProgram(world_, apk_, PickSecond);

  EXPECT_EQ(run.offered, (Lines{kFirst, kSecond}));
  // Exactly two runs: one to list the virtual devices, one to start the chosen one.
  EXPECT_EQ(world_.EmulatorRuns(), (Lines{"-list-avds", "-avd " + kSecond}));
  const std::vector<StartedEmulator> started = world_.StartedEmulators();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].avd, kSecond);
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  const Lines milestones = Milestones(run.log);
  // Eight lines are four fixed ones, the waiting line at index 4, and three from the install on.
  // The waiting line is left out of the comparisons because its seconds vary from run to run.
  ASSERT_EQ(milestones.size(), 8u) << ::testing::PrintToString(run.log);
  EXPECT_EQ(Lines(milestones.begin(), milestones.begin() + 4),
            (Lines{"> Analysing APK file...", "> Loading list of attached devices...", kOffered,
                   "> Starting emulator " + kSecond + "..."}));
  EXPECT_EQ(Lines(milestones.begin() + 5, milestones.end()),
            t::ThenStarted({"> Installing APK file...", "> Launching application..."}, kPackage + "/.MainActivity",
                           started[0].device.serial));
  // One waiting line, its seconds counted up to the boot, which comes two seconds after the start.
  const std::vector<int> seconds = WaitingSeconds(run.log);
  ASSERT_EQ(seconds.size(), 1u) << ::testing::PrintToString(run.log);
  EXPECT_GE(seconds[0], 2);
  EXPECT_LT(seconds[0], 60);
  EXPECT_TRUE(run.closedByItself);

  // Installed and launched on that emulator, under the serial adb gave it.
  const Device& device = started[0].device;
  const std::vector<std::string> installs = device.Events("install");
  ASSERT_EQ(installs.size(), 1u) << ::testing::PrintToString(device.Record());
  EXPECT_EQ(installs[0].rfind("install " + kPackage + " ", 0), 0u) << installs[0];
  EXPECT_EQ(device.Events("start").size(), 1u);
  EXPECT_TRUE(std::find(run.log.begin(), run.log.end(), "Success") != run.log.end());
  // The emulator has to outlive the program that started it, even after the window has closed by
  // itself.
  EXPECT_TRUE(SimulatedWorld::Running(started[0]));  // the emulator stays
  EXPECT_TRUE(world_.EmulatorManagerStarts().empty());
}

TEST_F(EmulatorEndToEnd, RefusingTheChooserIsTheNoDevicePath) {
  world_.LayOutEmulator(TwoVirtualDevices());

  // An answer of -1 stands for closing the chooser without a choice.
  const ProgramRun run = DriveProgram(world_, apk_, [](const Lines&) { return -1; });

  EXPECT_EQ(run.offered, (Lines{kFirst, kSecond}));
  EXPECT_EQ(run.boxes, Lines{"First you must start an emulator."});
  EXPECT_EQ(Milestones(run.log), (Lines{"> Analysing APK file...", "> Loading list of attached devices...", kOffered,
                                        "  Error: No device is attached."}));
  // Just the listing: after a refusal no virtual device is started.
  EXPECT_EQ(world_.EmulatorRuns(), Lines{"-list-avds"});
  EXPECT_EQ(EmulatorManagerStarts(), Lines{"started 0"});
  EXPECT_FALSE(run.closedByItself);
}

TEST_F(EmulatorEndToEnd, AnEmulatorThatEndsAtOnceIsReportedWithItsExitStatus) {
  EmulatorSetup setup = TwoVirtualDevices();
  setup.exitStatus = 3;
  world_.LayOutEmulator(setup);

  // No chooser function is passed, and the run goes on with the first virtual device, as the
  // checks below show.
  const ProgramRun run = DriveProgram(world_, apk_);

  EXPECT_EQ(world_.FailedEmulators(), (std::vector<std::pair<std::string, int>>{{kFirst, 3}}));
  EXPECT_EQ(run.boxes, Lines{"The emulator could not be started."});
  EXPECT_EQ(run.explanations, Lines{"The emulator " + kFirst + " ended before it had booted (exit status 3)."});
  const Lines milestones = Milestones(run.log);
  ASSERT_FALSE(milestones.empty());
  EXPECT_EQ(milestones.back(), "  Error: The emulator ended with exit status 3.");
  // The waiting line is expected even though the emulator ends at once, since the wait begins
  // before the exit is noticed.
  EXPECT_EQ(WaitingSeconds(run.log).size(), 1u);
  EXPECT_TRUE(world_.StartedEmulators().empty());
  EXPECT_TRUE(EmulatorManagerStarts().empty());  // nothing else runs
  EXPECT_FALSE(run.closedByItself);
}

TEST_F(EmulatorEndToEnd, AnEmulatorThatNeverBootsMeetsTheLimitAndIsLeftRunning) {
  EmulatorSetup setup = TwoVirtualDevices();
  // With no boot time set, the emulator runs but never reports that it has booted.
  setup.bootSeconds.reset();
  setup.bootPendingValue = "0";
  world_.LayOutEmulator(setup);

  // The limit is in milliseconds: 4000 here becomes the "4 s" of the messages. The -1 before it
  // means the window is not closed by the test.
  const ProgramRun run = DriveProgram(world_, apk_, {}, -1, false, workflow::EmulatorWait{4000});

  EXPECT_EQ(run.boxes, Lines{"The emulator " + kFirst + " did not boot within 4 s."});
  EXPECT_EQ(run.explanations, Lines{"It is left running: try again once it has booted."});
  const Lines milestones = Milestones(run.log);
  ASSERT_FALSE(milestones.empty());
  EXPECT_EQ(milestones.back(), "  Error: The emulator did not boot within 4 s.");
  const std::vector<int> seconds = WaitingSeconds(run.log);
  ASSERT_EQ(seconds.size(), 1u);
  // The last count shown must have reached the limit, so the program did not give up early.
  EXPECT_GE(seconds[0], 4);
  const std::vector<StartedEmulator> started = world_.StartedEmulators();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(SimulatedWorld::Running(started[0]));
  EXPECT_TRUE(started[0].device.Events("install").empty());
  EXPECT_FALSE(run.closedByItself);
}

TEST_F(EmulatorEndToEnd, ClosingTheWindowWhileWaitingEndsTheWaitAndLeavesTheEmulator) {
  EmulatorSetup setup = TwoVirtualDevices();
  setup.bootSeconds.reset();
  world_.LayOutEmulator(setup);

  const auto begun = std::chrono::steady_clock::now();
  // The fourth argument closes the window after 4000 ms. No shorter wait is passed, so the close
  // is what must end the run.
  const ProgramRun run = DriveProgram(world_, apk_, {}, 4000);
  const auto took = std::chrono::steady_clock::now() - begun;

  EXPECT_TRUE(run.sequenceEnded);
  // Well inside the five minutes the wait would otherwise last, and the driver's own bound.
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  ASSERT_FALSE(run.log.empty());
  // The waiting line is still the last one: closing the window adds no error and starts no further
  // step.
  EXPECT_TRUE(std::regex_match(run.log.back(), kWaitingLine)) << run.log.back();
  const std::vector<StartedEmulator> started = world_.StartedEmulators();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(SimulatedWorld::Running(started[0]));
  EXPECT_TRUE(started[0].device.Events("install").empty());
}

// An emulator program without virtual devices changes nothing: the no-device path as ever.
TEST_F(EmulatorEndToEnd, NoVirtualDeviceIsTheNoDevicePath) {
  EmulatorSetup setup;
  setup.avds = {};
  // Both lines are messages and neither is a name, so nothing may be offered from them.
  setup.listPreamble = {"INFO    | Android emulator version 34.2.14.0", "WARNING | no AVD found"};
  world_.LayOutEmulator(setup);

  const ProgramRun run = DriveProgram(world_, apk_);

  EXPECT_TRUE(run.offered.empty());
  EXPECT_EQ(run.boxes, Lines{"First you must start an emulator."});
  // Unlike after a refused chooser, the line saying that an emulator can be started is absent.
  EXPECT_EQ(Milestones(run.log), (Lines{"> Analysing APK file...", "> Loading list of attached devices...",
                                        "  Error: No device is attached."}));
  EXPECT_EQ(world_.EmulatorRuns(), Lines{"-list-avds"});
  EXPECT_EQ(EmulatorManagerStarts(), Lines{"started 0"});
}

}  // namespace
}  // namespace velmora::e2e
