// The Debian package installed for real with apt-get, and the installed /usr/bin/velmora run on an
// APK against the simulated device: Debian's own adb and aapt packages are its SDK, so this also
// runs the aapt found in build-tools/debian; and its manual pages read with man. Root only; the
// package is removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/posix/SimulatedWorld.h"

namespace velmora::packaging {
namespace {

namespace fs = std::filesystem;
namespace t = velmora::test;
using t::Device;
using t::SimulatedWorld;

constexpr int kAptTimeoutMs = 600000;
const t::Environment kAptEnvironment = {{"DEBIAN_FRONTEND", "noninteractive"}};
const std::string kPackage = "com.example.packaged";

bool PackageInstalled() {
  const t::RunResult status = t::Run({"dpkg-query", "-W", "-f=${Status}", "velmora"}, {}, 30000);
  return status.out.find("install ok installed") != std::string::npos;
}

// Removes the package however the test ends.
struct Removal {
  ~Removal() {
    const t::RunResult result = t::Run({"apt-get", "remove", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", "velmora"},
                                       kAptEnvironment, kAptTimeoutMs);
    EXPECT_EQ(result.exitCode, 0) << result.All();
  }
};

class InstalledPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    // It changes the machine (apt-get installs and removes the package): only when asked.
    const char* asked = std::getenv("VELMORA_TEST_SYSTEM_INSTALL");
    if (asked == nullptr || std::string(asked) != "1") {
      GTEST_SKIP() << "installs a package on this machine; set VELMORA_TEST_SYSTEM_INSTALL=1 to run it";
    }
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    if (!t::InPath("apt-get")) GTEST_SKIP() << "apt-get is not installed";
    const std::string why = SimulatedWorld::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    if (PackageInstalled()) GTEST_SKIP() << "velmora is installed already; this test installs and removes its own";
  }
};

TEST_F(InstalledPackage, UsrBinVelmoraInstallsAndLaunchesAnApkOnTheSimulatedDevice) {
  SimulatedWorld world;
  const std::string out = world.Scratch() + "/deb";
  const t::RunResult cpack =
      t::Run({VELMORA_CPACK, "-G", "DEB", "--config", VELMORA_BUILD_DIR "/CPackConfig.cmake", "-B", out}, {}, 300000);
  ASSERT_EQ(cpack.exitCode, 0) << cpack.All();
  std::string deb;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << cpack.All();

  const t::RunResult install =
      t::Run({"apt-get", "install", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", deb}, kAptEnvironment, kAptTimeoutMs);
  Removal removal;
  ASSERT_EQ(install.exitCode, 0) << install.All();
  ASSERT_TRUE(PackageInstalled()) << install.All();
  EXPECT_EQ(fs::canonical("/usr/bin/velmora"), fs::path("/usr/lib/android-sdk/velmora/velmora"));

  // Both manual pages are where man looks, and render.
  for (const std::string page : {"velmora", "velmora-register"}) {
    const t::RunResult man = t::Run({"man", page}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}}, 30000);
    EXPECT_EQ(man.exitCode, 0) << man.All();
    EXPECT_NE(man.out.find("\n       " + page + " - "), std::string::npos) << man.All();
  }

  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("packaged", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());

  t::Environment env = world.AdbEnvironment();
  env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  const t::RunResult run = t::Run({"/usr/bin/velmora", apk}, env, 60000);
  ASSERT_FALSE(run.timedOut) << run.All();
  EXPECT_EQ(run.exitCode, 0) << run.All();
  const std::vector<std::string> installs = device->Events("install");
  ASSERT_EQ(installs.size(), 1u) << t::ReadWholeFile(device->record);
  EXPECT_EQ(installs[0].rfind("install " + kPackage + " ", 0), 0u) << installs[0];
  EXPECT_EQ(device->Events("start").size(), 1u) << t::ReadWholeFile(device->record);
}

}  // namespace
}  // namespace velmora::packaging
