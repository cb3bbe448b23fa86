#include "workflow/Install.h"

#include <string_view>
#include <vector>

#include "workflow/Failures.h"
#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

// adb reports an install as "Success" alone on its line; the word elsewhere (a file named
// success.apk in a failure message) proves nothing.
bool Installed(std::string_view answer) {
  for (std::string_view line : SplitLines(answer)) {
    if (LowerAscii(Trim(line)).starts_with("success")) return true;
  }
  return false;
}

// The install in hand, with what it needs to explain and mend a failure.
struct Installation {
  const sdk::SdkTools& tools;
  process::Runner& runner;
  Host& host;
  const std::string& serial;
  const std::string& apkPath;
  const std::string& package;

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
    host.AppendLog("  Error: Installation failed.");
    host.ShowError("Failed to install APK.", explanation);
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
    case Remedy::None: break;
  }
  why = ReadInstallFailure(answer).explanation;
  return false;
}

}  // namespace

bool InstallApk(const InstallRequest& request) {
  Installation installation{request.tools,  request.runner,  request.host,
                            request.serial, request.apkPath, request.package};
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

}  // namespace velmora::workflow
