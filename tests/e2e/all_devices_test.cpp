// "All devices" against the real adb and several simulated devices of different kinds: every ready
// device gets the app in the order listed, one that refuses leaves the others going and is named
// in the box at the end, and one that adb cannot reach is passed over in the log.

#include <gtest/gtest.h>

#include <algorithm>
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
using t::Options;
using t::PackageState;
using t::PickEntry;
using t::ProgramRun;
using t::SimulatedWorld;

const std::string kPackage = "com.example.e2e";
const std::string kComponent = kPackage + "/.MainActivity";

t::TestApk SignedBy(const std::string& signer) {
  t::TestApk testApk;
  testApk.package = kPackage;
  testApk.versionCode = 3;
  testApk.signer = signer;
  return testApk;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The serial of the chooser entry that reads "SERIAL    STATE".
std::string SerialOf(const std::string& entry) { return entry.substr(0, entry.find("    ")); }

// The headings the run must log, in the order the chooser listed the devices; `offline` passed over.
std::vector<std::string> Headings(const std::vector<std::string>& offered, const std::string& offline) {
  std::vector<std::string> headings;
  int k = 0;
  for (std::size_t i = 0; i + 1 < offered.size(); ++i) {
    const std::string serial = SerialOf(offered[i]);
    if (serial == offline) continue;
    headings.push_back("> Device " + serial + " (" + std::to_string(++k) + " of 3)");
  }
  return headings;
}

std::vector<std::string> HeadingsIn(const std::vector<std::string>& log) {
  std::vector<std::string> found;
  for (const std::string& line : Milestones(log)) {
    if (line.rfind("> Device ", 0) == 0 && line.find(" passed over") == std::string::npos) found.push_back(line);
  }
  return found;
}

using AllDevices = t::WorldTest;

TEST_F(AllDevices, EveryReadyDeviceGetsTheAppAndTheWindowCloses) {
  SimulatedWorld world;
  std::vector<Device*> devices = {world.AddDevice(Options("cmd,shell_v2,abb_exec")),
                                  world.AddDevice(Options("shell_v2", {}, true)), world.AddDevice(Options("none"))};
  ASSERT_TRUE(std::all_of(devices.begin(), devices.end(), [](Device* d) { return d != nullptr; }))
      << world.AdbDevices();
  const std::string apk = world.BuildApk("game", SignedBy("debug-key"));

  const ProgramRun run = DriveProgram(world, apk, PickEntry("All devices (3)"));

  ASSERT_EQ(run.offered.size(), 4u);
  EXPECT_EQ(run.offered.back(), "All devices (3)");
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  EXPECT_TRUE(run.questions.empty());
  EXPECT_EQ(HeadingsIn(run.log), Headings(run.offered, ""));
  ASSERT_FALSE(Milestones(run.log).empty());
  EXPECT_EQ(Milestones(run.log).back(), "> Started " + kComponent + " on 3 devices. Closing in 3 s.");
  EXPECT_TRUE(run.closedByItself);
  for (const Device* device : devices) {
    EXPECT_TRUE(Has(run.log, "> Started " + kComponent + " on " + device->serial + "."));
    EXPECT_EQ(device->Events("install").size(), 1u) << t::ReadWholeFile(device->record);
    EXPECT_EQ(device->Events("start").size(), 1u) << t::ReadWholeFile(device->record);
  }
}

// The device that holds the app from another signer asks, names itself in the question, and is
// answered Cancel: it keeps its app and its data, the two others get the new one, and the box at
// the end names it. The offline device gets nothing and the log says why.
TEST_F(AllDevices, OneRefusedAndOneOfflineLeaveTheOthersInstalledAndStarted) {
  SimulatedWorld world;
  DeviceOptions holding = Options("shell_v2");
  holding.state.installed = {{kPackage, 3, "release-key"}};
  Device* first = world.AddDevice(Options("cmd,shell_v2,abb_exec"));
  Device* refusing = world.AddDevice(holding);
  Device* offline = world.AddDevice(Options("cmd,shell_v2", {"--offline"}, true, "offline"));
  Device* last = world.AddDevice(Options("none", {}, true));
  ASSERT_TRUE(first != nullptr && refusing != nullptr && offline != nullptr && last != nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", SignedBy("debug-key"));

  const ProgramRun run = DriveProgram(world, apk, PickEntry("All devices (3)"), -1, false);

  ASSERT_EQ(run.offered.size(), 5u);
  EXPECT_EQ(HeadingsIn(run.log), Headings(run.offered, offline->serial));
  ASSERT_EQ(run.questions.size(), 1u);
  EXPECT_EQ(
      run.questions[0].rfind("Failed to install APK. | " + refusing->serial + ": The app on the device is signed", 0),
      0u)
      << run.questions[0];
  EXPECT_EQ(run.boxes, std::vector<std::string>{"Failed on 1 of 3 devices."});
  ASSERT_EQ(run.explanations.size(), 1u);
  EXPECT_EQ(run.explanations[0].rfind(refusing->serial + ": Failed to install APK.\n", 0), 0u) << run.explanations[0];
  EXPECT_TRUE(Has(run.log, "> Device " + offline->serial +
                               " passed over: it is offline; it may still be starting, or its connection failed."));
  EXPECT_FALSE(run.closedByItself);

  for (const Device* device : {first, last}) {
    EXPECT_EQ(device->Packages().at(kPackage), (PackageState{kPackage, 3, "debug-key", false}));
    EXPECT_EQ(device->Events("start").size(), 1u) << t::ReadWholeFile(device->record);
  }
  EXPECT_EQ(refusing->Packages().at(kPackage), (PackageState{kPackage, 3, "release-key", true}));
  EXPECT_TRUE(refusing->Events("uninstalled").empty());
  EXPECT_TRUE(refusing->Events("start").empty());
  EXPECT_TRUE(offline->Events("open").empty()) << "adb opened a service on it";
}

}  // namespace
}  // namespace velmora::e2e
