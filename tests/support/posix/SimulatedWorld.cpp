/*
 * Sets up a private world for tests: an SDK folder in scratch space, an adb server on a port of
 * its own, and simulated devices and emulators. The constructor lays out the folders and the
 * environment that the adb calls here share. AddDevice starts the server when needed, starts a
 * simulator, learns its port and waits for adb to list it. What happened on a device is then
 * worked out by reading its record file again for each question. The destructor stops emulators,
 * then devices, then the server it started.
 */
#include "SimulatedWorld.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>

#include "Socket.h"

namespace velmora::test {
namespace fs = std::filesystem;

namespace {

constexpr int kToolTimeoutMs = 30000;

// The real file behind a program found in PATH, or empty.
std::string Resolve(const std::string& program) {
  const std::string found = FindInPath(program);
  std::error_code error;
  // A path that cannot be resolved gives an empty string, not an exception.
  return found.empty() ? found : fs::canonical(found, error).string();
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream words(line);
  std::string word;
  while (words >> word) fields.push_back(word);
  return fields;
}

// The text after "kind " of every record line of that kind.
std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& kind) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    // For the kind "run", the line "run -version" gives "-version" and "run" alone gives an empty
    // text, while "running x" is left out because the space belongs to the match.
    if (line == kind) found.emplace_back();
    if (line.rfind(kind + " ", 0) == 0) found.push_back(line.substr(kind.size() + 1));
  }
  return found;
}

std::string Seconds(double seconds) {
  std::ostringstream text;
  // A stream writes 0.5 as "0.5" and 2 as "2", where std::to_string would pad both to six
  // decimals.
  text << seconds;
  return text.str();
}

// Whether `pid` is a live (not zombie) process of the simulator program.
bool IsLiveSimulator(pid_t pid) {
  std::error_code error;
  const std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  const std::string simulator = fs::canonical(VELMORA_DEVICESIM, error).string();
  // Linux adds " (deleted)" to the link when the file was removed or replaced while the program
  // ran. Comparing the program also keeps a pid that has since passed to another program from
  // counting.
  if (exe != simulator && exe != simulator + " (deleted)") return false;
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  // The state letter stands two places after the last parenthesis, as the command name may hold
  // parentheses itself.
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace

// A field that is unset or empty adds no option, which leaves that matter to the simulator. A
// package com.a with version code 3 and signer dev becomes "--installed" and "com.a:3:dev", two
// separate arguments.
std::vector<std::string> DeviceState::Arguments() const {
  std::vector<std::string> args;
  for (const PackageState& package : installed) {
    args.insert(args.end(),
                {"--installed", package.package + ":" + std::to_string(package.versionCode) + ":" + package.signer});
  }
  if (minTargetSdk) args.insert(args.end(), {"--min-target-sdk", std::to_string(*minTargetSdk)});
  if (freeSpace) args.insert(args.end(), {"--free-space", std::to_string(*freeSpace)});
  if (requireSignatures) args.push_back("--require-signatures");
  for (const auto& [package, exception] : crashOnStart) {
    args.insert(args.end(), {"--crash-on-start", package + ":" + exception});
  }
  for (const std::string& package : exitsOnStart) args.insert(args.end(), {"--exits-on-start", package});
  if (!abis.empty()) {
    std::string list;
    // Joined with commas and no spaces, so the list stays one argument.
    for (const std::string& abi : abis) list += (list.empty() ? "" : ",") + abi;
    args.insert(args.end(), {"--abis", list});
  }
  if (density) args.insert(args.end(), {"--density", std::to_string(*density)});
  if (!locale.empty()) args.insert(args.end(), {"--locale", locale});
  if (sdk) args.insert(args.end(), {"--sdk", std::to_string(*sdk)});
  return args;
}

std::vector<std::string> Device::Record() const { return ReadLines(record); }

// Replays the record from its start, so the last line about a package decides. "installed com.a 3
// dev data" has five words and gives version code 3, signer dev and data kept; a later
// "uninstalled com.a" takes the package out again. Lines with another number of words are passed
// over.
std::map<std::string, PackageState> Device::Packages() const {
  std::map<std::string, PackageState> packages;
  for (const std::string& line : Record()) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() == 5 && fields[0] == "installed") {
      packages[fields[1]] = PackageState{fields[1], std::stoll(fields[2]), fields[3], fields[4] == "data"};
    } else if (fields.size() == 2 && fields[0] == "uninstalled") {
      packages.erase(fields[1]);
    }
  }
  return packages;
}

std::vector<std::string> Device::InstallOptions() const { return After(Record(), "install-options"); }

std::vector<std::string> Device::InstallFailures() const {
  std::vector<std::string> codes;
  for (const std::string& line : Record()) {
    // Both kinds of line end in the failure code, so the last word is taken whatever stands
    // between. The space in each prefix means there is one for rfind to find.
    if (line.rfind("install-failed ", 0) == 0 || line.rfind("session-failed ", 0) == 0)
      codes.push_back(line.substr(line.rfind(' ') + 1));
  }
  return codes;
}

std::vector<std::string> Device::SplitSet(const std::string& package) const {
  // Sorted, so that tests can compare the set without caring for the order of the record; Splits
  // keeps that order.
  std::vector<std::string> held = Splits(package);
  std::sort(held.begin(), held.end());
  return held;
}

std::vector<std::string> Device::Splits(const std::string& package) const {
  // An install leaves "installed", a set's commit then "splits"; a single APK holds a base alone.
  std::vector<std::string> held;
  for (const std::string& line : Record()) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 2 || fields[1] != package) continue;
    if (fields[0] == "installed") {
      // Replaces what was held instead of adding to it. An "installed" line gives base, "splits
      // com.a base,config.de" then gives base and config.de, and another "installed" line goes
      // back to base alone.
      held = {"base"};
    } else if (fields[0] == "uninstalled") {
      held.clear();
    } else if (fields[0] == "splits" && fields.size() == 3) {
      held.clear();
      std::istringstream names(fields[2]);
      for (std::string name; std::getline(names, name, ',');) held.push_back(name);
    }
  }
  return held;
}

std::vector<std::string> Device::Events(const std::string& kind) const {
  std::vector<std::string> found;
  for (const std::string& line : Record()) {
    // Keeps whole lines, kind included, unlike After. The space stops the kind "install" from
    // matching an "installed" line.
    if (line.rfind(kind + " ", 0) == 0) found.push_back(line);
  }
  return found;
}

void WorldTest::SetUp() {
  const std::string why = SimulatedWorld::Unavailable();
  // Skipping in SetUp keeps the test body from running. It only returns from this function, so a
  // derived SetUp that calls it goes on unless it checks IsSkipped.
  if (!why.empty()) GTEST_SKIP() << why;
}

std::string SimulatedWorld::Unavailable() {
  if (!InPath("adb")) return "adb is not installed";
  return ApkToolsUnavailable();
}

SimulatedWorld::SimulatedWorld(bool withAdb) : SimulatedWorld(withAdb, "sdk") {}

SimulatedWorld::SimulatedWorld(bool withAdb, std::string sdkFolder) : sdkFolder_(std::move(sdkFolder)) {
  fs::create_directories(SdkRoot() + "platform-tools");
  fs::create_directories(SdkRoot() + "velmora");
  fs::create_directories(scratch_ + "/home");
  fs::create_directories(scratch_ + "/apks");
  // Needs the tools in PATH: a tool that is not found resolves to an empty path, which cannot be
  // linked to. Check Unavailable() before making a world.
  fs::create_symlink(Resolve("aapt"), SdkRoot() + "platform-tools/aapt");
  if (withAdb) fs::create_symlink(Resolve("adb"), SdkRoot() + "platform-tools/adb");
  // A copy, not a link: the program finds the SDK from its own real path.
  fs::copy_file(VELMORA_PROGRAM, Program());
  const std::string manager = SdkRoot() + "avd manager";
  // The script adds a line with the number of its arguments to a log beside itself, such as
  // "started 0", and EmulatorManagerStarts reads that log. Its own name holds a space, so a start
  // that splits the path does not reach it.
  WriteWholeFile(manager, "#!/bin/sh\necho \"started $#\" >> \"$(dirname \"$0\")/avd-manager.log\"\n");
  chmod(manager.c_str(), 0755);
  // The port must stay the first entry, because AdbServerPort, AddDevice and LayOutEmulator read
  // it as env_[0]. HOME leads into the scratch folder, so that adb keeps its files out of the
  // user's own.
  env_ = {{"ANDROID_ADB_SERVER_PORT", std::to_string(devicesim::UnclaimedLoopbackPort())},
          {"HOME", scratch_ + "/home"}};
}

SimulatedWorld::~SimulatedWorld() {
  StopEmulators();
  // A device that does not end within five seconds of SIGTERM is killed.
  for (auto& device : devices_) device->process.Stop(5000);
  if (serverStarted_) Run({SdkRoot() + "platform-tools/adb", "kill-server"}, env_, kToolTimeoutMs);
}

void SimulatedWorld::ExportAdbEnvironment() const {
  // Changes this process itself, so programs it starts from now on inherit the values, and they
  // stay set after the world is gone.
  for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
}

bool SimulatedWorld::StartAdbServer() {
  if (serverStarted_) return true;
  // Uses the adb found in PATH, so the server also starts in a world whose SDK folder was made
  // without adb.
  const RunResult result = Run({Resolve("adb"), "start-server"}, env_, kToolTimeoutMs);
  // A failed start is not remembered, so the next call tries again.
  serverStarted_ = result.exitCode == 0;
  return serverStarted_;
}

std::uint16_t SimulatedWorld::AdbServerPort() const { return static_cast<std::uint16_t>(std::stoi(env_[0].second)); }

bool SimulatedWorld::AdbServerListens() const { return LoopbackPortListens(AdbServerPort()); }

std::string SimulatedWorld::AdbDevices() { return Run({Resolve("adb"), "devices"}, env_, kToolTimeoutMs).out; }

// Gives null when a step fails; the local device is then destroyed, and its Background kills and
// reaps the simulator. On success the world owns the device, and the pointer stays valid while
// more are added, since the list holds pointers.
Device* SimulatedWorld::AddDevice(const DeviceOptions& options) {
  if (!StartAdbServer()) return nullptr;
  auto device = std::make_unique<Device>();
  const std::string index = std::to_string(devices_.size());
  device->record = scratch_ + "/device" + index + ".record";
  fs::create_directories(scratch_ + "/device" + index);
  std::vector<std::string> argv = {VELMORA_DEVICESIM,
                                   "--features",
                                   options.features,
                                   "--record",
                                   device->record,
                                   "--apk-dir",
                                   scratch_ + "/device" + index,
                                   "--aapt",
                                   Resolve("aapt"),
                                   "--exit-after-seconds",
                                   "300"};
  const std::vector<std::string> state = options.state.Arguments();
  argv.insert(argv.end(), state.begin(), state.end());
  argv.insert(argv.end(), options.extra.begin(), options.extra.end());
  if (options.asEmulator) {
    argv.push_back("--register-emulator");
    argv.push_back(env_[0].second);
  }
  auto process = Background::Start(argv, scratch_ + "/device" + index + ".log");
  if (!process) return nullptr;
  device->process = std::move(*process);
  const std::optional<std::string> first = device->process.ReadLine(10000);
  // The simulator's first line must be "port N"; the number starts after those five characters.
  if (!first || first->rfind("port ", 0) != 0) return nullptr;
  device->port = static_cast<std::uint16_t>(std::stoi(first->substr(5)));
  if (options.asEmulator) {
    device->serial = "emulator-" + std::to_string(device->port - 1);
  } else {
    device->serial = "127.0.0.1:" + std::to_string(device->port);
    Run({Resolve("adb"), "connect", device->serial}, env_, kToolTimeoutMs);
  }
  // The answer of connect is not looked at; what the server lists decides, and that may be any
  // state the options expect.
  if (!WaitForState(device->serial, options.expectedState)) return nullptr;
  devices_.push_back(std::move(device));
  return devices_.back().get();
}

bool SimulatedWorld::WaitForState(const std::string& serial, const std::string& state, int seconds) {
  // The tab and the line break hold the match to the whole state, so a longer word that begins the
  // same does not count.
  const std::string line = serial + "\t" + state + "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (AdbDevices().find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string SimulatedWorld::BuildApk(const std::string& name, const std::string& manifest,
                                     const std::vector<std::string>& aaptOptions) {
  // Each name gets a folder of its own, because the manifest is written beside the APK and a
  // second one would replace it.
  const std::string apk = scratch_ + "/apks/" + name + "/" + name + ".apk";
  // The qualifier is needed: inside the class, the member BuildApk hides the free functions of
  // that name.
  return test::BuildApk(apk, manifest, aaptOptions) ? apk : std::string();
}

std::string SimulatedWorld::BuildApk(const std::string& name, const TestApk& testApk) {
  const std::string apk = scratch_ + "/apks/" + name + "/" + name + ".apk";
  return test::BuildApk(apk, testApk) ? apk : std::string();
}

std::string SimulatedWorld::BuildApk(const std::string& name, const TestSplit& testSplit) {
  const std::string apk = scratch_ + "/apks/" + name + "/" + name + ".apk";
  return test::BuildApk(apk, testSplit) ? apk : std::string();
}

void SimulatedWorld::LayOutEmulator(const EmulatorSetup& setup) {
  const std::string folder = SdkRoot() + "emulator";
  fs::create_directories(folder);
  fs::create_directories(scratch_ + "/emulator-state");
  // A copy, not a link: the stand-in reads its settings from beside the path it runs as.
  fs::copy_file(VELMORA_EMULATOR, EmulatorProgram(), fs::copy_options::overwrite_existing);
  std::string settings = "# The stand-in emulator's settings (velmora-emulator -help lists them).\n";
  for (const std::string& avd : setup.avds) settings += "avd=" + avd + "\n";
  for (const std::string& line : setup.listPreamble) settings += "list-preamble=" + line + "\n";
  settings += std::string("devicesim=") + VELMORA_DEVICESIM + "\n";
  settings += "adb-server-port=" + env_[0].second + "\n";
  // EmulatorRuns, StartedEmulators and FailedEmulators read emulator.record in this folder, so the
  // path must match theirs.
  settings += "state-dir=" + scratch_ + "/emulator-state\n";
  settings += "offline-seconds=" + Seconds(setup.offlineSeconds) + "\n";
  // No boot time is written as the word "never", which differs from 0 seconds.
  settings += "boot-seconds=" + (setup.bootSeconds ? Seconds(*setup.bootSeconds) : std::string("never")) + "\n";
  if (!setup.bootPendingValue.empty()) settings += "boot-pending-value=" + setup.bootPendingValue + "\n";
  if (setup.exitStatus) settings += "exit-status=" + std::to_string(*setup.exitStatus) + "\n";
  settings += "exit-after-seconds=300\n";
  settings += "device-options=--features " + setup.features + " --aapt " + Resolve("aapt") + "\n";
  std::string more;
  for (const std::string& arg : setup.state.Arguments()) {
    // The stand-in splits its device options at spaces.
    if (arg.find(' ') != std::string::npos) ADD_FAILURE() << "no option with spaces reaches the emulator: " << arg;
    more += " " + arg;
  }
  for (const std::string& arg : setup.deviceOptions) more += " " + arg;
  // Each option was added with a space before it; substr(1) drops the first, so " --sdk 30"
  // becomes "--sdk 30".
  if (!more.empty()) settings += "device-options=" + more.substr(1) + "\n";
  WriteWholeFile(folder + "/velmora-emulator.conf", settings);
  chmod(EmulatorProgram().c_str(), 0755);
}

std::vector<std::string> SimulatedWorld::EmulatorRuns() const {
  // One entry for each run, holding its arguments as one text, empty for a run without them.
  return After(ReadLines(scratch_ + "/emulator-state/emulator.record"), "run");
}

std::vector<StartedEmulator> SimulatedWorld::StartedEmulators() const {
  std::vector<StartedEmulator> started;
  for (const std::string& facts : After(ReadLines(scratch_ + "/emulator-state/emulator.record"), "started")) {
    // NAME SERIAL PID RECORD, the record's path last so that it may hold spaces.
    const std::vector<std::string> fields = SplitFields(facts);
    if (fields.size() < 4) continue;
    StartedEmulator emulator;
    emulator.avd = fields[0];
    emulator.device.serial = fields[1];
    emulator.pid = static_cast<pid_t>(std::stol(fields[2]));
    std::size_t at = 0;
    // Steps past three spaces, one for each leading field. In "Pixel emulator-5554 812 /tmp/a b/r"
    // it stops at 6, 20 and 24, and the rest from 24 is the path "/tmp/a b/r".
    for (int i = 0; i < 3; ++i) at = facts.find(' ', at) + 1;
    emulator.device.record = facts.substr(at);
    // "emulator-" is nine characters long, so emulator-5554 gives 5554, and the device's port is
    // one above, 5555.
    emulator.device.port = static_cast<std::uint16_t>(std::stoi(emulator.device.serial.substr(9)) + 1);
    started.push_back(std::move(emulator));
  }
  return started;
}

std::vector<std::pair<std::string, int>> SimulatedWorld::FailedEmulators() const {
  std::vector<std::pair<std::string, int>> failed;
  for (const std::string& facts : After(ReadLines(scratch_ + "/emulator-state/emulator.record"), "failed")) {
    const std::vector<std::string> fields = SplitFields(facts);
    // A line counts only with exactly two words, the name and a number.
    if (fields.size() == 2) failed.emplace_back(fields[0], std::stoi(fields[1]));
  }
  return failed;
}

bool SimulatedWorld::Running(const StartedEmulator& emulator) { return IsLiveSimulator(emulator.pid); }

void SimulatedWorld::StopEmulators() {
  for (const StartedEmulator& emulator : StartedEmulators()) {
    // The pid comes from a file and may be out of date, so it is checked before each signal.
    if (!IsLiveSimulator(emulator.pid)) continue;
    kill(emulator.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Watches /proc instead of calling waitpid, which only works for children of this process.
    // After five seconds the emulator is killed.
    while (IsLiveSimulator(emulator.pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (IsLiveSimulator(emulator.pid)) kill(emulator.pid, SIGKILL);
  }
}

std::vector<std::string> SimulatedWorld::EmulatorManagerStarts() const {
  const std::string log = SdkRoot() + "avd-manager.log";
  // No log means the manager was never started, which is an empty list.
  return fs::exists(log) ? ReadLines(log) : std::vector<std::string>{};
}

// Fills in the device's ABIs, density and locale; the other options keep their defaults, the
// expected state among them.
DeviceOptions SpecOptions(std::vector<std::string> abis, int density, std::string locale, std::string features) {
  DeviceOptions options;
  options.features = std::move(features);
  options.state.abis = std::move(abis);
  options.state.density = density;
  options.state.locale = std::move(locale);
  return options;
}

// Leaves `state` at its defaults; a test that needs installed packages or limits sets them on the
// result before AddDevice.
DeviceOptions Options(std::string features, std::vector<std::string> extra, bool asEmulator,
                      std::string expectedState) {
  DeviceOptions options;
  options.features = std::move(features);
  options.extra = std::move(extra);
  options.asEmulator = asEmulator;
  options.expectedState = std::move(expectedState);
  return options;
}

}  // namespace velmora::test
