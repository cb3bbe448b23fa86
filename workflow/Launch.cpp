#include "workflow/Launch.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "workflow/Evidence.h"
#include "workflow/Failures.h"
#include "workflow/Install.h"
#include "workflow/Splits.h"
#include "workflow/Step.h"
#include "workflow/ToolCall.h"

namespace velmora::workflow {
namespace {

// The file's name without its folders.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

// The device's properties that decide its splits, and with `withSdk` its API level, asked under one
// step; what was read is logged.
DeviceSpec AskDeviceSpec(const AppLaunch& app, Host& host, const std::string& serial, bool withSdk) {
  constexpr std::array<std::string_view, 4> names = {"ro.product.cpu.abilist", "ro.sf.lcd_density",
                                                     "persist.sys.locale", "ro.build.version.sdk"};
  std::array<std::string, 4> answers;
  host.BeginStep("> Reading the device's configuration...");
  for (std::size_t i = 0; i < names.size() - (withSdk ? 0 : 1); ++i) {
    const process::Captured call =
        app.runner.Capture(app.tools.PropertyCommand(serial, names[i]), sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
    if (host.Closed()) return {};
    // A device that does not answer tells nothing: all splits of that kind go.
    if (call.end == process::CaptureEnd::Finished && call.exitStatus.value_or(0) == 0) answers[i] = call.output;
  }
  host.EndStep();
  const DeviceSpec spec = ReadDeviceSpec(answers[0], answers[1], answers[2], answers[3]);
  std::string abis;
  for (const std::string& abi : spec.abis) abis += (abis.empty() ? "" : ",") + abi;
  host.AppendLog("  ABIs: " + (abis.empty() ? "not told" : abis) +
                 "; density: " + (spec.density > 0 ? std::to_string(spec.density) + " dpi" : "not told") +
                 "; language: " + (spec.language.empty() ? "not told" : spec.language) +
                 (withSdk ? "; Android API level: " + (spec.sdk > 0 ? std::to_string(spec.sdk) : "not told") : ""));
  return spec;
}

// The files the device `serial` gets, base first, and the install's line naming them. Its
// properties are asked where they decide and `known` does not give them.
std::vector<std::string> FilesFor(const AppLaunch& app, Host& host, const std::string& serial, std::string& line,
                                  const std::optional<DeviceSpec>& known) {
  std::vector<std::string> names;
  bool configured = false;
  for (const ApkFile& apk : app.apks) {
    names.push_back(apk.split);
    const SplitKind kind = RoleOf(apk.split).kind;
    configured = configured || kind == SplitKind::Abi || kind == SplitKind::Density || kind == SplitKind::Language;
  }
  const DeviceSpec spec = known ? *known : configured ? AskDeviceSpec(app, host, serial, false) : DeviceSpec{};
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

// For a device before Android 5.0, which takes no splits, the one standalone APK it gets, said in
// the log; none, with nothing said, for a later device or one that does not tell. False, with the
// user told, when none of them is for the device.
bool StandaloneFor(const AppLaunch& app, Host& host, const DeviceSpec& spec, std::optional<std::string>& path) {
  if (spec.sdk <= 0 || spec.sdk >= kFirstSplitSdk) return true;
  std::vector<std::string> names;
  for (const std::string& standalone : app.standalones) names.push_back(FileNameOf(standalone));
  const std::optional<std::size_t> chosen = ChooseStandalone(names, spec);
  if (!chosen) {
    std::string abis;
    for (const std::string& abi : spec.abis) abis += (abis.empty() ? "" : ", ") + abi;
    host.AppendLog("  Error: Installation failed.");
    host.ShowError("Failed to install APK.", "The device runs Android API level " + std::to_string(spec.sdk) +
                                                 ", which takes no splits, and none of the set's standalone APKs "
                                                 "is for its processor (" +
                                                 abis + ").");
    return false;
  }
  host.AppendLog("  Android API level " + std::to_string(spec.sdk) + " takes no splits: the standalone APK " +
                 names[*chosen] + ".");
  path = app.standalones[*chosen];
  return true;
}

}  // namespace

bool InstallAndLaunchOn(const AppLaunch& app, Host& host, const std::string& serial) {
  std::string line = "> Installing APK file...";
  std::vector<std::string> paths;
  std::optional<DeviceSpec> spec;
  if (!app.standalones.empty()) {
    spec = AskDeviceSpec(app, host, serial, true);
    if (host.Closed()) return false;
    std::optional<std::string> standalone;
    if (!StandaloneFor(app, host, *spec, standalone)) return false;
    if (standalone) paths.push_back(*standalone);
  }
  if (paths.empty() && app.apks.size() == 1) {
    paths.push_back(app.apks.front().path);
  } else if (paths.empty()) {
    paths = FilesFor(app, host, serial, line, spec);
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
