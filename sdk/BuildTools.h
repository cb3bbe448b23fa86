#pragma once
// The SDK's build-tools folders. Since 2013 the SDK keeps aapt in build-tools/<version>/ rather
// than in platform-tools, and Debian's aapt package puts it in build-tools/debian/; these say
// which of those folders is the newest and which aapt is run.

#include <compare>
#include <string>
#include <string_view>

#include "sdk/ToolNaming.h"

namespace velmora::sdk {

// Orders build-tools folder names, older first.
// - A name that begins with a digit is a version: its leading dot-separated numbers are compared
//   as numbers, a missing one counting as 0. What follows them is a pre-release suffix: with equal
//   numbers a release is newer than any suffix ("28.0.0" > "28.0.0-rc2"), and suffixes compare in
//   natural order, digit runs as numbers ("-rc10" > "-rc9").
// - Every other name ("debian", ".temp") is older than every version; such names compare among
//   themselves in natural order.
// - Names that are still equal ("30" and "30.0") compare bytewise, so the order is total.
std::strong_ordering CompareBuildToolsVersions(std::string_view a, std::string_view b);

// The packaging tool to run below `sdkRoot` (which ends in a separator): platform-tools' aapt when
// it is a file there; otherwise the aapt of the newest build-tools folder that holds one (folders
// without it are passed over); otherwise, when there is none at all, platform-tools' path again,
// so that the caller names the place the tool was first looked for. Paths are UTF-8.
std::string FindAapt(const std::string& sdkRoot, const ToolNaming& naming);

}  // namespace velmora::sdk
