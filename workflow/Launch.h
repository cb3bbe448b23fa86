#pragma once
// One device's part of a run: the install, then the launch, each step logged through the host.

#include <string>
#include <vector>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/Host.h"
#include "workflow/LaunchComponent.h"

namespace velmora::workflow {

// One of the APKs given: its path and, where several make up the app, its split name ("" for the
// base).
struct ApkFile {
  std::string path;
  std::string split;
};

// A file that the app expects beside it on the device (an expansion file): where it is here, and
// the path it gets on the device.
struct DeviceFile {
  std::string localPath;
  std::string devicePath;
};

// What a run installs and starts, and the tools it does it with.
struct AppLaunch {
  const sdk::SdkTools& tools;
  process::Runner& runner;
  const std::vector<ApkFile>& apks;  // one APK, or a base and its splits
  const LaunchComponent& component;
  std::vector<DeviceFile> deviceFiles = {};  // copied after the install, before the launch
  // Whole APKs for devices before Android 5.0, which take no splits: one of them goes to such a
  // device in place of the base and its splits.
  std::vector<std::string> standalones = {};
};

// Installs the APK on the device `serial` (empty: adb's one device), copies the app's device
// files, and starts its activity. Of a base and its splits, the device gets those it needs, read
// from its properties first. True
// when the launch is proven; otherwise the user has been told (an error line, then a box or a
// question), or the window was closed meanwhile and nothing more was said.
bool InstallAndLaunchOn(const AppLaunch& app, Host& host, const std::string& serial);

// "> Started PKG/ACTIVITY on WHERE.", the line that says the launch worked.
std::string StartedLine(const LaunchComponent& component, const std::string& where);

}  // namespace velmora::workflow
