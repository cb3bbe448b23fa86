#include "workflow/Install.h"

#include <string_view>
#include <vector>

#include "workflow/Evidence.h"
#include "workflow/Failures.h"
#include "workflow/Step.h"
#include "workflow/ToolCall.h"

namespace velmora::workflow {
namespace {

// The install in hand, with what it needs to explain and mend a failure.
struct Installation {
  const sdk::SdkTools& tools;
  process::Runner& runner;
  Host& host;
  const std::string& serial;
  const std::vector<std::string>& apkPaths;
  const std::string& package;
  const std::string& firstLine;  // the first try's

  // Runs `command` to its end as the step `line` and logs its answer; true when it proves
  // success. A window closed meanwhile leaves the answer unlogged: the caller stops.
  bool Run(const std::string& line, const base::Command& tool, process::Captured& call) {
    call = RunStep(host, runner, line, tool, process::ReadMode::ToEnd);
    if (host.Closed()) return false;
    host.AppendLog(call.output);
    return InstallSucceeded(call.output, call.exitStatus);
  }
  bool InstallWith(const std::string& line, const std::vector<std::string>& options, process::Captured& call) {
    install = tools.InstallCommand(serial, apkPaths, options);
    return Run(line, install, call);
  }
  // Why the install `call` failed: how adb ended when it gave no answer, else what its answer says.
  Failure Why(const process::Captured& call) const {
    if (std::string unanswered = UnansweredCall(call, install, sdk::kToolTimeoutMs); !unanswered.empty()) {
      return {std::move(unanswered), nullptr};
    }
    Failure failure = ReadInstallFailure(call.output);
    if (failure.row->match == Match::Unrecognised) {
      if (std::string exit = FailedExit(call, install); !exit.empty()) failure.explanation = std::move(exit);
    }
    return failure;
  }

  base::Command install{};  // the latest install command
  void Fail(const std::string& explanation) {
    host.AppendLog("  Error: Installation failed.");
    host.ShowError("Failed to install APK.", explanation);
  }
};

// The retry's line, which the table words for one APK: for a base and its splits it names them as
// the first try's line does.
std::string RetryLine(const std::string& firstLine, std::string_view retryLog) {
  constexpr std::string_view kOne = "> Installing APK file";
  constexpr std::string_view kEllipsis = "...";
  if (!retryLog.starts_with(kOne) || !firstLine.ends_with(kEllipsis)) return std::string(retryLog);
  return firstLine.substr(0, firstLine.size() - kEllipsis.size()) + std::string(retryLog.substr(kOne.size()));
}

// The row's remedy, once the user agreed where it asks; at most once. On failure `why` explains
// it.
bool ApplyRemedy(Installation& installation, const FailureRow& row, std::string& why) {
  process::Captured call;
  if (row.remedy == Remedy::UninstallFirst) {
    if (!installation.Run("> Uninstalling " + installation.package + "...",
                          installation.tools.UninstallCommand(installation.serial, installation.package), call)) {
      why = "The app could not be uninstalled from the device.";
      return false;
    }
  }
  std::vector<std::string> options;
  for (std::string_view option : row.options) {
    if (!option.empty()) options.emplace_back(option);
  }
  if (installation.InstallWith(RetryLine(installation.firstLine, row.retryLog), options, call)) return true;
  why = installation.Why(call).explanation;
  return false;
}

}  // namespace

bool InstallApk(const InstallRequest& request) {
  Installation installation{request.tools,    request.runner,  request.host, request.serial,
                            request.apkPaths, request.package, request.line, {}};
  Host& host = installation.host;
  process::Captured call;
  if (installation.InstallWith(request.line, {}, call)) return true;
  if (host.Closed()) return false;

  const Failure failure = installation.Why(call);
  if (failure.row == nullptr || failure.row->remedy == Remedy::None || installation.package.empty()) {
    installation.Fail(failure.explanation);
    return false;
  }
  const FailureRow& row = *failure.row;
  if (row.ask && !host.AskYesNo("Failed to install APK.", failure.explanation + " " + std::string(row.question),
                                std::string(row.agreeButton), row.byDefault == Answer::Yes)) {
    if (!host.Closed()) host.AppendLog("  Error: Installation failed.");
    return false;
  }
  std::string why;
  if (ApplyRemedy(installation, row, why)) return true;
  if (host.Closed()) return false;
  installation.Fail(why);
  return false;
}

}  // namespace velmora::workflow
