/*
 * Chooses and runs the device's end of a stream from the service name adb opens. OpenService
 * splits the name into words; shell commands go to ShellService, while exec and abb_exec pass
 * through CommandService, which picks StreamedApkService if APK bytes will follow and ExecService
 * if not. Shell and exec services do all their work in Start and close the stream there. A
 * streamed APK instead gathers bytes over many OnData calls and answers once the announced size
 * has arrived.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"
#include "Message.h"
#include "Service.h"
#include "ShellWords.h"
#include "SyncService.h"

namespace velmora::devicesim {

namespace {

enum ShellPacket : char { kStdout = 1, kStderr = 2, kExit = 3 };

// One byte of id, the length in four little-endian bytes, then the data: exit code 1 travels as 03
// 01 00 00 00 01.
std::string ShellV2Packet(char id, std::string_view data) {
  std::string packet(1, id);
  AppendLe32(packet, static_cast<std::uint32_t>(data.size()));
  packet.append(data);
  return packet;
}

CommandResult RunOrRefuseInteractive(Device& device, std::vector<std::string> argv) {
  if (argv.empty()) {
    return {"", "interactive shells are not simulated\n", 1};
  }
  return device.Run(std::move(argv));
}

// `shell:` and `shell,v2,...:`: the command runs as soon as the stream opens; standard input is
// not read. Without v2 both output streams arrive mixed and the exit code is lost.
class ShellService : public Service {
 public:
  ShellService(Device& device, std::string command, bool v2) : device_(device), command_(std::move(command)), v2_(v2) {}

  void Start(StreamOutput& output) override {
    CommandResult result = RunOrRefuseInteractive(device_, SplitShellWords(command_));
    if (v2_) {
      if (!result.out.empty()) {
        output.Write(ShellV2Packet(kStdout, result.out));
      }
      if (!result.err.empty()) {
        output.Write(ShellV2Packet(kStderr, result.err));
      }
      // Sent last and even when there was no output, since it carries the status. One byte holds
      // it, so 256 would arrive as 0.
      output.Write(ShellV2Packet(kExit, std::string(1, static_cast<char>(result.exitCode & 0xFF))));
    } else {
      output.Write(result.out + result.err);
    }
    output.Close();
  }

  void OnData(std::string_view, StreamOutput&) override {}

 private:
  Device& device_;
  std::string command_;
  bool v2_;
};

// `exec:` and `abb_exec:`: raw streams, no packets.
class ExecService : public Service {
 public:
  ExecService(Device& device, std::vector<std::string> argv) : device_(device), argv_(std::move(argv)) {}

  void Start(StreamOutput& output) override {
    CommandResult result = RunOrRefuseInteractive(device_, argv_);
    output.Write(result.out + result.err);
    output.Close();
  }

  void OnData(std::string_view, StreamOutput&) override {}

 private:
  Device& device_;
  std::vector<std::string> argv_;
};

// `cmd package install -S SIZE` and `cmd package install-write -S SIZE SESSION NAME -`: exactly
// SIZE bytes of APK follow, with no end marker; the APK is installed, or staged in the session.
class StreamedApkService : public Service {
 public:
  StreamedApkService(Device& device, std::uint64_t size, std::optional<InstallRequest> install,
                     std::optional<SessionWrite> write)
      : device_(device), install_(std::move(install)), write_(std::move(write)), remaining_(size) {}

  void Start(StreamOutput& output) override {
    // Before boot this test is skipped: the bytes are taken first and Finish gives the not-booted
    // answer.
    if (write_ && device_.Booted() && !device_.HasSession(write_->session)) {
      // The package manager refuses before it reads a byte.
      Answer(NoAccessToSession(write_->session), output);
      return;
    }
    apk_ = device_.BeginInstall();
    if (!apk_) {
      Answer(Refusal(), output);
    } else if (remaining_ == 0) {
      // With a size of 0 no data need ever arrive, so OnData cannot be relied on to finish.
      Finish(output);
    }
  }

  void OnData(std::string_view bytes, StreamOutput& output) override {
    // adb may still be sending after an early refusal; those bytes are dropped.
    if (!apk_ || answered_) {
      return;
    }
    // Bytes beyond the announced size are ignored: with 10 remaining and 16 arriving, 10 are fed.
    // Comparing as 64-bit values keeps a large remainder from being cut where size_t is narrower.
    std::string_view part =
        bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size())));
    remaining_ -= part.size();
    if (!apk_->Feed(part)) {
      Answer(Refusal(), output);
    } else if (remaining_ == 0) {
      Finish(output);
    }
  }

 private:
  // What the package manager says when the APK cannot be kept.
  CommandResult Refusal() const {
    if (write_) {
      return {"", "Error: failed to write; No space left on device\n", 1};
    }
    return {"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", "", 1};
  }

  void Finish(StreamOutput& output) {
    if (!device_.Booted()) {
      Answer(NotBootedAnswer("package"), output);
      return;
    }
    // Session writes are not stalled. Setting answered_ without writing or closing leaves the
    // stream open and makes OnData ignore what follows.
    if (install_ && device_.Config().stallInstalls) {
      // adb now waits for an answer that never comes, until the test breaks the link.
      answered_ = true;
      device_.Record("stall " + std::to_string(apk_->Size()));
      return;
    }
    if (write_) {
      Answer(device_.WriteSession(*write_, *apk_), output);
      return;
    }
    // install_ is set here because CommandService fills exactly one of install_ and write_, and
    // writes have returned above.
    Answer({device_.FinishInstall(*apk_, *install_) + "\n", "", 0}, output);
  }

  void Answer(const CommandResult& result, StreamOutput& output) {
    answered_ = true;
    output.Write(result.out + result.err);
    output.Close();
  }

  Device& device_;
  const std::optional<InstallRequest> install_;
  const std::optional<SessionWrite> write_;
  std::uint64_t remaining_;
  std::unique_ptr<IncomingApk> apk_;
  bool answered_ = false;
};

std::unique_ptr<Service> CommandService(Device& device, std::vector<std::string> argv) {
  std::optional<InstallRequest> install = ReadInstallCommand(argv);
  if (install && install->streamSize) {
    // Read out beforehand because `install` is moved from in the same call.
    const std::uint64_t size = *install->streamSize;
    return std::make_unique<StreamedApkService>(device, size, std::move(install), std::nullopt);
  }
  std::optional<SessionWrite> write = ReadSessionWrite(argv);
  // A write that names a file has no bytes to wait for and runs as an ordinary command.
  if (write && write->streamSize && write->path.empty()) {
    const std::uint64_t size = *write->streamSize;
    return std::make_unique<StreamedApkService>(device, size, std::nullopt, std::move(write));
  }
  return std::make_unique<ExecService>(device, std::move(argv));
}

// Empty parts are kept, so an empty argument survives: a, NUL, NUL, b gives "a", "" and "b".
std::vector<std::string> SplitAtNul(std::string_view text) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t nul = text.find('\0');
    parts.emplace_back(text.substr(0, nul));
    if (nul == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(nul + 1);
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::unique_ptr<Service> OpenService(std::string_view name, Device& device) {
  if (name == "sync:") {
    return std::make_unique<SyncService>(device);
  }
  if (StartsWith(name, "shell:") || StartsWith(name, "shell,")) {
    std::size_t colon = name.find(':');
    // "shell," with no colon has no command part, so the stream is refused.
    if (colon == std::string_view::npos) {
      return nullptr;
    }
    bool v2 = false;
    std::string_view options = name.substr(0, colon);
    for (std::size_t start = 0; start <= options.size();) {
      std::size_t comma = options.find(',', start);
      std::string_view option =
          options.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      // Whole words are compared: "shell,v2,raw:ls" selects packets, "shell,v20:ls" does not.
      v2 = v2 || option == "v2";
      if (comma == std::string_view::npos) {
        break;
      }
      start = comma + 1;
    }
    // This bypasses CommandService, so an install with -S under shell: gets none of the bytes adb
    // sends.
    return std::make_unique<ShellService>(device, std::string(name.substr(colon + 1)), v2);
  }
  if (StartsWith(name, "exec:")) {
    return CommandService(device, SplitShellWords(name.substr(5)));
  }
  if (StartsWith(name, "abb_exec:")) {
    // abb speaks to system services directly; `cmd SERVICE ...` is the shell's way to the same.
    std::vector<std::string> argv = SplitAtNul(name.substr(9));
    // The parts "package", "install", "-S", "100" become `cmd package install -S 100`, so both
    // routes share CommandService.
    argv.insert(argv.begin(), "cmd");
    return CommandService(device, std::move(argv));
  }
  return nullptr;
}

}  // namespace velmora::devicesim
