#include "workflow/Launch.h"

#include "workflow/Evidence.h"
#include "workflow/Failures.h"
#include "workflow/Install.h"
#include "workflow/Step.h"
#include "workflow/ToolCall.h"

namespace velmora::workflow {
namespace {

// What the user is told of a launch that was not proven: how adb ended when it gave no answer,
// its exit status when the answer's words are not known, else what the answer says.
std::string WhyNotLaunched(const process::Captured& call, const base::Command& launch) {
  if (std::string unanswered = UnansweredCall(call, launch, sdk::kToolTimeoutMs); !unanswered.empty()) {
    return unanswered;
  }
  const Failure failure = ReadLaunchFailure(call.output);
  if (failure.row->match == Match::Unrecognised) {
    if (std::string exit = FailedExit(call, launch); !exit.empty()) return exit;
  }
  return failure.explanation;
}

}  // namespace

bool InstallAndLaunchOn(const AppLaunch& app, Host& host, const std::string& serial) {
  if (!InstallApk({app.tools, app.runner, host, serial, app.apkPath, app.component.package})) return false;

  const base::Command launch = app.tools.LaunchCommand(serial, app.component.package, app.component.activity);
  const process::Captured call =
      RunStep(host, app.runner, "> Launching application...", launch, process::ReadMode::ToEnd);
  if (host.Closed()) return false;
  host.AppendLog(call.output);
  if (!LaunchSucceeded(call.output, call.exitStatus)) {
    host.AppendLog("  Error: Launching application failed.");
    host.ShowError("Failed to launch application.", WhyNotLaunched(call, launch));
    return false;
  }
  return true;
}

std::string StartedLine(const LaunchComponent& component, const std::string& where) {
  return "> Started " + component.package + "/" + component.activity + (where.empty() ? "" : " on " + where) + ".";
}

}  // namespace velmora::workflow
