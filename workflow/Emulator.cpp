#include "workflow/Emulator.h"

#include <algorithm>

#include "workflow/DeviceList.h"
#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

bool IsAvdName(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

}  // namespace

std::vector<std::string> ReadAvdList(std::string_view answer) {
  std::vector<std::string> names;
  for (std::string_view line : SplitLines(answer)) {
    line = Trim(line);
    if (IsAvdName(line)) names.emplace_back(line);
  }
  return names;
}

std::string NewReadyEmulator(std::string_view deviceAnswer) {
  for (const DeviceEntry& device : ReadDeviceList(deviceAnswer).entries) {
    if (device.serial.starts_with("emulator-") && device.state == "device") return device.serial;
  }
  return {};
}

}  // namespace velmora::workflow
