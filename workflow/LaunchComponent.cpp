// Placeholder until the reader lands.
#include "workflow/LaunchComponent.h"

namespace velmora::workflow {

std::string ReadLaunchComponent(std::string_view) { return {}; }

std::string GetLaunchComponent(process::Runner& runner, const sdk::SdkTools& tools, std::string_view apkPath) {
  return ReadLaunchComponent(runner.RunCaptured(tools.ManifestListingCommand(apkPath), sdk::kToolTimeoutMs, false));
}

}  // namespace velmora::workflow
