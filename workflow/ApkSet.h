#pragma once
// Reading the APKs given for one run with aapt: for one APK what to launch, for several which is
// the base and which the splits, and that they make up one app.

#include <optional>
#include <string>
#include <vector>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "workflow/Host.h"
#include "workflow/Launch.h"
#include "workflow/LaunchComponent.h"

namespace velmora::workflow {

struct SetReading {
  std::vector<ApkFile> apks;                 // in the order given, each with its split name
  std::optional<LaunchComponent> component;  // from the base; none: not supported, and `why` says why
  std::string why;
};

// Lists each of `paths` with aapt in turn, as one step "> Analysing N APK files...". The set is
// one app when exactly one of them is a base APK (no split name), its launcher can be read, and
// every split names the base's package; otherwise `why` names the file that does not fit, as
// `names` (one for each path) show it to the user. Stops at once, with nothing said, when the
// window is closed.
SetReading ReadApkSet(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                      const sdk::SdkTools& tools, process::Runner& runner, Host& host);

// Why an APK whose listing `call` (of the command `listing`) gave no launch component is not
// supported, as the user is told it.
std::string WhyUnsupported(const process::Captured& call, const base::Command& listing, Unsupported why);

}  // namespace velmora::workflow
