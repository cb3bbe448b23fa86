// adb's server started at start-up, with the real program, the real adb and the simulated device:
// with no server yet, one comes up while the APK is still being read and the run installs and
// launches through it; a user's server on a port of their own (ANDROID_ADB_SERVER_PORT) is the one
// used, and none is started on adb's default port.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/posix/SimulatedWorld.h"

namespace velmora::e2e {
namespace {

namespace fs = std::filesystem;
namespace t = velmora::test;
using t::Device;
using t::SimulatedWorld;

constexpr std::uint16_t kDefaultAdbPort = 5037;
const std::string kPackage = "com.example.server";

// Puts a stand-in for aapt in the world's SDK that holds the analysis until `gate` exists (at most
// about 6 s, well inside the program's time-out), then runs the real aapt.
void HoldAnalysisUntil(const SimulatedWorld& world, const std::string& gate) {
  const std::string aapt = world.SdkRoot() + "platform-tools/aapt";
  const std::string real = fs::canonical(aapt).string();
  fs::remove(aapt);
  t::WriteWholeFile(aapt, "#!/bin/sh\ni=0\nwhile [ ! -e '" + gate +
                              "' ] && [ \"$i\" -lt 600 ]; do sleep 0.01; i=$((i + 1)); done\nexec '" + real +
                              "' \"$@\"\n");
  fs::permissions(aapt, fs::perms::owner_all);
}

class AdbServerAtStartUp : public t::WorldTest {
 protected:
  void SetUp() override {
    t::WorldTest::SetUp();
    defaultPortHeld_ = t::LoopbackPortListens(kDefaultAdbPort);
  }

  // Where something else held adb's default port before the case, nothing can be told of it.
  void ExpectNoServerOnTheDefaultPort() const {
    if (defaultPortHeld_) return;
    EXPECT_FALSE(t::LoopbackPortListens(kDefaultAdbPort)) << "something now listens on adb's default port";
  }

  bool defaultPortHeld_ = false;
};

TEST_F(AdbServerAtStartUp, ColdTheServerComesUpWhileTheApkIsReadAndTheRunInstallsAndLaunches) {
  SimulatedWorld world;
  world.EndAdbServerWithTheWorld();  // the program starts it
  ASSERT_FALSE(world.AdbServerListens());
  const std::string apk = world.BuildApk("game", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());
  const std::string gate = world.Scratch() + "/analysis may end";
  HoldAnalysisUntil(world, gate);

  world.ExportAdbEnvironment();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string errors = world.Scratch() + "/velmora.err";
  std::optional<t::Background> program = t::Background::Start({world.Program(), apk}, errors);
  ASSERT_TRUE(program.has_value());
  // No listing can have run yet: the analysis is held. A server now is the one start-up started.
  bool up = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!up && std::chrono::steady_clock::now() < deadline) {
    up = world.AdbServerListens();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The device joins the server as an emulator does, before the listing.
  Device* device = up ? world.AddDevice(t::Options("cmd,shell_v2", {}, /*asEmulator=*/true)) : nullptr;
  t::WriteWholeFile(gate, "");
  if (device == nullptr) program->Stop(5000);  // it would wait for its box to be answered
  ASSERT_TRUE(up) << "no adb server came up while the APK was being read";
  ASSERT_NE(device, nullptr) << world.AdbDevices();

  const std::optional<int> exit = program->WaitExit(60000);
  ASSERT_TRUE(exit.has_value()) << "the program did not end: " << t::ReadWholeFile(errors);
  EXPECT_EQ(*exit, 0) << t::ReadWholeFile(errors);
  EXPECT_EQ(device->Events("install").size(), 1u) << t::ReadWholeFile(device->record);
  EXPECT_EQ(device->Events("start").size(), 1u) << t::ReadWholeFile(device->record);
  ExpectNoServerOnTheDefaultPort();
}

TEST_F(AdbServerAtStartUp, AUsersServerOnAPortOfTheirOwnIsTheOneUsed) {
  if (defaultPortHeld_) GTEST_SKIP() << "something on this machine holds adb's default port " << kDefaultAdbPort;
  SimulatedWorld world;  // its server's port is the user's ANDROID_ADB_SERVER_PORT
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("game", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());

  t::Environment env = world.AdbEnvironment();
  env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  const t::RunResult result = t::Run({world.Program(), apk}, env, 60000);

  ASSERT_FALSE(result.timedOut) << result.All();
  EXPECT_EQ(result.exitCode, 0) << result.All();
  EXPECT_EQ(device->Events("install").size(), 1u) << t::ReadWholeFile(device->record);
  EXPECT_EQ(device->Events("start").size(), 1u) << t::ReadWholeFile(device->record);
  ExpectNoServerOnTheDefaultPort();
}

}  // namespace
}  // namespace velmora::e2e
