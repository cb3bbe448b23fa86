#include "workflow/Sequence.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "workflow/DeviceList.h"
#include "workflow/Failures.h"
#include "workflow/Install.h"
#include "workflow/LaunchComponent.h"
#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

// A regular file, following symbolic links; a folder does not count.
bool FileExists(const std::string& utf8Path) {
  if (utf8Path.empty()) return false;
  const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Some line of the answer, trimmed and lowered, satisfies `test`.
template <typename Test>
bool AnyLine(std::string_view answer, Test test) {
  for (std::string_view line : SplitLines(answer)) {
    if (test(LowerAscii(Trim(line)))) return true;
  }
  return false;
}

// `am start` exits 0 even when it refuses, so only its text tells: "Error: ...", "Error type 3",
// an exception's "Name: message" (a class name cannot hold a colon), adb's own "adb: ..." when
// the device was not reached, or cmd's own "cmd: ..." when the device has no activity service to
// ask yet (it is still starting). `am start` always prints "Starting: ...", so an empty answer
// means nothing reached the device either.
bool LaunchRefused(std::string_view answer) {
  if (Trim(answer).empty()) return true;
  return AnyLine(answer, [](const std::string& line) {
    return line.starts_with("error") || line.starts_with("exception") || line.starts_with("adb:") ||
           line.starts_with("cmd:") || line.find("exception:") != std::string::npos;
  });
}

void Fail(Host& host, const std::string& logLine, const std::string& message, const std::string& explanation = {}) {
  host.AppendLog(logLine);
  host.ShowError(message, explanation);
}

std::optional<LaunchComponent> GetLaunchComponent(process::Runner& runner, const sdk::SdkTools& tools,
                                                  const std::string& apkPath) {
  return ReadLaunchComponent(
      runner.RunCaptured(tools.ManifestListingCommand(apkPath), sdk::kToolTimeoutMs, process::ReadMode::ToEnd));
}

}  // namespace

void InstallAndLaunch(const std::string& apkPath, const sdk::SdkTools& tools, process::Runner& runner, Host& host,
                      const EmulatorWait& emulatorWait) {
  if (!FileExists(apkPath)) {
    host.ShowError(Quoted(apkPath) + " not found.", {});
    host.EndApplication();
    return;
  }
  const std::string aaptPath = tools.AaptPath();
  if (!FileExists(aaptPath)) {
    host.ShowError(Quoted(aaptPath) + " not found.", {});
    host.EndApplication();
    return;
  }

  host.AppendLog("> Analysing APK file...");
  const std::optional<LaunchComponent> component = GetLaunchComponent(runner, tools, apkPath);
  if (!component) {
    Fail(host, "  Error: APK file is not supported.", "APK file is not supported.");
    return;
  }

  host.AppendLog("> Loading list of attached devices...");
  std::string answer = runner.RunCaptured(tools.DeviceListingCommand(), sdk::kToolTimeoutMs,
                                          process::ReadMode::UntilAnswer, &DeviceListComplete);
  host.AppendLog(answer);
  const DeviceList devices = ReadDeviceList(answer);
  std::string serial;
  switch (devices.outcome) {
    case DeviceListOutcome::NoHeader: Fail(host, "  Error: Launching adb failed.", "Failed to launch adb."); return;
    case DeviceListOutcome::NoDevice: {
      const EmulatorStart emulator = StartEmulator(tools, runner, host, emulatorWait);
      if (emulator.outcome == EmulatorOutcome::Ready) {
        serial = emulator.serial;
        break;
      }
      if (emulator.outcome == EmulatorOutcome::Stopped) return;
      Fail(host, "  Error: No device is attached.", "First you must start an emulator.");
      runner.StartProgram(tools.EmulatorManagerCommand(), false, process::kShowNormal);
      return;
    }
    case DeviceListOutcome::SeveralDevices: {
      const std::optional<std::size_t> chosen = host.ChooseDevice(ShownLines(devices.entries));
      if (!chosen || *chosen >= devices.entries.size()) {
        Fail(host, "  Error: You must choose a device.", "You must choose an emulator.");
        return;
      }
      serial = devices.entries[*chosen].serial;
      break;
    }
    // adb's one device needs no serial.
    case DeviceListOutcome::OneDevice: break;
  }

  if (!InstallApk({tools, runner, host, serial, apkPath, component->package})) return;

  host.AppendLog("> Launching application...");
  answer = runner.RunCaptured(tools.LaunchCommand(serial, component->package, component->activity), sdk::kToolTimeoutMs,
                              process::ReadMode::ToEnd);
  host.AppendLog(answer);
  if (LaunchRefused(answer)) {
    Fail(host, "  Error: Launching application failed.", "Failed to launch application.",
         ReadLaunchFailure(answer).explanation);
    return;
  }
  host.ArmClose();
}

}  // namespace velmora::workflow
