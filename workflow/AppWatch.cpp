#include "workflow/AppWatch.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "workflow/CrashReport.h"

namespace velmora::workflow {
namespace {

// Joins `lines`, one a line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// The crashes of `package` on the device of `launch` since that launch, as its crash buffer holds
// them; none when the device does not tell. Empty too when the window closed meanwhile.
std::vector<Crash> CrashesSince(const sdk::SdkTools& tools, process::Runner& runner, Host& host,
                                const LaunchedApp& launch, const std::string& package, const AppWatch& watch) {
  const std::optional<long long> deviceNow = ReadDeviceClock(
      runner.RunCaptured(tools.DeviceClockCommand(launch.serial), sdk::kToolTimeoutMs, process::ReadMode::ToEnd));
  if (host.Closed() || !deviceNow) return {};
  // The launch on the device's clock, whose whole seconds may lag by one: a second's grace.
  const double elapsed = static_cast<double>(watch.clockMs() - launch.launchedAtMs) / 1000.0;
  const double since = static_cast<double>(*deviceNow) - elapsed - 1.0;
  const std::string buffer =
      runner.RunCaptured(tools.CrashBufferCommand(launch.serial), sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
  if (host.Closed()) return {};
  return CrashesOf(ReadCrashes(buffer), package, since);
}

}  // namespace

void WatchLaunchedApp(const sdk::SdkTools& tools, process::Runner& runner, Host& host, const std::string& serial,
                      const std::string& package, const AppWatch& watch) {
  WatchLaunchedApps(tools, runner, host, {{serial, watch.clockMs()}}, package, watch);
}

void WatchLaunchedApps(const sdk::SdkTools& tools, process::Runner& runner, Host& host,
                       const std::vector<LaunchedApp>& launches, const std::string& package, const AppWatch& watch) {
  if (launches.empty()) return;
  const bool several = launches.size() > 1;
  const std::int64_t lastLaunch = launches.back().launchedAtMs;
  // Lets the window go on until `ms` after the last launch; false once it has closed.
  auto waitUntil = [&](int ms) {
    const std::int64_t left = lastLaunch + ms - watch.clockMs();
    if (left > 0 && !host.Wait(static_cast<int>(left))) return false;
    return !host.Closed();
  };
  auto look = [&](const LaunchedApp& launch) {
    const process::Captured call = runner.Capture(tools.ProcessCheckCommand(launch.serial, package),
                                                  sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
    // No answer at all (adb missing, ended at its time-out) tells nothing.
    if (host.Closed() || call.end != process::CaptureEnd::Finished) return ProcessState::Unknown;
    return ReadProcessState(call.output, call.exitStatus);
  };

  std::vector<ProcessState> states(launches.size(), ProcessState::Running);
  auto anyRunning = [&] {
    for (const ProcessState state : states) {
      if (state == ProcessState::Running) return true;
    }
    return false;
  };
  for (const int lookMs : {watch.firstLookMs, watch.lastLookMs}) {
    if (!anyRunning()) break;
    if (!waitUntil(lookMs)) return;
    for (std::size_t i = 0; i < launches.size(); ++i) {
      if (states[i] != ProcessState::Running) continue;
      states[i] = look(launches[i]);
      if (host.Closed()) return;
    }
  }

  std::vector<std::size_t> gone;
  for (std::size_t i = 0; i < launches.size(); ++i) {
    if (states[i] == ProcessState::Gone) gone.push_back(i);
  }
  if (gone.empty()) return;

  // The crash report must not be cut short by the close.
  const bool closing = host.HoldClose();
  std::vector<std::string> ended;
  std::vector<std::string> headlines;
  for (const std::size_t i : gone) {
    const LaunchedApp& launch = launches[i];
    const std::vector<Crash> crashes = CrashesSince(tools, runner, host, launch, package, watch);
    if (host.Closed()) return;
    if (crashes.empty()) {
      ended.push_back(launch.serial);
      continue;
    }
    host.AppendLog("> The app stopped right after it started" + (several ? " on " + launch.serial : "") +
                   ". The device's crash report:");
    for (const Crash& crash : crashes) host.AppendLog(Joined(crash.lines));
    headlines.push_back((several ? launch.serial + ": " : "") + crashes.front().headline);
  }

  std::string endedLine;
  if (!ended.empty()) {
    endedLine = "> The app ended by itself";
    for (std::size_t i = 0; several && i < ended.size(); ++i) endedLine += (i == 0 ? " on " : ", ") + ended[i];
    endedLine += ".";
  }
  if (headlines.empty()) {
    if (!closing) {
      host.AppendLog(endedLine);
      return;
    }
    host.AppendLog(endedLine + " Closing in 3 s.");
    host.ArmClose(endedLine + " The window stays open.");
    return;
  }
  if (!endedLine.empty()) host.AppendLog(endedLine);
  host.AppendLog("  Error: The app stopped.");
  host.ShowError("The app stopped right after it started.", Joined(headlines));
}

}  // namespace velmora::workflow
