#pragma once
// A scratch Android SDK around the real aapt and adb, its own adb server on a private port with
// a scratch HOME, and simulated devices attached to it. Everything it starts ends with it.

#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/posix/Apk.h"
#include "tests/support/posix/RunProgram.h"

namespace velmora::test {

// A package as a simulated device holds it. Signers are words: a stand-in signer's name (see
// SignApk), "cert:" and a certificate's SHA-256 for a really signed APK, or "unsigned".
struct PackageState {
  std::string package;
  std::int64_t versionCode = 0;
  std::string signer = "unsigned";
  bool hasData = true;  // the app's data on the device
  bool operator==(const PackageState&) const = default;
};

// What a simulated device holds and refuses from its start.
struct DeviceState {
  std::vector<PackageState> installed;     // installed with data (hasData is not read)
  std::optional<int> minTargetSdk;         // refuse lower targets (INSTALL_FAILED_DEPRECATED_SDK_VERSION)
  std::optional<std::uint64_t> freeSpace;  // bytes; bigger APKs: INSTALL_FAILED_INSUFFICIENT_STORAGE
  bool requireSignatures = false;          // refuse unsigned APKs (INSTALL_PARSE_FAILED_NO_CERTIFICATES)
  // Apps that end as soon as they start: by package, the exception they crash with
  // ("java.lang.IllegalStateException: boom"), or none, when they finish themselves. An exception
  // with spaces reaches a device started by AddDevice, not one the stand-in emulator starts.
  std::map<std::string, std::string> crashOnStart;
  std::set<std::string> exitsOnStart;
  // The device's spec, as getprop tells it; empty or none: the simulator's default
  // (x86_64,x86,arm64-v8a,armeabi-v7a; 420 dpi; en-US; SDK 29).
  std::vector<std::string> abis;  // preferred first
  std::optional<int> density;
  std::string locale;
  std::optional<int> sdk;
  // The simulator options that set this state up.
  std::vector<std::string> Arguments() const;
};

struct Device {
  Background process;  // none for a device an emulator program started
  std::uint16_t port = 0;
  std::string serial;
  std::string record;
  std::vector<std::string> Record() const;
  // The record's lines that begin with `kind` followed by a space.
  std::vector<std::string> Events(const std::string& kind) const;
  // The packages the device holds now, by name.
  std::map<std::string, PackageState> Packages() const;
  // Every install request's options in order, as given ("-r -d"; "-" for none).
  std::vector<std::string> InstallOptions() const;
  // The codes of refused installs in order, single APKs and sets alike
  // ("INSTALL_FAILED_VERSION_DOWNGRADE", ...).
  std::vector<std::string> InstallFailures() const;
  // The APKs the device holds of `package`: "base" and its splits' names in order
  // ({"base", "config.arm64_v8a"}); none when it is not installed.
  std::vector<std::string> Splits(const std::string& package) const;
  // The same, sorted: what a device holds is a set, and the order it keeps them in says nothing.
  std::vector<std::string> SplitSet(const std::string& package) const;
};

struct DeviceOptions {
  std::string features = "cmd,shell_v2";
  std::vector<std::string> extra;  // more simulator options
  bool asEmulator = false;         // registered as emulator-N rather than through adb connect
  std::string expectedState = "device";
  DeviceState state;
};

// The stand-in emulator program and what it starts.
struct EmulatorSetup {
  std::vector<std::string> avds = {"Pixel_7_API_34"};  // the -list-avds answer, in order
  std::vector<std::string> listPreamble;               // lines printed before the names, verbatim
  double offlineSeconds = 0.5;                         // listed offline this long after its start
  std::optional<double> bootSeconds = 2.0;             // boot completes then; none: never
  std::string bootPendingValue;                        // getprop sys.boot_completed before that
  std::optional<int> exitStatus;                       // -avd fails at once with this status
  std::string features = "cmd,shell_v2";
  DeviceState state;                       // of every device it starts
  std::vector<std::string> deviceOptions;  // more simulator options (no spaces inside)
};

// One `-avd NAME` run that became a simulated device.
struct StartedEmulator {
  std::string avd;
  pid_t pid = -1;
  Device device;  // serial emulator-N and its record; no process of ours
};

// A device that tells this spec: its ABIs (preferred first), screen density and locale.
DeviceOptions SpecOptions(std::vector<std::string> abis, int density, std::string locale,
                          std::string features = "cmd,shell_v2");
DeviceOptions Options(std::string features, std::vector<std::string> extra = {}, bool asEmulator = false,
                      std::string expectedState = "device");

// A test that runs in a simulated world: skipped, saying why, where none can be built here.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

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
  std::uint16_t AdbServerPort() const;
  // Whether an adb server listens on the world's port now.
  bool AdbServerListens() const;
  // Ends the adb server on the world's port when the world ends, whoever started it (the program
  // under test, say).
  void EndAdbServerWithTheWorld() { serverStarted_ = true; }
  // Starts a simulator and attaches it; null when it does not reach the expected state.
  Device* AddDevice(const DeviceOptions& options = {});
  // `adb devices` as adb answers it.
  std::string AdbDevices();

  // Whether `adb devices` lists `serial` in `state` before `seconds` pass.
  bool WaitForState(const std::string& serial, const std::string& state, int seconds = 20);

  // Builds an APK from `manifest` with the real aapt (given `aaptOptions` too) in a folder of its
  // own below the scratch folder; its path, or empty when aapt refuses.
  std::string BuildApk(const std::string& name, const std::string& manifest,
                       const std::vector<std::string>& aaptOptions = {});
  // The same for the APK `testApk` describes (Apk.h), signed by its stand-in signer if it names one.
  std::string BuildApk(const std::string& name, const TestApk& testApk);
  // The same for a split APK.
  std::string BuildApk(const std::string& name, const TestSplit& testSplit);
  // The lines the recording emulator manager wrote, one per start.
  std::vector<std::string> EmulatorManagerStarts() const;

  // Lays out <sdk>/emulator/emulator (the stand-in) and its settings beside it, velmora-emulator.conf:
  // the virtual devices, their boot, this world's adb server and the simulator. Call again to
  // change them.
  void LayOutEmulator(const EmulatorSetup& setup = {});
  std::string EmulatorProgram() const { return SdkRoot() + "emulator/emulator"; }
  // Every run of the emulator program, as its arguments ("-list-avds", "-avd Pixel_7_API_34").
  std::vector<std::string> EmulatorRuns() const;
  // The `-avd` runs that became devices, in order.
  std::vector<StartedEmulator> StartedEmulators() const;
  // The `-avd` runs that ended at once: the name and the exit status.
  std::vector<std::pair<std::string, int>> FailedEmulators() const;
  // Whether the device of that run is still running.
  static bool Running(const StartedEmulator& emulator);
  // Ends every device an emulator run started (SIGTERM, then SIGKILL after 5 s); also done when
  // the world ends. Only processes of the simulator are signalled.
  void StopEmulators();

 private:
  ScratchFolder folder_{"world"};
  std::string scratch_ = folder_.Text();
  std::string sdkFolder_ = "sdk";
  Environment env_;
  bool serverStarted_ = false;
  std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace velmora::test
