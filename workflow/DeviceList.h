#pragma once
// Reading the device bridge's answer to `adb devices`: no device, one device, or several, of which
// the user picks one. Pure: the sequence asks the user and hands adb the chosen entry's serial.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::workflow {

enum class DeviceListOutcome { NoHeader, NoDevice, OneDevice, SeveralDevices };

// A device line of the answer. adb writes the serial, a tab and the state; a serial may hold
// spaces and parentheses (wireless debugging's do), so only the tab ends it. A line without a tab
// (`adb devices -l` pads with spaces) ends its serial at its first run of spaces or tabs.
struct DeviceEntry {
  std::string serial;  // as adb printed it: one whole argument after `-s`
  std::string state;   // "device", "offline", "unauthorized", "no permissions (...)", ...; may be empty
  std::string shown;   // the line as the chooser shows it: trimmed, tabs as four spaces
  bool operator==(const DeviceEntry&) const = default;
};

struct DeviceList {
  DeviceListOutcome outcome = DeviceListOutcome::NoHeader;
  // One device: that one. Several: every non-blank device line after the header, those after a
  // blank line too. Empty otherwise.
  std::vector<DeviceEntry> entries;
};

// Classifies the answer. Lines after the header that are adb's own messages (trimmed and lowered,
// they begin with "*", "adb server" or "adb: ") are no devices and are passed over. The line
// after the first device decides between one and several: a blank one (or none) means one.
DeviceList ReadDeviceList(std::string_view deviceAnswer);

// Whether adb can reach the device now: its state is "device" (not offline, unauthorized, ...).
bool Ready(const DeviceEntry& entry);

// How many of the entries are ready.
std::size_t ReadyCount(const std::vector<DeviceEntry>& entries);

// The chooser's lines: the entries' lines as shown, in order, then, where two or more of them are
// ready, one more, "All devices (N)", which stands for every ready device. An index equal to the
// entries' count chooses it.
std::vector<std::string> ChooserLines(const std::vector<DeviceEntry>& entries);

// Whether the answer read so far is whole: after the header line a blank line has ended (adb
// closes its list with one). An answer without that line is whole only when adb's output ends.
bool DeviceListComplete(std::string_view answerSoFar);

}  // namespace velmora::workflow
