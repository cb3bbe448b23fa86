#pragma once
// A run on every ready device at once, the chooser's "All devices" entry: each device gets the
// install and the launch in turn, and a failure on one does not stop the others.

#include <vector>

#include "workflow/AppWatch.h"
#include "workflow/DeviceList.h"
#include "workflow/Host.h"
#include "workflow/Launch.h"

namespace velmora::workflow {

// Installs and launches on each ready entry in the listed order, under a heading line
// "> Device SERIAL (k of N)"; an entry that is not ready is logged as passed over, with why. Each
// device's failures are logged and explained as for one device, its questions name it, and its
// box is kept for the end: then one box lists every device that failed, with its first line, and
// the window stays. When all succeeded the success line counts the devices, the close is armed
// and the launched apps are watched. A closed window stops the run at once, with nothing said.
void InstallAndLaunchOnAll(const AppLaunch& app, Host& host, const std::vector<DeviceEntry>& entries,
                           const AppWatch& watch);

}  // namespace velmora::workflow
