// Property: whatever adb answers, every entry names a serial that is one line's text without a tab
// and begins the line the chooser shows for it, so the device the user picks is the one adb is
// given; and an answer called whole has its header.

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
  switch (list.outcome) {
    case DeviceListOutcome::NoHeader:
    case DeviceListOutcome::NoDevice: Check(list.entries.empty()); break;
    case DeviceListOutcome::OneDevice: Check(list.entries.size() == 1); break;
    case DeviceListOutcome::SeveralDevices: Check(list.entries.size() >= 2); break;
  }
  for (const DeviceEntry& entry : list.entries) {
    Check(!entry.serial.empty() && static_cast<unsigned char>(entry.serial.front()) > ' ');
    Check(entry.serial.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string::npos);
    Check(entry.shown.starts_with(entry.serial));
    Check(entry.shown.find('\t') == std::string::npos);
    Check(static_cast<unsigned char>(entry.shown.back()) > ' ');
  }
  // Reading stops at a whole answer: it must be one the reader finds its header in.
  if (DeviceListComplete(answer)) Check(ReadDeviceList(answer).outcome != DeviceListOutcome::NoHeader);
  return 0;
}
