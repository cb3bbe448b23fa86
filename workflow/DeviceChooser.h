#pragma once
// The device choice, which the chooser dialog provides.

#include <string>
#include <vector>

namespace velmora::workflow {

class DeviceChooser {
 public:
  virtual ~DeviceChooser() = default;
  // Shows `entries` with the first one selected and lets the user pick one. Returns true with the
  // chosen entry's text, or false when the user refused.
  virtual bool ChooseDevice(const std::vector<std::string>& entries, std::string& chosen) = 0;
};

}  // namespace velmora::workflow
