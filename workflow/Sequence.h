#pragma once
// The install-and-launch sequence: one pass from the APK path to the launched application, each
// stage written to the log through the host, each tool run through the runner.

#include <string>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/EmulatorStart.h"
#include "workflow/Host.h"

namespace velmora::workflow {

// Runs the whole sequence once. `apkPath` is the program's first argument, empty when there is
// none. Returns when the sequence has stopped, whatever the outcome; the host has been told.
// `emulatorWait` bounds the wait for an emulator started when no device is attached.
void InstallAndLaunch(const std::string& apkPath, const sdk::SdkTools& tools, process::Runner& runner, Host& host,
                      const EmulatorWait& emulatorWait = {});

}  // namespace velmora::workflow
