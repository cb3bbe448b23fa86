// Install failures that the program explains and mends, against the real adb and a simulated
// device that judges each install by what it holds: what the user is asked, and what the device
// holds afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/qt/ProgramDriver.h"

namespace velmora::e2e {
namespace {

namespace t = velmora::test;
using t::Device;
using t::DeviceOptions;
using t::DriveProgram;
using t::Milestones;
using t::PackageState;
using t::ProgramRun;
using t::SimulatedWorld;
using t::TestApk;

// Follows an install the device turns down, or never answers, through to its outcome. The
// simulated device compares the APK with the package, version, signer and limits it was given, and
// the program turns the refusal into a question, a silent second try or a box. A test sets up the
// device's state and the APK so that one property is at odds, drives the program with a fixed
// answer, and then checks the question, the milestones, the install options and the packages left
// on the device. The last of these shows whether the app's data survived.
const std::string kPackage = "com.example.e2e";
const std::string kComponent = kPackage + "/.MainActivity";
// The steps of an install that succeeds at first try. Tests insert the lines of a remedy at index
// 3, between installing and launching, or drop the last line when nothing is launched.
const std::vector<std::string> kInstalledAndLaunched = {"> Analysing APK file...",
                                                        "> Loading list of attached devices...",
                                                        "> Installing APK file...", "> Launching application..."};

// Prepare reports either failure, of the device or of the APK, as a null pointer, so one assertion
// in the test covers both. The APK's path comes back through the reference.
class InstallFailures : public t::WorldTest {
 protected:
  // A device that holds `installed`, and an APK of `testApk`.
  Device* Prepare(SimulatedWorld& world, const PackageState& installed, const TestApk& testApk, std::string& apk,
                  std::vector<std::string> extra = {}) {
    DeviceOptions options;
    // Replaces the list, so the device holds this one package and nothing else.
    options.state.installed = {installed};
    options.extra = std::move(extra);
    Device* device = world.AddDevice(options);
    apk = world.BuildApk("game", testApk);
    return apk.empty() ? nullptr : device;
  }
};

// Sets the properties the device compares with the installed package; the rest keep the defaults
// of TestApk.
TestApk Signed(std::int64_t versionCode, const std::string& signer) {
  TestApk testApk;
  testApk.package = kPackage;
  testApk.versionCode = versionCode;
  testApk.signer = signer;
  return testApk;
}

// Takes the lines by value, so the shared constant stays unchanged. The position must not exceed
// the number of lines. At 3, one extra line X gives Analysing, Loading, Installing, X, Launching.
std::vector<std::string> With(std::vector<std::string> lines, std::size_t at, const std::vector<std::string>& more) {
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
  return lines;
}

// The window closed while adb waits for the device's answer to an install: adb is ended, nothing
// is launched, and the device, which commits an install only at its end, holds what it held.
TEST_F(InstallFailures, ClosingTheWindowDuringTheInstallLeavesTheDeviceAsItWas) {
  SimulatedWorld world;
  std::string apk;
  // Version 4 over version 3 with the same key is an ordinary update, so neither signer nor
  // version gives the device a reason to refuse it.
  Device* device = Prepare(world, {kPackage, 3, "key"}, Signed(4, "key"), apk, {"--stall-installs"});
  ASSERT_NE(device, nullptr) << world.AdbDevices();

  // The window closes when the device records the stall, not after a fixed time, so the close
  // always falls within the install.
  const ProgramRun run =
      DriveProgram(world, apk, {}, -1, false, {}, [device] { return !device->Events("stall").empty(); });
  EXPECT_TRUE(run.sequenceEnded);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_TRUE(run.questions.empty());
  // The step's line as it was, whatever it counted; nothing after it.
  EXPECT_EQ(Milestones(run.log),
            std::vector<std::string>(kInstalledAndLaunched.begin(), kInstalledAndLaunched.end() - 1));
  EXPECT_EQ(device->Events("stall").size(), 1u) << t::ReadWholeFile(device->record);
  EXPECT_TRUE(device->Events("install").empty());
  EXPECT_TRUE(device->Events("start").empty());
  // The last field tells whether the app's data is still the old one: true here and after a
  // downgrade, false once the app was uninstalled and installed afresh.
  EXPECT_EQ(device->Packages().at(kPackage), (PackageState{kPackage, 3, "key", true}));
}

TEST_F(InstallFailures, AnotherSignerYesUninstallsInstallsAndLaunches) {
  SimulatedWorld world;
  std::string apk;
  // The version code is 3 on both sides, leaving the signer as the one difference.
  Device* device = Prepare(world, {kPackage, 3, "release-key"}, Signed(3, "debug-key"), apk);
  ASSERT_NE(device, nullptr) << world.AdbDevices();

  // The fifth argument is the answer to questions: true accepts, false declines.
  const ProgramRun run = DriveProgram(world, apk, {}, -1, true);
  ASSERT_EQ(run.questions.size(), 1u);
  // The recorded question joins title, text, button labels and default. The default is No here
  // because accepting destroys data; the remedies that lose nothing default to Yes.
  EXPECT_EQ(run.questions[0],
            "Failed to install APK. | The app on the device is signed with a different key than this APK. Uninstall "
            "the app from the device and install this APK? The app's data on the device will be lost. <Uninstall and "
            "Install|Cancel> "
            "[default No]");
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(Milestones(run.log), t::ThenStarted(With(kInstalledAndLaunched, 3,
                                                     {"> Uninstalling com.example.e2e...", "> Installing APK file..."}),
                                                kComponent, device->serial));
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(device->Events("uninstalled").size(), 1u);
  // The new signer proves the second install took effect, and the false flag that the old data
  // went with the uninstall.
  EXPECT_EQ(device->Packages().at(kPackage), (PackageState{kPackage, 3, "debug-key", false}));
  EXPECT_EQ(device->Events("start").size(), 1u);
}

TEST_F(InstallFailures, AnotherSignerNoLeavesTheDeviceAsItWas) {
  SimulatedWorld world;
  std::string apk;
  Device* device = Prepare(world, {kPackage, 3, "release-key"}, Signed(3, "debug-key"), apk);
  ASSERT_NE(device, nullptr) << world.AdbDevices();

  const ProgramRun run = DriveProgram(world, apk, {}, -1, false);
  EXPECT_EQ(run.questions.size(), 1u);
  EXPECT_TRUE(run.boxes.empty());  // the question said it all
  EXPECT_EQ(Milestones(run.log),
            (std::vector<std::string>{"> Analysing APK file...", "> Loading list of attached devices...",
                                      "> Installing APK file...", "  Error: Installation failed."}));
  EXPECT_FALSE(run.closedByItself);
  EXPECT_TRUE(device->Events("uninstalled").empty());
  // Declining must leave the old signer and the data untouched.
  EXPECT_EQ(device->Packages().at(kPackage), (PackageState{kPackage, 3, "release-key", true}));
}

TEST_F(InstallFailures, NewerVersionYesInstallsWithDowngradeKeepingTheData) {
  SimulatedWorld world;
  std::string apk;
  // Version code 35 is below the installed 40 and the key is the same, so the refusal is about the
  // downgrade alone.
  Device* device = Prepare(world, {kPackage, 40, "key"}, Signed(35, "key"), apk);
  ASSERT_NE(device, nullptr) << world.AdbDevices();

  const ProgramRun run = DriveProgram(world, apk, {}, -1, true);
  ASSERT_EQ(run.questions.size(), 1u);
  EXPECT_EQ(run.questions[0],
            "Failed to install APK. | The device has a newer version of this app (version code 40) than this APK "
            "(version code 35). Install this older version anyway, keeping the app's data? <Install Anyway|Cancel> "
            "[default Yes]");
  EXPECT_EQ(Milestones(run.log),
            t::ThenStarted(With(kInstalledAndLaunched, 3, {"> Installing APK file again, allowing a downgrade..."}),
                           kComponent, device->serial));
  EXPECT_TRUE(run.closedByItself);
  // The first try only replaces (-r); the second adds -d, which permits a lower version code. No
  // uninstall is involved, which is how the data is kept.
  EXPECT_EQ(device->InstallOptions(), (std::vector<std::string>{"-r", "-r -d"}));
  EXPECT_EQ(device->Packages().at(kPackage), (PackageState{kPackage, 35, "key", true}));
}

TEST_F(InstallFailures, OldTargetYesInstallsBypassingTheBlock) {
  SimulatedWorld world;
  DeviceOptions options;
  // The APK's target of 18 lies below this minimum of 23, so the first install is refused.
  options.state.minTargetSdk = 23;
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  TestApk oldTarget;
  oldTarget.targetSdk = 18;
  const std::string apk = world.BuildApk("game", oldTarget);
  ASSERT_FALSE(apk.empty());

  const ProgramRun run = DriveProgram(world, apk, {}, -1, true);
  ASSERT_EQ(run.questions.size(), 1u);
  EXPECT_EQ(run.questions[0],
            "Failed to install APK. | The APK targets an Android version too old for this device. Install it anyway? "
            "<Install Anyway|Cancel> [default Yes]");
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(Milestones(run.log),
            t::ThenStarted(With(kInstalledAndLaunched, 3,
                                {"> Installing APK file again, allowing an old target Android version..."}),
                           kComponent, device->serial));
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(device->InstallOptions(), (std::vector<std::string>{"-r", "-r --bypass-low-target-sdk-block"}));
  EXPECT_EQ(device->Packages().count(kPackage), 1u);
}

TEST_F(InstallFailures, TestOnlyApkIsInstalledWithoutAQuestion) {
  SimulatedWorld world;
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  TestApk testApk;
  testApk.testOnly = true;
  const std::string apk = world.BuildApk("game", testApk);
  ASSERT_FALSE(apk.empty());

  const ProgramRun run = DriveProgram(world, apk);
  // Allowing a test-only APK costs the user nothing, so the program is expected to retry with -t
  // unasked.
  EXPECT_TRUE(run.questions.empty());
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(Milestones(run.log),
            t::ThenStarted(With(kInstalledAndLaunched, 3, {"> Installing APK file again, allowing a test-only APK..."}),
                           kComponent, device->serial));
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(device->InstallOptions(), (std::vector<std::string>{"-r", "-r -t"}));
  EXPECT_EQ(device->Packages().count(kPackage), 1u);
}

TEST_F(InstallFailures, AFailureWithoutARemedyIsExplainedInTheBox) {
  SimulatedWorld world;
  DeviceOptions options;
  // Kept smaller than the APK needs. No second try could help, so the outcome is a box with advice
  // rather than a question.
  options.state.freeSpace = 16;
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", TestApk{});
  ASSERT_FALSE(apk.empty());

  const ProgramRun run = DriveProgram(world, apk);
  EXPECT_EQ(run.boxes, std::vector<std::string>{"Failed to install APK."});
  EXPECT_EQ(run.explanations,
            std::vector<std::string>{"The device has too little free storage; free some space on it and try again."});
  // A failed install must leave no trace of the package on the device.
  EXPECT_TRUE(device->Packages().empty());
}

}  // namespace
}  // namespace velmora::e2e
