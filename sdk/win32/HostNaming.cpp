/*
 * Callers that pass no naming of their own get kWindowsNaming.
 */
#include "sdk/ToolNaming.h"

namespace velmora::sdk {

const ToolNaming& HostNaming() { return kWindowsNaming; }

}  // namespace velmora::sdk
