#include "workflow/Launch.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "workflow/Evidence.h"
#include "workflow/Failures.h"
#include "workflow/Install.h"
#include "workflow/Splits.h"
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

// The device's properties that decide its splits, asked under one step; what was read is logged.
DeviceSpec AskDeviceSpec(const AppLaunch& app, Host& host, const std::string& serial) {
  constexpr std::array<std::string_view, 3> names = {"ro.product.cpu.abilist", "ro.sf.lcd_density",
                                                     "persist.sys.locale"};
  std::array<std::string, 3> answers;
  host.BeginStep("> Reading the device's configuration...");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const process::Captured call =
        app.runner.Capture(app.tools.PropertyCommand(serial, names[i]), sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
    if (host.Closed()) return {};
    // A device that does not answer tells nothing: all splits of that kind go.
    if (call.end == process::CaptureEnd::Finished && call.exitStatus.value_or(0) == 0) answers[i] = call.output;
  }
  host.EndStep();
  const DeviceSpec spec = ReadDeviceSpec(answers[0], answers[1], answers[2]);
  std::string abis;
  for (const std::string& abi : spec.abis) abis += (abis.empty() ? "" : ",") + abi;
  host.AppendLog("  ABIs: " + (abis.empty() ? "not told" : abis) +
                 "; density: " + (spec.density > 0 ? std::to_string(spec.density) + " dpi" : "not told") +
                 "; language: " + (spec.language.empty() ? "not told" : spec.language));
  return spec;
}

// The files the device `serial` gets, base first, and the install's line naming them.
std::vector<std::string> FilesFor(const AppLaunch& app, Host& host, const std::string& serial, std::string& line) {
  std::vector<std::string> names;
  bool configured = false;
  for (const ApkFile& apk : app.apks) {
    names.push_back(apk.split);
    const SplitKind kind = RoleOf(apk.split).kind;
    configured = configured || kind == SplitKind::Abi || kind == SplitKind::Density || kind == SplitKind::Language;
  }
  const DeviceSpec spec = configured ? AskDeviceSpec(app, host, serial) : DeviceSpec{};
  if (host.Closed()) return {};
  const std::vector<std::size_t> chosen = ChooseSplits(names, spec);
  std::vector<std::string> paths;
  std::string shown;
  for (const bool base : {true, false}) {
    for (const std::size_t i : chosen) {
      if (names[i].empty() != base) continue;
      paths.push_back(app.apks[i].path);
      shown += (shown.empty() ? "" : ", ") + (base ? std::string("base") : names[i]);
    }
  }
  line = "> Installing " + std::to_string(paths.size()) + (paths.size() == 1 ? " APK file (" : " APK files (") + shown +
         ")...";
  return paths;
}

// Copies each of the app's device files in turn; false, with the user told, at the first that
// fails.
bool CopyDeviceFiles(const AppLaunch& app, Host& host, const std::string& serial) {
  for (const DeviceFile& file : app.deviceFiles) {
    const std::string name = file.devicePath.substr(file.devicePath.rfind('/') + 1);
    const base::Command push = app.tools.PushCommand(serial, file.localPath, file.devicePath);
    const process::Captured call =
        RunStep(host, app.runner, "> Copying expansion file " + name + "...", push, process::ReadMode::ToEnd);
    if (host.Closed()) return false;
    host.AppendLog(call.output);
    std::string why = UnansweredCall(call, push, sdk::kToolTimeoutMs);
    if (why.empty()) why = FailedExit(call, push);
    if (why.empty()) continue;
    host.AppendLog("  Error: Copying the expansion file failed.");
    host.ShowError("Failed to copy the expansion file " + name + " to the device.",
                   why + " The app is installed, but it may need this file to start.");
    return false;
  }
  return true;
}

}  // namespace

bool InstallAndLaunchOn(const AppLaunch& app, Host& host, const std::string& serial) {
  std::string line = "> Installing APK file...";
  std::vector<std::string> paths;
  if (app.apks.size() == 1) {
    paths.push_back(app.apks.front().path);
  } else {
    paths = FilesFor(app, host, serial, line);
    if (host.Closed()) return false;
  }
  if (!InstallApk({app.tools, app.runner, host, serial, paths, app.component.package, line})) return false;
  if (!CopyDeviceFiles(app, host, serial)) return false;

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
