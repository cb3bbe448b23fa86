#include "workflow/Install.h"

#include <optional>
#include <string_view>
#include <vector>

#include "workflow/Evidence.h"
#include "workflow/Failures.h"

namespace velmora::workflow {
namespace {

// The install in hand, with what it needs to explain and mend a failure.
struct Installation {
  const sdk::SdkTools& tools;
  process::Runner& runner;
  Host& host;
  const std::string& serial;
  const std::string& apkPath;
  const std::string& package;

  // Runs `command` to its end and logs its answer; true when it reports success. The runner does
  // not pass adb's exit status on yet.
  bool Run(const base::Command& command, std::string& answer) {
    answer = runner.RunCaptured(command, sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
    host.AppendLog(answer);
    return InstallSucceeded(answer, std::nullopt);
  }
  bool InstallWith(const std::vector<std::string>& options, std::string& answer) {
    return Run(tools.InstallCommand(serial, apkPath, options), answer);
  }
  void Fail(const std::string& explanation) {
    host.AppendLog("  Error: Installation failed.");
    host.ShowError("Failed to install APK.", explanation);
  }
};

// The row's remedy, once the user agreed where it asks; at most once. On failure `why` explains
// it.
bool ApplyRemedy(Installation& installation, const FailureRow& row, std::string& why) {
  std::string answer;
  if (row.remedy == Remedy::UninstallFirst) {
    installation.host.AppendLog("> Uninstalling " + installation.package + "...");
    if (!installation.Run(installation.tools.UninstallCommand(installation.serial, installation.package), answer)) {
      why = "The app could not be uninstalled from the device.";
      return false;
    }
  }
  installation.host.AppendLog(std::string(row.retryLog));
  std::vector<std::string> options;
  for (std::string_view option : row.options) {
    if (!option.empty()) options.emplace_back(option);
  }
  if (installation.InstallWith(options, answer)) return true;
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
  const FailureRow& row = *failure.row;
  if (row.remedy == Remedy::None || installation.package.empty()) {
    installation.Fail(failure.explanation);
    return false;
  }
  if (row.ask && !host.AskYesNo("Failed to install APK.", failure.explanation + " " + std::string(row.question),
                                row.byDefault == Answer::Yes)) {
    host.AppendLog("  Error: Installation failed.");
    return false;
  }
  std::string why;
  if (ApplyRemedy(installation, row, why)) return true;
  installation.Fail(why);
  return false;
}

}  // namespace velmora::workflow
