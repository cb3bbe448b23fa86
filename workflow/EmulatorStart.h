#pragma once
// No device attached: one of the SDK's virtual devices started with its emulator program, and the
// wait for it to boot, so that the sequence can go on with it. Talks to the user through the host
// and runs the tools through the runner; what it reads of their answers is in Emulator.h.

#include <cstdint>
#include <functional>
#include <string>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/Host.h"

namespace velmora::workflow {

// Milliseconds of a steady clock, from a fixed start.
std::int64_t SteadyClockMs();

// A cold boot on a slow machine takes minutes.
inline constexpr int kEmulatorBootLimitMs = 300000;
inline constexpr int kEmulatorPollMs = 1000;

// How long the wait for a started emulator lasts, how often it looks, and the clock it reads.
struct EmulatorWait {
  int limitMs = kEmulatorBootLimitMs;
  int pollMs = kEmulatorPollMs;
  std::function<std::int64_t()> clockMs = &SteadyClockMs;
};

enum class EmulatorOutcome {
  NotOffered,  // no emulator program, or it lists no virtual device
  Refused,     // the user closed the chooser
  Stopped,     // a failure, already reported, or the window closed while waiting
  Ready,       // `serial` has booted
};

struct EmulatorStart {
  EmulatorOutcome outcome = EmulatorOutcome::NotOffered;
  std::string serial;
};

// When the device listing found no device: offers the SDK's virtual devices in the chooser,
// starts the chosen one as a windowed program and waits until an emulator is listed as a device
// and has finished booting, one log line showing the seconds passed. Reports its own failures
// (log line and box); NotOffered and Refused are the caller's to report. The emulator is left
// running whatever the outcome.
EmulatorStart StartEmulator(const sdk::SdkTools& tools, process::Runner& runner, Host& host, const EmulatorWait& wait);

}  // namespace velmora::workflow
