/*
 * Callers that pass no naming of their own get kPosixNaming.
 */
#include "sdk/ToolNaming.h"

namespace velmora::sdk {

const ToolNaming& HostNaming() { return kPosixNaming; }

}  // namespace velmora::sdk
