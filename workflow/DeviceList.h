#pragma once
// Reading the device bridge's answer to `adb devices`: no device, one device, or several, of which
// the user picks one.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::workflow {

enum class DeviceOutcome { NoHeader, NoDevice, OneDevice, DeviceChosen, NoChoice };

struct DeviceListResult {
  DeviceOutcome outcome = DeviceOutcome::NoHeader;
  std::string serialOption;  // empty, or "-s SERIAL " with the serial quoted where needed
};

// The chooser: shows `entries` with the first one selected and lets the user pick one. Returns
// true with the chosen entry's text, or false when the user refused.
class DeviceChooser {
 public:
  virtual ~DeviceChooser() = default;
  virtual bool ChooseDevice(const std::vector<std::string>& entries, std::string& chosen) = 0;
};

// The answer split into lines: a line ends at CR, LF or CRLF; a zero character ends the text; a
// break at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// Removes every leading and trailing character whose code is 32 or below.
std::string_view Trim(std::string_view text);

// Lowers the letters A to Z only, so lengths and positions stay.
std::string LowerAscii(std::string_view text);

// The entries the chooser would show for an answer with several devices (one per non-blank line
// after the header, trimmed, tabs as four spaces). Empty when there is no header.
std::vector<std::string> DeviceEntries(std::string_view deviceAnswer);

// Classifies `deviceAnswer`; with several devices asks `chooser`.
DeviceListResult ReadDeviceList(std::string_view deviceAnswer, DeviceChooser& chooser);

}  // namespace velmora::workflow
