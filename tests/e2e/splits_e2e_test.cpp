// A base and its splits against the real adb and simulated devices of different specs: each
// device is asked what it is and gets exactly the splits it needs in one install-multiple, and a
// set that is no one app is refused before any device is touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/qt/ProgramDriver.h"

namespace velmora::e2e {
namespace {

namespace t = velmora::test;
using t::Device;
using t::DeviceOptions;
using t::DriveProgram;
using t::Milestones;
using t::PickEntry;
using t::ProgramRun;
using t::SimulatedWorld;

const std::string kPackage = "com.example.e2e";
const std::string kComponent = kPackage + "/.MainActivity";

// The set a build with splits leaves: a base, two ABI splits, two density splits and two
// languages; each file named by its split, or "base".
std::vector<std::string> BuildSet(SimulatedWorld& world, const std::string& package = kPackage) {
  t::TestApk base;
  base.package = kPackage;
  base.versionCode = 7;
  base.signer = "release-key";
  std::vector<std::string> apks = {world.BuildApk("base", base)};
  for (const char* split :
       {"config.arm64_v8a", "config.x86_64", "config.xhdpi", "config.xxhdpi", "config.en", "config.fr"}) {
    t::TestSplit testSplit;
    testSplit.package = split == std::string("config.fr") ? package : kPackage;
    testSplit.split = split;
    testSplit.versionCode = 7;
    testSplit.signer = "release-key";
    apks.push_back(world.BuildApk(split, testSplit));
  }
  return apks;
}

using Splits = t::WorldTest;

TEST_F(Splits, EachDeviceGetsTheSplitsItsSpecCallsForAndTheAppStarts) {
  SimulatedWorld world;
  Device* phone = world.AddDevice(t::SpecOptions({"arm64-v8a", "armeabi-v7a"}, 420, "en-US", "cmd,shell_v2,abb_exec"));
  Device* tablet = world.AddDevice(t::SpecOptions({"x86_64", "x86"}, 320, "fr-FR", "shell_v2"));
  ASSERT_TRUE(phone != nullptr && tablet != nullptr) << world.AdbDevices();
  const std::vector<std::string> apks = BuildSet(world);
  for (const std::string& apk : apks) ASSERT_FALSE(apk.empty());

  const ProgramRun run = DriveProgram(world, apks, PickEntry("All devices (2)"));

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front() << ": " << run.explanations.front();
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(phone->SplitSet(kPackage),
            (std::vector<std::string>{"base", "config.arm64_v8a", "config.en", "config.xxhdpi"}));
  EXPECT_EQ(tablet->SplitSet(kPackage),
            (std::vector<std::string>{"base", "config.fr", "config.x86_64", "config.xhdpi"}));
  for (const Device* device : {phone, tablet}) EXPECT_EQ(device->Events("start").size(), 1u);
  const std::vector<std::string> milestones = Milestones(run.log);
  EXPECT_EQ(std::count(milestones.begin(), milestones.end(), "> Reading the device's configuration..."), 2);
  EXPECT_NE(std::find(milestones.begin(), milestones.end(),
                      "> Installing 4 APK files (base, config.arm64_v8a, config.xxhdpi, config.en)..."),
            milestones.end());
  EXPECT_NE(std::find(milestones.begin(), milestones.end(),
                      "> Installing 4 APK files (base, config.x86_64, config.xhdpi, config.fr)..."),
            milestones.end());
  EXPECT_EQ(milestones.back(), "> Started " + kComponent + " on 2 devices. Closing in 3 s.");
}

TEST_F(Splits, ASplitOfAnotherPackageIsNamedAndNothingIsInstalled) {
  SimulatedWorld world;
  Device* device = world.AddDevice(t::SpecOptions({"arm64-v8a"}, 420, "fr-FR", "cmd,shell_v2"));
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::vector<std::string> apks = BuildSet(world, "com.example.other");

  const ProgramRun run = DriveProgram(world, apks);

  EXPECT_EQ(run.boxes, std::vector<std::string>{"APK file is not supported."});
  ASSERT_EQ(run.explanations.size(), 1u);
  EXPECT_EQ(run.explanations[0], "\"" + apks.back() + "\" is a split of com.example.other, not of " + kPackage +
                                     ", the package of the base APK \"" + apks.front() + "\".");
  EXPECT_FALSE(run.closedByItself);
  EXPECT_TRUE(device->Events("open").empty()) << "adb opened a service on it";
  EXPECT_TRUE(device->Splits(kPackage).empty());
}

}  // namespace
}  // namespace velmora::e2e
