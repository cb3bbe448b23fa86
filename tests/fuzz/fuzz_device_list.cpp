// Property: whatever adb answers, every entry offered names a serial that is one argument without a
// space, and an answer called whole has its header.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "workflow/DeviceList.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::workflow;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const DeviceList list = ReadDeviceList(answer);
  if (list.outcome != DeviceListOutcome::SeveralDevices) {
    Check(list.entries.empty());
  } else {
    Check(list.entries.size() >= 2);
    for (const std::string& entry : list.entries) {
      const std::string serial = SerialOfEntry(entry);
      Check(!serial.empty() && serial.find(' ') == std::string::npos);
      Check(entry.find('\t') == std::string::npos);
      Check(static_cast<unsigned char>(entry.front()) > ' ' && static_cast<unsigned char>(entry.back()) > ' ');
    }
  }
  // Reading stops at a whole answer: it must be one the reader finds its header in.
  if (DeviceListComplete(answer)) Check(ReadDeviceList(answer).outcome != DeviceListOutcome::NoHeader);
  return 0;
}
