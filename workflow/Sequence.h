#pragma once
// The install-and-launch sequence: one pass from the APK path to the launched application, each
// stage written to the log through the host, each tool run through the runner.

#include <string>
#include <vector>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/AppWatch.h"
#include "workflow/EmulatorStart.h"
#include "workflow/Host.h"

namespace velmora::workflow {

// Runs the whole sequence once. `apkPath` is the program's first argument, empty when there is
// none. Returns when the sequence has stopped, whatever the outcome; the host has been told.
// `emulatorWait` bounds the wait for an emulator started when no device is attached; `appWatch`
// times the looks at the app after its launch.
void InstallAndLaunch(const std::string& apkPath, const sdk::SdkTools& tools, process::Runner& runner, Host& host,
                      const EmulatorWait& emulatorWait = {}, const AppWatch& appWatch = {});

// The same for the APKs of one app given together: a base and its splits, read from their
// manifests, of which each device gets those it needs. One path is the run above; none is one
// empty path.
void InstallAndLaunch(const std::vector<std::string>& apkPaths, const sdk::SdkTools& tools, process::Runner& runner,
                      Host& host, const EmulatorWait& emulatorWait = {}, const AppWatch& appWatch = {});

// Starts `adb start-server` through the runner, hidden, and returns without waiting for it, so that
// adb's server comes up while the start delay, the APK's analysis or the Open dialog pass rather
// than inside the device listing. adb starts no second server where one answers already, and it
// takes the user's ANDROID_ADB_SERVER_PORT or ADB_SERVER_SOCKET from the environment. Nothing is
// said, whatever happens: the listing reports adb's state as it finds it.
void StartAdbServer(const sdk::SdkTools& tools, process::Runner& runner);

}  // namespace velmora::workflow
