#pragma once
// The seconds after a proven launch: `am start` answers as soon as the activity manager has taken
// the intent, before the app has run any of its code, so an app that throws as it starts would pass
// for launched. While the window waits to close, the device is asked whether the app still runs;
// when it does not, its crash buffer says why.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/EmulatorStart.h"
#include "workflow/Host.h"

namespace velmora::workflow {

// When the device is asked, in milliseconds after the launch, and the clock that counts them. The
// last look comes before the window's close, 3000 ms after the launch.
struct AppWatch {
  int firstLookMs = 500;
  int lastLookMs = 2200;
  std::function<std::int64_t()> clockMs = &SteadyClockMs;
};

// Called once the launch is proven and the close armed. Asks `pidof` at the first look and, while
// the app runs, at the last. An app that runs, a device that cannot answer (no pidof before
// Android 7, a shell that refuses) and a closed window end the watch at once, with nothing said.
// An app that is gone holds the close while its crashes since the launch are read: when there are
// some, they are logged and shown in a box, and the window stays; when there are none, the app
// ended by itself: a log line says so, and the window closes 3000 ms later unless the user had
// kept it.
void WatchLaunchedApp(const sdk::SdkTools& tools, process::Runner& runner, Host& host, const std::string& serial,
                      const std::string& package, const AppWatch& watch);

// One device's launch: its serial and when it was proven, on the watch's clock.
struct LaunchedApp {
  std::string serial;
  std::int64_t launchedAtMs = 0;
};

// The same for the launches of one run on several devices, in the order they were made. The looks
// are timed from the last launch and ask every device whose app may still run; the lines that
// speak of one device name it.
void WatchLaunchedApps(const sdk::SdkTools& tools, process::Runner& runner, Host& host,
                       const std::vector<LaunchedApp>& launches, const std::string& package, const AppWatch& watch);

}  // namespace velmora::workflow
