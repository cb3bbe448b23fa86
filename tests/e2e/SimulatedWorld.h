#pragma once
// A scratch Android SDK around the real aapt and adb, its own adb server on a private port with
// a scratch HOME, and simulated devices attached to it. Everything it starts ends with it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceSimTestSupport.h"

namespace velmora::e2e {

using devicesim::testing::Environment;

struct Device {
  devicesim::testing::Background process;
  std::uint16_t port = 0;
  std::string serial;
  std::string record;
  std::vector<std::string> Record() const;
  // The record's lines that begin with `kind` followed by a space.
  std::vector<std::string> Events(const std::string& kind) const;
};

struct DeviceOptions {
  std::string features = "cmd,shell_v2";
  std::vector<std::string> extra;  // more simulator options
  bool asEmulator = false;         // registered as emulator-N rather than through adb connect
  std::string expectedState = "device";
};

DeviceOptions Options(std::string features, std::vector<std::string> extra = {}, bool asEmulator = false,
                      std::string expectedState = "device");

class SimulatedWorld {
 public:
  // Lays out <scratch>/sdk with platform-tools/aapt and adb linked to the real tools (adb left out
  // when `withAdb` is false), a recording "avd manager", and the program copied to
  // <scratch>/sdk/velmora/velmora.
  explicit SimulatedWorld(bool withAdb = true);
  // The same with the SDK in <scratch>/<sdkFolder> (any name a folder may have).
  SimulatedWorld(bool withAdb, std::string sdkFolder);
  ~SimulatedWorld();
  SimulatedWorld(const SimulatedWorld&) = delete;
  SimulatedWorld& operator=(const SimulatedWorld&) = delete;

  // Why the world cannot be built here (a tool missing), or empty.
  static std::string Unavailable();

  const std::string& Scratch() const { return scratch_; }
  std::string SdkRoot() const { return scratch_ + "/" + sdkFolder_ + "/"; }
  std::string Program() const { return SdkRoot() + "velmora/velmora"; }
  // The adb server's port and the scratch HOME, for every process that talks to adb.
  const Environment& AdbEnvironment() const { return env_; }
  // Sets the adb environment in this process, for programs the forms start in-process.
  void ExportAdbEnvironment() const;

  // Starts the adb server (once); false when it does not come up.
  bool StartAdbServer();
  // Starts a simulator and attaches it; null when it does not reach the expected state.
  Device* AddDevice(const DeviceOptions& options = {});
  // `adb devices` as adb answers it.
  std::string AdbDevices();

  // Builds an APK from `manifest` with the real aapt (given `aaptOptions` too); its path.
  std::string BuildApk(const std::string& name, const std::string& manifest,
                       const std::vector<std::string>& aaptOptions = {});
  // The lines the recording emulator manager wrote, one per start.
  std::vector<std::string> EmulatorManagerStarts() const;

 private:
  bool WaitForState(const std::string& serial, const std::string& state);

  std::string scratch_;
  std::string sdkFolder_ = "sdk";
  Environment env_;
  bool serverStarted_ = false;
  std::vector<std::unique_ptr<Device>> devices_;
};

// A manifest with one launcher activity, .MainActivity, in `package`.
std::string LauncherManifest(const std::string& package);

}  // namespace velmora::e2e
