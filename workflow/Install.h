#pragma once
// Installing the APK on the chosen device: a failure is explained in one sentence, and one with a
// remedy is offered it once (asked first where the user must agree, never in a loop).

#include <string>
#include <vector>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/Host.h"

namespace velmora::workflow {

struct InstallRequest {
  const sdk::SdkTools& tools;
  process::Runner& runner;
  Host& host;
  const std::string& serial;                 // empty: adb's one device
  const std::vector<std::string>& apkPaths;  // one APK, or a base and its splits
  const std::string& package;                // the APK's package, for an uninstall
  const std::string& line;                   // the step's line, "> Installing APK file..."
};

// Logs the request's line and installs. Returns true when the package is installed;
// otherwise the user has been told (error line, and a box unless a question already said it).
bool InstallApk(const InstallRequest& request);

}  // namespace velmora::workflow
