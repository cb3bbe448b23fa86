#include "workflow/AppWatch.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "workflow/CrashReport.h"

namespace velmora::workflow {
namespace {

// Joins a crash's messages as the log shows them, one a line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

void WatchLaunchedApp(const sdk::SdkTools& tools, process::Runner& runner, Host& host, const std::string& serial,
                      const std::string& package, const AppWatch& watch) {
  const std::int64_t launchedAt = watch.clockMs();
  // Lets the window go on until `ms` after the launch; false once it has closed.
  auto waitUntil = [&](int ms) {
    const std::int64_t left = launchedAt + ms - watch.clockMs();
    if (left > 0 && !host.Wait(static_cast<int>(left))) return false;
    return !host.Closed();
  };
  auto look = [&] {
    const process::Captured call =
        runner.Capture(tools.ProcessCheckCommand(serial, package), sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
    // No answer at all (adb missing, ended at its time-out) tells nothing.
    if (host.Closed() || call.end != process::CaptureEnd::Finished) return ProcessState::Unknown;
    return ReadProcessState(call.output, call.exitStatus);
  };

  if (!waitUntil(watch.firstLookMs)) return;
  ProcessState state = look();
  if (state == ProcessState::Running) {
    if (!waitUntil(watch.lastLookMs)) return;
    state = look();
  }
  if (state != ProcessState::Gone) return;

  // The crash report must not be cut short by the close.
  const bool closing = host.HoldClose();
  const std::optional<long long> deviceNow = ReadDeviceClock(
      runner.RunCaptured(tools.DeviceClockCommand(serial), sdk::kToolTimeoutMs, process::ReadMode::ToEnd));
  if (host.Closed()) return;
  std::vector<Crash> crashes;
  if (deviceNow) {
    // The launch on the device's clock, whose whole seconds may lag by one: a second's grace.
    const double elapsed = static_cast<double>(watch.clockMs() - launchedAt) / 1000.0;
    const double since = static_cast<double>(*deviceNow) - elapsed - 1.0;
    const std::string buffer =
        runner.RunCaptured(tools.CrashBufferCommand(serial), sdk::kToolTimeoutMs, process::ReadMode::ToEnd);
    if (host.Closed()) return;
    crashes = CrashesOf(ReadCrashes(buffer), package, since);
  }
  if (crashes.empty()) {
    const std::string ended = "> The app ended by itself.";
    if (!closing) {
      host.AppendLog(ended);
      return;
    }
    host.AppendLog(ended + " Closing in 3 s.");
    host.ArmClose(ended + " The window stays open.");
    return;
  }
  host.AppendLog("> The app stopped right after it started. The device's crash report:");
  for (const Crash& crash : crashes) host.AppendLog(Joined(crash.lines));
  host.AppendLog("  Error: The app stopped.");
  host.ShowError("The app stopped right after it started.", crashes.front().headline);
}

}  // namespace velmora::workflow
