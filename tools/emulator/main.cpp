// velmora-emulator: a stand-in for the Android SDK's `emulator` program, for tests and the demo.
// Copied into a scratch SDK as <sdk>/emulator/emulator, it answers `-list-avds` with the virtual
// devices it is told of and, for `-avd NAME` (or `@NAME`), replaces itself with a simulated device
// (velmora-devicesim) registered with the adb server as an emulator, which boots as told and runs
// until it is ended (SIGTERM, SIGINT) or its safety time passes. Ending this program's process
// ends its device, since they are one process.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Socket.h"
#include "StandInConfig.h"

namespace velmora::emulator {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigFile = "velmora-emulator.conf";
constexpr const char* kRunRecord = "emulator.record";

constexpr const char* kUsage = R"(usage: emulator [--SETTING=VALUE...] -list-avds | -avd NAME | @NAME [emulator options]
A stand-in for the SDK's emulator. Settings come from velmora-emulator.conf beside the program
(one SETTING=VALUE a line; # starts a comment), then from --SETTING=VALUE arguments:
  avd=NAME                 a virtual device; repeatable; -list-avds prints them in this order
  list-preamble=LINE       printed verbatim before the names (e.g. "INFO    | ..."); repeatable
  devicesim=PATH           the simulated device program (else $VELMORA_DEVICESIM)
  adb-server-port=N        the adb server to register with (else $ANDROID_ADB_SERVER_PORT);
                           required: the stand-in never assumes the machine's default server
  state-dir=DIR            where records go (default: the program's folder)
  offline-seconds=S        the device is listed offline this long (default 1)
  boot-seconds=S|never     sys.boot_completed becomes 1 after S seconds (default 3)
  boot-pending-value=V     what getprop sys.boot_completed prints before that (default nothing)
  exit-status=N            -avd fails at once with status N, as without hardware acceleration
  device-port=N            the device's port (default: a free one; 5555-5585 refused)
  exit-after-seconds=N     the device ends by itself after N seconds (default 300)
  device-options=ARGS      more velmora-devicesim options, split at spaces; repeatable
The device calls itself sdk_gphone64_x86_64, announces the features cmd,shell_v2 (device-options=
--features LIST changes them), keeps received APKs in DIR/NAME-apks and its record in DIR/NAME.record.

Records, appended to DIR/emulator.record (fields separated by single spaces):
  run ARG...                          every start, with its arguments
  started NAME SERIAL PID RECORD      -avd NAME became the device SERIAL (emulator-N), process PID,
                                      with its device record at RECORD (DIR/NAME.record)
  failed NAME STATUS                  -avd NAME ended at once with STATUS
)";

// The line and its break go out in one write under O_APPEND, at the end of the file as it then
// stands, so runs that share a record do not overwrite each other. Recording is best effort: when
// the file cannot be opened the line is dropped and the program goes on.
void AppendLine(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// A name with a slash is taken as typed, so a symlinked program yields the link's folder:
// "emulator/emulator" started in /sdk gives "/sdk/emulator". A bare name was found through PATH
// and says nothing of the place, so the link in /proc/self/exe is read instead.
std::string ProgramFolder(const char* argv0) {
  std::error_code error;
  fs::path program =
      std::string(argv0).find('/') != std::string::npos ? fs::path(argv0) : fs::read_symlink("/proc/self/exe", error);
  return fs::absolute(program, error).parent_path().string();
}

// Main uses this for the @NAME form alone; a name after -avd is checked just against the
// configured list in Launch. An argument such as "@a/b" is therefore passed over, not reported as
// an unknown device.
bool IsAvdName(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  for (char c : name) {
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) {
      return false;
    }
  }
  return true;
}

int ListAvds(const StandInConfig& config) {
  for (const std::string& line : config.listPreamble) {
    std::printf("%s\n", line.c_str());
  }
  for (const std::string& name : config.avds) {
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

// Returns 1 so that callers can pass the result straight on as the exit status.
int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// On success this does not return: execv turns the process into the device. The checks run from
// name to exit-status to device program to ports, and the ones after the name check leave a
// "failed" line before they return.
int Launch(const StandInConfig& config, const std::string& name, const std::string& runRecord) {
  bool known = false;
  for (const std::string& avd : config.avds) {
    known = known || avd == name;
  }
  // An unknown name leaves no "failed" line, just the "run" line Main wrote earlier.
  if (!known) {
    return Fail("ERROR   | Unknown AVD name [" + name + "], use -list-avds to see valid list.");
  }
  // Presence counts, not the value, so exit-status=0 also ends here, with status 0. Coming before
  // the program and port checks, it works with neither of them configured.
  if (config.exitStatus) {
    std::fprintf(stderr,
                 "ERROR   | x86_64 emulation currently requires hardware acceleration!\n"
                 "CPU acceleration status: KVM requires a CPU that supports vmx or svm\n");
    AppendLine(runRecord, "failed " + name + " " + std::to_string(*config.exitStatus));
    return *config.exitStatus;
  }
  const char* fromEnvironment = std::getenv("VELMORA_DEVICESIM");
  const std::string devicesim = !config.devicesim.empty() ? config.devicesim : fromEnvironment ? fromEnvironment : "";
  std::optional<unsigned> adbPort = config.adbServerPort;
  // The setting wins over the environment, even when it is 0. Text that does not start with a
  // number parses as 0, and both cases are refused below.
  if (const char* text = std::getenv("ANDROID_ADB_SERVER_PORT"); !adbPort && text && *text) {
    adbPort = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  }
  // Checked ahead of execv so that a missing program is reported before any "started" line is
  // written. Neither access nor execv searches PATH, so a bare file name means one in the working
  // directory.
  if (devicesim.empty() || ::access(devicesim.c_str(), X_OK) != 0) {
    AppendLine(runRecord, "failed " + name + " 1");
    return Fail("velmora-emulator: no device program: set devicesim= or VELMORA_DEVICESIM");
  }
  if (!adbPort || *adbPort == 0) {
    AppendLine(runRecord, "failed " + name + " 1");
    return Fail("velmora-emulator: no adb server port: set adb-server-port= or ANDROID_ADB_SERVER_PORT");
  }
  // value_or takes a ready value, so the search for a port runs even when device-port is given. A
  // 0 from either source is refused next.
  const unsigned port = config.devicePort.value_or(devicesim::UnclaimedLoopbackPort());
  if (port == 0) {
    AppendLine(runRecord, "failed " + name + " 1");
    return Fail("velmora-emulator: no free loopback port for the device");
  }
  // Taken back from the record's path so that the device's files land beside it:
  // "/sdk/emulator/emulator.record" and the name Pixel give "/sdk/emulator/Pixel.record".
  const std::string stateDir = fs::path(runRecord).parent_path().string();
  const std::string record = stateDir + "/" + name + ".record";
  // The first element becomes the device's argv[0]; the options follow it.
  std::vector<std::string> args = {devicesim,
                                   "--register-emulator",
                                   std::to_string(*adbPort),
                                   "--port",
                                   std::to_string(port),
                                   "--record",
                                   record,
                                   "--apk-dir",
                                   stateDir + "/" + name + "-apks",
                                   "--exit-after-seconds",
                                   std::to_string(config.exitAfterSeconds),
                                   "--product-name",
                                   "sdk_gphone64_x86_64",
                                   "--model",
                                   "sdk_gphone64_x86_64",
                                   "--device",
                                   "emu64x",
                                   "--features",
                                   "cmd,shell_v2",
                                   "--offline-seconds",
                                   config.offlineSeconds};
  // "never" turns into a flag without a value; any other text is handed on as it stands, without a
  // check that it is a number.
  if (config.bootSeconds == "never") {
    args.push_back("--never-boot");
  } else {
    args.insert(args.end(), {"--boot-seconds", config.bootSeconds});
  }
  // Set but empty differs from unset: "boot-pending-value=" passes an empty argument, while
  // leaving the setting out passes no option.
  if (config.bootPendingValue) {
    args.insert(args.end(), {"--boot-pending-value", *config.bootPendingValue});
  }
  // These come last, after the built-in --features, so that a repeated option follows the default
  // it is meant to change.
  args.insert(args.end(), config.deviceOptions.begin(), config.deviceOptions.end());

  // adb names an emulator after its console port, one below its adb port, so port 5557 is recorded
  // as emulator-5556. The line must be written before execv, since nothing here runs after a
  // successful one, and the process ID stays right because exec keeps it.
  AppendLine(runRecord, "started " + name + " emulator-" + std::to_string(port - 1) + " " + std::to_string(::getpid()) +
                            " " + record);
  // exec discards this program's memory, and any text still buffered for stdout with it.
  std::fflush(stdout);
  // The pointers refer into the strings of args, so args must not change from here until execv.
  // The list has to end with a null pointer.
  std::vector<char*> pointers;
  for (std::string& arg : args) {
    pointers.push_back(arg.data());
  }
  pointers.push_back(nullptr);
  ::execv(devicesim.c_str(), pointers.data());
  // Reached only when execv failed; the record then holds a "started" line followed by "failed
  // NAME 127". perror comes first, while errno is still that of execv.
  std::perror("velmora-emulator: exec");
  AppendLine(runRecord, "failed " + name + " 127");
  return 127;
}

// Settings from the file and from all arguments are applied before any action is chosen, so "-avd
// Pixel --avd=Pixel" works in either order. The run is recorded only after that, because state-dir
// decides where the record goes; a bad setting thus ends the program without a "run" line.
int Main(int argc, char** argv) {
  StandInConfig config;
  std::string error;
  const std::string folder = ProgramFolder(argv[0]);
  if (!ApplyFile(config, folder + "/" + kConfigFile, error)) {
    return Fail("velmora-emulator: " + error);
  }
  std::vector<std::string> emulatorArgs;
  std::string given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    given += (given.empty() ? "" : " ") + arg;
    // "--avd=Pixel" is a setting, while "--help" and "-avd" have no '=' or just one dash and are
    // kept for the scan below.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      if (!ApplySetting(config, arg.substr(2), error)) {
        std::fprintf(stderr, "velmora-emulator: %s\n%s", error.c_str(), kUsage);
        return 2;
      }
    } else {
      emulatorArgs.push_back(arg);
    }
  }
  const std::string stateDir = config.stateDir.empty() ? folder : config.stateDir;
  const std::string runRecord = stateDir + "/" + kRunRecord;
  AppendLine(runRecord, given.empty() ? "run" : "run " + given);

  // The first argument that names an action decides, and others are skipped silently: "-no-window
  // -avd Pixel" launches Pixel. An "-avd" at the very end has no name to take and falls through to
  // the error.
  for (std::size_t i = 0; i < emulatorArgs.size(); ++i) {
    const std::string& arg = emulatorArgs[i];
    if (arg == "-list-avds") {
      return ListAvds(config);
    }
    if (arg == "-help" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-avd" && i + 1 < emulatorArgs.size()) {
      return Launch(config, emulatorArgs[i + 1], runRecord);
    }
    if (arg.size() > 1 && arg[0] == '@' && IsAvdName(arg.substr(1))) {
      return Launch(config, arg.substr(1), runRecord);
    }
  }
  return Fail("ERROR   | No AVD specified. Use '@foo' or '-avd foo' to launch a virtual device named 'foo'");
}

}  // namespace
}  // namespace velmora::emulator

int main(int argc, char** argv) { return velmora::emulator::Main(argc, argv); }
