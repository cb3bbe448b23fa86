#pragma once
// One device's part of a run: the install, then the launch, each step logged through the host.

#include <string>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/Host.h"
#include "workflow/LaunchComponent.h"

namespace velmora::workflow {

// What a run installs and starts, and the tools it does it with.
struct AppLaunch {
  const sdk::SdkTools& tools;
  process::Runner& runner;
  const std::string& apkPath;
  const LaunchComponent& component;
};

// Installs the APK on the device `serial` (empty: adb's one device) and starts its activity. True
// when the launch is proven; otherwise the user has been told (an error line, then a box or a
// question), or the window was closed meanwhile and nothing more was said.
bool InstallAndLaunchOn(const AppLaunch& app, Host& host, const std::string& serial);

// "> Started PKG/ACTIVITY on WHERE.", the line that says the launch worked.
std::string StartedLine(const LaunchComponent& component, const std::string& where);

}  // namespace velmora::workflow
