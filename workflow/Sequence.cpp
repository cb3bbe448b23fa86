#include "workflow/Sequence.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "workflow/DeviceList.h"
#include "workflow/Failures.h"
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

// adb reports an install as "Success" alone on its line; the word elsewhere (a file named
// success.apk in a failure message) proves nothing.
bool Installed(std::string_view answer) {
  return AnyLine(answer, [](const std::string& line) { return line.starts_with("success"); });
}

// `am start` exits 0 even when it refuses, so only its text tells: "Error: ...", "Error type 3",
// an exception's "Name: message" (a class name cannot hold a colon), or adb's own "adb: ..." when
// the device was not reached. `am start` always prints "Starting: ...", so an empty answer means
// nothing reached the device either.
bool LaunchRefused(std::string_view answer) {
  if (Trim(answer).empty()) return true;
  return AnyLine(answer, [](const std::string& line) {
    return line.starts_with("error") || line.starts_with("exception") || line.starts_with("adb:") ||
           line.find("exception:") != std::string::npos;
  });
}

void Fail(Host& host, const std::string& logLine, const std::string& message, const std::string& explanation = {}) {
  host.AppendLog(logLine);
  host.ShowError(message, explanation);
}

// One install of the APK on the chosen device, and what it needs to explain and mend a failure.
struct Installation {
  const sdk::SdkTools& tools;
  process::Runner& runner;
  Host& host;
  const std::string& serial;
  const std::string& apkPath;
  std::string package;

  // Runs `command` to its end and logs its answer; true when it reports success.
  bool Run(const base::Command& command, std::string& answer) {
    answer = runner.RunCaptured(command, sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
    host.AppendLog(answer);
    return Installed(answer);
  }
  bool InstallWith(const std::vector<std::string>& options, std::string& answer) {
    return Run(tools.InstallCommand(serial, apkPath, options), answer);
  }
  void Fail(const std::string& explanation) {
    workflow::Fail(host, "  Error: Installation failed.", "Failed to install APK.", explanation);
  }
};

// What is done again once the user agreed (or at once, for a test-only APK); at most once. On
// failure `why` explains it.
bool ApplyRemedy(Installation& installation, Remedy remedy, std::string& why) {
  Host& host = installation.host;
  std::string answer;
  switch (remedy) {
    case Remedy::UninstallFirst:
      host.AppendLog("> Uninstalling " + installation.package + "...");
      if (!installation.Run(installation.tools.UninstallCommand(installation.serial, installation.package), answer)) {
        why = "The app could not be uninstalled from the device.";
        return false;
      }
      host.AppendLog("> Installing APK file...");
      if (installation.InstallWith({}, answer)) return true;
      break;
    case Remedy::AllowDowngrade:
      host.AppendLog("> Installing APK file again, allowing a downgrade...");
      if (installation.InstallWith({"-d"}, answer)) return true;
      break;
    case Remedy::AllowTestOnly:
      host.AppendLog("> Installing APK file again, allowing a test-only APK...");
      if (installation.InstallWith({"-t"}, answer)) return true;
      break;
    case Remedy::AllowOldTarget:
      host.AppendLog("> Installing APK file again, allowing an old target Android version...");
      if (installation.InstallWith({"--bypass-low-target-sdk-block"}, answer)) return true;
      break;
    case Remedy::None:
      break;
  }
  why = ReadInstallFailure(answer).explanation;
  return false;
}

// Installs the APK; a failure that has a remedy is offered it once (asked first where the user
// must agree). Returns true when the package is installed; otherwise the user has been told.
bool Install(Installation installation) {
  Host& host = installation.host;
  host.AppendLog("> Installing APK file...");
  std::string answer;
  if (installation.InstallWith({}, answer)) return true;

  const Failure failure = ReadInstallFailure(answer);
  if (failure.remedy == Remedy::None || installation.package.empty()) {
    installation.Fail(failure.explanation);
    return false;
  }
  if (failure.remedy != Remedy::AllowTestOnly) {
    // Only the uninstall loses anything (the app's data): only there is No the default.
    const bool yesIsDefault = failure.remedy != Remedy::UninstallFirst;
    if (!host.AskYesNo("Failed to install APK.", failure.explanation + " " + failure.question, yesIsDefault)) {
      host.AppendLog("  Error: Installation failed.");
      return false;
    }
  }
  std::string why;
  if (ApplyRemedy(installation, failure.remedy, why)) return true;
  installation.Fail(why);
  return false;
}

}  // namespace

void InstallAndLaunch(const std::string& apkPath, const sdk::SdkTools& tools, process::Runner& runner, Host& host) {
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
  const std::string launchComponent = GetLaunchComponent(runner, tools, apkPath);
  if (launchComponent.empty()) {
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
    case DeviceListOutcome::NoHeader:
      Fail(host, "  Error: Launching adb failed.", "Failed to launch adb.");
      return;
    case DeviceListOutcome::NoDevice:
      Fail(host, "  Error: No device is attached.", "First you must start an emulator.");
      runner.StartProgram(tools.EmulatorManagerCommand(), false, process::kShowNormal);
      return;
    case DeviceListOutcome::SeveralDevices: {
      std::string chosen;
      if (!host.ChooseDevice(devices.entries, chosen)) {
        Fail(host, "  Error: You must choose a device.", "You must choose an emulator.");
        return;
      }
      serial = SerialOfEntry(chosen);
      break;
    }
    case DeviceListOutcome::OneDevice:
      break;
  }

  const std::string package = launchComponent.substr(0, launchComponent.find('/'));
  if (!Install({tools, runner, host, serial, apkPath, package})) return;

  host.AppendLog("> Launching application...");
  answer = runner.RunCaptured(tools.LaunchCommand(serial, launchComponent), sdk::kToolTimeoutMs,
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
