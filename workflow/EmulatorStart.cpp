#include "workflow/EmulatorStart.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "workflow/DeviceList.h"
#include "workflow/Emulator.h"
#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

// The text before the seconds of the line that shows the wait.
constexpr std::string_view kWaiting = "> Waiting for the emulator to boot... ";
// What the box says first when the emulator the user chose did not come up: not their fault.
constexpr std::string_view kNotStarted = "The emulator could not be started.";

// A regular file, following symbolic links.
bool IsFile(const std::string& utf8Path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())),
                                          error);
}

void Fail(Host& host, const std::string& logLine, const std::string& message, const std::string& explanation) {
  host.AppendLog(logLine);
  host.ShowError(message, explanation);
}

std::string Seconds(std::int64_t ms) { return std::to_string(ms / 1000) + " s"; }

// Polls until the started emulator is listed as a device and says it has booted, it ends, the
// time is up or the window closes.
EmulatorStart WaitForBoot(process::WatchedProgram& emulator, const std::string& avd, const sdk::SdkTools& tools,
                          process::Runner& runner, Host& host, const EmulatorWait& wait) {
  const std::int64_t started = wait.clockMs();
  std::string serial;
  bool shown = false;
  for (;;) {
    if (serial.empty()) {
      serial = NewReadyEmulator(runner.RunCaptured(tools.DeviceListingCommand(), sdk::kToolTimeoutMs,
                                                   process::ReadMode::UntilAnswer, &DeviceListComplete));
    }
    // Bounded like the listing: a device that never answers must not hold the wait past its limit.
    const bool booted =
        !serial.empty() && Trim(runner.RunCaptured(tools.BootCompletedCommand(serial), sdk::kToolTimeoutMs,
                                                   process::ReadMode::UntilAnswer)) == "1";
    if (host.Closed()) return {EmulatorOutcome::Stopped, {}};
    const std::int64_t elapsed = wait.clockMs() - started;
    const std::string line = std::string(kWaiting) + Seconds(elapsed);
    if (shown) {
      host.ReplaceLastLog(line);
    } else {
      host.AppendLog(line);
      shown = true;
    }
    if (booted) return {EmulatorOutcome::Ready, serial};

    if (const std::optional<int> status = emulator.ExitStatus()) {
      const std::string code = std::to_string(*status);
      Fail(host, "  Error: The emulator ended with exit status " + code + ".", std::string(kNotStarted),
           "The emulator " + avd + " ended before it had booted (exit status " + code + ").");
      return {EmulatorOutcome::Stopped, {}};
    }
    if (elapsed >= wait.limitMs) {
      Fail(host, "  Error: The emulator did not boot within " + Seconds(wait.limitMs) + ".",
           "The emulator " + avd + " did not boot within " + Seconds(wait.limitMs) + ".",
           "It is left running: try again once it has booted.");
      return {EmulatorOutcome::Stopped, {}};
    }
    if (!host.Wait(wait.pollMs)) return {EmulatorOutcome::Stopped, {}};
  }
}

}  // namespace

std::int64_t SteadyClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

EmulatorStart StartEmulator(const sdk::SdkTools& tools, process::Runner& runner, Host& host, const EmulatorWait& wait) {
  if (!IsFile(tools.EmulatorPath())) return {EmulatorOutcome::NotOffered, {}};
  // Bounded: a listing that never ends must not keep the no-device answer waiting.
  const std::vector<std::string> avds =
      ReadAvdList(runner.RunCaptured(tools.EmulatorListCommand(), sdk::kToolTimeoutMs, process::ReadMode::UntilAnswer));
  if (avds.empty()) return {EmulatorOutcome::NotOffered, {}};

  host.AppendLog("> No device is attached; an emulator can be started.");
  const std::optional<std::size_t> chosen = host.ChooseDevice(avds);
  if (!chosen || *chosen >= avds.size()) return {EmulatorOutcome::Refused, {}};
  const std::string& avd = avds[*chosen];

  host.AppendLog("> Starting emulator " + avd + "...");
  const std::unique_ptr<process::WatchedProgram> emulator =
      runner.StartWatchedProgram(tools.EmulatorStartCommand(avd), process::kShowNormal);
  if (!emulator) {
    Fail(host, "  Error: Starting the emulator failed.", std::string(kNotStarted),
         "The emulator " + avd + " could not be started.");
    return {EmulatorOutcome::Stopped, {}};
  }
  return WaitForBoot(*emulator, avd, tools, runner, host, wait);
}

}  // namespace velmora::workflow
