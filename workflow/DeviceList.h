#pragma once
// Reading the device bridge's answer to `adb devices`: no device, one device, or several, of which
// the user picks one. Pure: the sequence asks the user and forms the serial argument.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::workflow {

enum class DeviceListOutcome { NoHeader, NoDevice, OneDevice, SeveralDevices };

struct DeviceList {
  DeviceListOutcome outcome = DeviceListOutcome::NoHeader;
  // For several devices, what the chooser shows: one entry per non-blank device line after the
  // header, trimmed, tabs as four spaces. Empty otherwise.
  std::vector<std::string> entries;
};

// Classifies the answer. Lines after the header that are adb's own messages (trimmed and lowered,
// they begin with "*", "adb server" or "adb: ") are no devices and are passed over.
DeviceList ReadDeviceList(std::string_view deviceAnswer);

// A device line of the answer: its serial and its state ("device", "offline", ...), each the
// line's first and second word.
struct ListedDevice {
  std::string serial;
  std::string state;
  bool operator==(const ListedDevice&) const = default;
};

// The devices the answer lists, in order: the lines after the header up to the first blank one,
// adb's own messages passed over. Unlike ReadDeviceList, which offers the lines after a blank one
// too, it stops there. Empty without a header.
std::vector<ListedDevice> ListedDevices(std::string_view deviceAnswer);

// The serial that a chooser entry names: what stands before its first space.
std::string SerialOfEntry(std::string_view entry);

// Whether the answer read so far is whole: after the header line a blank line has ended (adb
// closes its list with one). An answer without that line is whole only when adb's output ends.
bool DeviceListComplete(std::string_view answerSoFar);

}  // namespace velmora::workflow
