// Placeholder.
#include "workflow/Sequence.h"
namespace velmora::workflow {
void InstallAndLaunch(const std::string&, const sdk::SdkTools&, process::Runner&, Host&) {}
}  // namespace velmora::workflow
