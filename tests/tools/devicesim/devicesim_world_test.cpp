// The end-to-end world's helpers for device state, test APKs and the stand-in emulator, checked
// against the real adb as the program's tests will use them.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/posix/SimulatedWorld.h"

namespace velmora::devicesim {
namespace {

namespace t = velmora::test;
using t::Device;
using t::DeviceOptions;
using t::EmulatorSetup;
using t::PackageState;
using t::SimulatedWorld;
using t::StartedEmulator;
using t::TestApk;
using t::TestSplit;

const std::string kPackage = "com.example.e2e";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WorldTest : public t::WorldTest {
 protected:
  static t::RunResult Adb(const SimulatedWorld& world, std::vector<std::string> args) {
    args.insert(args.begin(), world.SdkRoot() + "platform-tools/adb");
    return t::Run(args, world.AdbEnvironment(), 30000);
  }
};

TEST_F(WorldTest, DeviceStateTestApksAndWhatTheDeviceHolds) {
  SimulatedWorld world;
  DeviceOptions options;
  options.state.installed = {{kPackage, 40, "alice"}};
  options.state.minTargetSdk = 23;
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  using Held = std::map<std::string, PackageState>;
  EXPECT_EQ(device->Packages(), (Held{{kPackage, {kPackage, 40, "alice", true}}}));

  TestApk old;
  old.package = kPackage;
  old.versionCode = 35;
  old.signer = "alice";
  old.testOnly = true;
  old.targetSdk = 18;
  const std::string oldApk = world.BuildApk("old", old);
  ASSERT_FALSE(oldApk.empty());
  EXPECT_TRUE(Contains(Adb(world, {"-s", device->serial, "install", "-r", oldApk}).err, "VERSION_DOWNGRADE"));
  t::RunResult forced =
      Adb(world, {"-s", device->serial, "install", "-r", "-d", "-t", "--bypass-low-target-sdk-block", oldApk});
  EXPECT_TRUE(Contains(forced.out, "Success")) << forced.All();
  EXPECT_EQ(device->Packages(), (Held{{kPackage, {kPackage, 35, "alice", true}}}));

  TestApk other;
  other.package = kPackage;
  other.versionCode = 36;
  other.signer = "bob";
  other.targetSdk = 34;
  const std::string otherApk = world.BuildApk("other", other);
  EXPECT_TRUE(Contains(Adb(world, {"-s", device->serial, "install", "-r", otherApk}).err, "UPDATE_INCOMPATIBLE"));
  EXPECT_EQ(Adb(world, {"-s", device->serial, "uninstall", kPackage}).out, "Success\n");
  EXPECT_TRUE(device->Packages().empty());
  EXPECT_TRUE(Contains(Adb(world, {"-s", device->serial, "install", "-r", otherApk}).out, "Success"));
  EXPECT_EQ(device->Packages(), (Held{{kPackage, {kPackage, 36, "bob", false}}}));

  EXPECT_EQ(device->InstallFailures(),
            (std::vector<std::string>{"INSTALL_FAILED_VERSION_DOWNGRADE", "INSTALL_FAILED_UPDATE_INCOMPATIBLE"}));
  EXPECT_EQ(device->InstallOptions(),
            (std::vector<std::string>{"-r", "-r -d -t --bypass-low-target-sdk-block", "-r", "-r"}));
}

TEST_F(WorldTest, DeviceSpecAndTheSplitsADeviceHolds) {
  SimulatedWorld world;
  DeviceOptions options;
  options.state.abis = {"arm64-v8a", "armeabi-v7a"};
  options.state.density = 480;
  options.state.locale = "de-DE";
  options.state.sdk = 34;
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  for (const auto& [property, value] :
       std::map<std::string, std::string>{{"ro.product.cpu.abilist", "arm64-v8a,armeabi-v7a"},
                                          {"ro.sf.lcd_density", "480"},
                                          {"persist.sys.locale", "de-DE"},
                                          {"ro.build.version.sdk", "34"}}) {
    EXPECT_EQ(Adb(world, {"-s", device->serial, "shell", "getprop", property}).out, value + "\n") << property;
  }

  TestApk base;
  base.package = kPackage;
  TestSplit arm;
  arm.package = kPackage;
  TestSplit dpi = arm;
  dpi.split = "config.xxhdpi";
  TestSplit stranger = dpi;
  stranger.package = "com.example.stranger";
  const std::string baseApk = world.BuildApk("base", base);
  const std::string armApk = world.BuildApk("arm", arm);
  const std::string dpiApk = world.BuildApk("dpi", dpi);
  const std::string strangerApk = world.BuildApk("stranger", stranger);
  ASSERT_FALSE(baseApk.empty() || armApk.empty() || dpiApk.empty() || strangerApk.empty());

  const t::RunResult installed = Adb(world, {"-s", device->serial, "install-multiple", "-r", baseApk, armApk, dpiApk});
  EXPECT_EQ(installed.out, "Success\n") << installed.All();
  const std::vector<std::string> all = {"base", "config.arm64_v8a", "config.xxhdpi"};
  EXPECT_EQ(device->Splits(kPackage), all);
  const t::RunResult refused = Adb(world, {"-s", device->serial, "install-multiple", "-r", baseApk, strangerApk});
  EXPECT_TRUE(Contains(refused.err, "package com.example.stranger inconsistent with " + kPackage)) << refused.All();
  EXPECT_EQ(device->Splits(kPackage), all);
  EXPECT_EQ(device->InstallFailures(), std::vector<std::string>{"INSTALL_FAILED_INVALID_APK"});
  EXPECT_EQ(device->InstallOptions(), (std::vector<std::string>{"-r", "-r"}));

  EXPECT_TRUE(Contains(Adb(world, {"-s", device->serial, "install", "-r", baseApk}).out, "Success"));
  EXPECT_EQ(device->Splits(kPackage), std::vector<std::string>{"base"});
  EXPECT_EQ(Adb(world, {"-s", device->serial, "uninstall", kPackage}).out, "Success\n");
  EXPECT_TRUE(device->Splits(kPackage).empty());
}

TEST_F(WorldTest, AppsMarkedToCrashOrEndAtStart) {
  SimulatedWorld world;
  DeviceOptions options;
  options.state.crashOnStart = {{kPackage, "java.lang.IllegalStateException: boom"}};
  options.state.exitsOnStart = {"com.example.quits"};
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  for (const std::string& package : {kPackage, std::string("com.example.quits")}) {
    TestApk apk;
    apk.package = package;
    const std::string path = world.BuildApk(package, apk);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(Contains(Adb(world, {"-s", device->serial, "install", path}).out, "Success"));
    EXPECT_TRUE(
        Contains(Adb(world, {"-s", device->serial, "shell", "am", "start", "-n", package + "/.MainActivity"}).out,
                 "Starting: Intent"));
  }
  EXPECT_EQ(device->Events("crash"), std::vector<std::string>{"crash " + kPackage + " 10000"});
  EXPECT_EQ(device->Events("exit"), std::vector<std::string>{"exit com.example.quits 10001"});
  const t::RunResult crashes = Adb(world, {"-s", device->serial, "shell", "logcat", "-b", "crash", "-d"});
  EXPECT_TRUE(Contains(crashes.out, "Caused by: java.lang.IllegalStateException: boom\n")) << crashes.All();
}

TEST_F(WorldTest, EmulatorLaidOutStartedAndEnded) {
  SimulatedWorld world;
  ASSERT_TRUE(world.StartAdbServer());
  EmulatorSetup setup;
  setup.avds = {"Pixel_7_API_34", "Small_Phone"};
  setup.listPreamble = {"INFO    | Android emulator version 34.2.14.0"};
  setup.offlineSeconds = 0.3;
  setup.bootSeconds = 1;
  setup.state.installed = {{kPackage, 5, "alice"}};
  world.LayOutEmulator(setup);

  const t::RunResult listed = t::Run({world.EmulatorProgram(), "-list-avds"}, world.AdbEnvironment(), 30000);
  EXPECT_EQ(listed.out, "INFO    | Android emulator version 34.2.14.0\nPixel_7_API_34\nSmall_Phone\n");

  // Started as the program starts it: left running, not waited for.
  std::optional<t::Background> process =
      t::Background::Start({world.EmulatorProgram(), "-avd", "Small_Phone"}, world.Scratch() + "/emulator.log");
  ASSERT_TRUE(process);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (world.StartedEmulators().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<StartedEmulator> started = world.StartedEmulators();
  ASSERT_EQ(started.size(), 1u);
  const StartedEmulator& emulator = started[0];
  EXPECT_EQ(emulator.avd, "Small_Phone");
  ASSERT_TRUE(world.WaitForState(emulator.device.serial, "device")) << world.AdbDevices();
  EXPECT_TRUE(SimulatedWorld::Running(emulator));
  EXPECT_EQ(emulator.device.Packages().at(kPackage), (PackageState{kPackage, 5, "alice", true}));
  std::string booted;
  while (booted != "1\n" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    booted = Adb(world, {"-s", emulator.device.serial, "shell", "getprop", "sys.boot_completed"}).out;
  }
  EXPECT_EQ(booted, "1\n");

  world.StopEmulators();
  EXPECT_FALSE(SimulatedWorld::Running(emulator));
  EXPECT_EQ(process->WaitExit(5000), 0) << "the device did not end on SIGTERM";
  EXPECT_EQ(world.EmulatorRuns(), (std::vector<std::string>{"-list-avds", "-avd Small_Phone"}));

  setup.exitStatus = 4;
  world.LayOutEmulator(setup);
  EXPECT_EQ(t::Run({world.EmulatorProgram(), "-avd", "Pixel_7_API_34"}, {}, 30000).exitCode, 4);
  EXPECT_EQ(world.FailedEmulators(), (std::vector<std::pair<std::string, int>>{{"Pixel_7_API_34", 4}}));
}

}  // namespace
}  // namespace velmora::devicesim
