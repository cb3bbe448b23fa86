// Placeholder.
#include "workflow/DeviceList.h"
namespace velmora::workflow {
std::vector<std::string_view> SplitLines(std::string_view) { return {}; }
std::string_view Trim(std::string_view text) { return text; }
std::string LowerAscii(std::string_view text) { return std::string(text); }
std::vector<std::string> DeviceEntries(std::string_view) { return {}; }
DeviceListResult ReadDeviceList(std::string_view, DeviceChooser&) { return {}; }
}  // namespace velmora::workflow
