#include "SimulatedWorld.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

namespace velmora::e2e {
namespace fs = std::filesystem;
namespace t = devicesim::testing;

namespace {

constexpr const char* kFrameworkRes = "/usr/share/android-framework-res/framework-res.apk";
constexpr int kToolTimeoutMs = 30000;

// The real file behind a program found in PATH, or empty.
std::string Resolve(const std::string& program) {
  // Walks PATH in order, as a shell does, and the first executable match wins. An empty entry
  // means the current folder, so "/usr/bin:" is searched as /usr/bin and then ".". The result has
  // its links followed; if that fails, it is empty, like a program not found.
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    std::error_code error;
    if (access(candidate.c_str(), X_OK) == 0) return fs::canonical(candidate, error).string();
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

}  // namespace

std::vector<std::string> Device::Record() const { return t::ReadLines(record); }

std::vector<std::string> Device::Events(const std::string& kind) const {
  std::vector<std::string> found;
  for (const std::string& line : Record()) {
    // The added space makes the kind match as a whole word: "install" does not pick up
    // "install-failed" lines.
    if (line.rfind(kind + " ", 0) == 0) found.push_back(line);
  }
  return found;
}

// Gives the reason the tests cannot run, or an empty string if they can. Ask before building a
// world, since the constructor links what Resolve finds without checking it.
std::string SimulatedWorld::Unavailable() {
  if (Resolve("adb").empty()) return "adb is not installed";
  if (Resolve("aapt").empty()) return "aapt is not installed";
  if (access(kFrameworkRes, R_OK) != 0) return "android-framework-res is not installed";
  return {};
}

SimulatedWorld::SimulatedWorld(bool withAdb) : SimulatedWorld(withAdb, "sdk") {}

SimulatedWorld::SimulatedWorld(bool withAdb, std::string sdkFolder)
    : scratch_(t::MakeScratchFolder()), sdkFolder_(std::move(sdkFolder)) {
  // The folders come first because neither create_symlink nor copy_file makes missing parents.
  // These calls throw on failure, so a world that was constructed has its whole layout.
  fs::create_directories(SdkRoot() + "platform-tools");
  fs::create_directories(SdkRoot() + "velmora");
  fs::create_directories(scratch_ + "/home");
  fs::create_directories(scratch_ + "/apks");
  fs::create_symlink(Resolve("aapt"), SdkRoot() + "platform-tools/aapt");
  if (withAdb) fs::create_symlink(Resolve("adb"), SdkRoot() + "platform-tools/adb");
  // A copy, not a link: the program finds the SDK from its own real path.
  fs::copy_file(VELMORA_PROGRAM, Program());
  const std::string manager = SdkRoot() + "avd manager";
  // Each run appends "started" and its count of arguments, so a start with two arguments leaves
  // "started 2". The log lies beside the script, where EmulatorManagerStarts looks for it. The
  // inner quotes are needed because the script's own name contains a space.
  t::WriteWholeFile(manager, "#!/bin/sh\necho \"started $#\" >> \"$(dirname \"$0\")/avd-manager.log\"\n");
  // A newly written file is not executable, and the program could not launch it without this.
  chmod(manager.c_str(), 0755);
  // The order counts: AddDevice takes the server port from `env_[0]`.
  env_ = {{"ANDROID_ADB_SERVER_PORT", std::to_string(t::FreeLoopbackPort())}, {"HOME", scratch_ + "/home"}};
}

SimulatedWorld::~SimulatedWorld() {
  // The simulators must end before the scratch folder goes, as their records, logs and saved APKs
  // lie in it. The removal takes an error code so that the destructor does not throw.
  for (auto& device : devices_) device->process.Stop(5000);
  if (serverStarted_) t::Run({SdkRoot() + "platform-tools/adb", "kill-server"}, env_, kToolTimeoutMs);
  std::error_code error;
  fs::remove_all(scratch_, error);
}

void SimulatedWorld::ExportAdbEnvironment() const {
  // Changes this process's own environment, replacing existing values, so that adb started by code
  // under test in the same process reaches the same server. The values stay set after the world is
  // gone.
  for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
}

bool SimulatedWorld::StartAdbServer() {
  if (serverStarted_) return true;
  const t::RunResult result = t::Run({Resolve("adb"), "start-server"}, env_, kToolTimeoutMs);
  // A failed start leaves the flag false, so the next call tries again; after a success further
  // calls return at once.
  serverStarted_ = result.exitCode == 0;
  return serverStarted_;
}

std::string SimulatedWorld::AdbDevices() { return t::Run({Resolve("adb"), "devices"}, env_, kToolTimeoutMs).out; }

Device* SimulatedWorld::AddDevice(const DeviceOptions& options) {
  if (!StartAdbServer()) return nullptr;
  auto device = std::make_unique<Device>();
  const std::string index = std::to_string(devices_.size());
  device->record = scratch_ + "/device" + index + ".record";
  fs::create_directories(scratch_ + "/device" + index);
  std::vector<std::string> argv = {VELMORA_DEVICESIM, "--features", options.features, "--record", device->record,
                                   "--apk-dir", scratch_ + "/device" + index, "--aapt", Resolve("aapt"),
                                   "--exit-after-seconds", "300"};
  argv.insert(argv.end(), options.extra.begin(), options.extra.end());
  if (options.asEmulator) {
    argv.push_back("--register-emulator");
    argv.push_back(env_[0].second);
  }
  auto process = t::Background::Start(argv, scratch_ + "/device" + index + ".log");
  if (!process) return nullptr;
  device->process = std::move(*process);
  const std::optional<std::string> first = device->process.ReadLine(10000);
  // From here on each failure returns null and drops the local `device`; only one that reached its
  // expected state is kept in `devices_`.
  if (!first || first->rfind("port ", 0) != 0) return nullptr;
  device->port = static_cast<std::uint16_t>(std::stoi(first->substr(5)));
  if (options.asEmulator) {
    // adb names an emulator by its console port, one below the adb port: 40001 becomes
    // emulator-40000. Such a device registers itself with the server, so it needs no `adb
    // connect`.
    device->serial = "emulator-" + std::to_string(device->port - 1);
  } else {
    device->serial = "127.0.0.1:" + std::to_string(device->port);
    // The result is not checked, because a device meant to be unauthorized makes connect fail; the
    // state in the listing decides.
    t::Run({Resolve("adb"), "connect", device->serial}, env_, kToolTimeoutMs);
  }
  if (!WaitForState(device->serial, options.expectedState)) return nullptr;
  devices_.push_back(std::move(device));
  // `devices_` holds owning pointers, so the returned address stays valid when more devices are
  // added.
  return devices_.back().get();
}

bool SimulatedWorld::WaitForState(const std::string& serial, const std::string& state) {
  const std::string line = serial + "\t" + state;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (AdbDevices().find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string SimulatedWorld::BuildApk(const std::string& name, const std::string& manifest,
                                     const std::vector<std::string>& aaptOptions) {
  const std::string folder = scratch_ + "/apks/" + name + ".src";
  fs::create_directories(folder);
  t::WriteWholeFile(folder + "/AndroidManifest.xml", manifest);
  const std::string apk = scratch_ + "/apks/" + name + ".apk";
  std::vector<std::string> argv = {Resolve("aapt"), "package", "-f", "-M", folder + "/AndroidManifest.xml", "-I",
                                   kFrameworkRes, "-F", apk};
  argv.insert(argv.end(), aaptOptions.begin(), aaptOptions.end());
  const t::RunResult result = t::Run(argv, {}, kToolTimeoutMs);
  // An empty string tells the caller that aapt failed. Building the same name again overwrites the
  // earlier APK because of `-f`.
  return result.exitCode == 0 ? apk : std::string();
}

std::vector<std::string> SimulatedWorld::EmulatorManagerStarts() const {
  // The script creates the log on its first run, so a missing file means it was never started.
  const std::string log = SdkRoot() + "avd-manager.log";
  return fs::exists(log) ? t::ReadLines(log) : std::vector<std::string>{};
}

DeviceOptions Options(std::string features, std::vector<std::string> extra, bool asEmulator,
                      std::string expectedState) {
  DeviceOptions options;
  options.features = std::move(features);
  options.extra = std::move(extra);
  options.asEmulator = asEmulator;
  options.expectedState = std::move(expectedState);
  return options;
}

std::string LauncherManifest(const std::string& package) {
  // The package is inserted as it is, without XML escaping. The activity name is relative to it:
  // for "com.example.a" the class is com.example.a.MainActivity.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package=")" +
         package + R"(">
  <application android:label="E2E">
    <activity android:name=".MainActivity">
      <intent-filter>
        <action android:name="android.intent.action.MAIN"/>
        <category android:name="android.intent.category.LAUNCHER"/>
      </intent-filter>
    </activity>
  </application>
</manifest>
)";
}

}  // namespace velmora::e2e
