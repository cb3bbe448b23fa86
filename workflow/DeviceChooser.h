#pragma once
// The device choice, which the chooser dialog provides.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora::workflow {

class DeviceChooser {
 public:
  virtual ~DeviceChooser() = default;
  // Shows `lines` with the first one selected and lets the user pick one. Returns the index of the
  // chosen line in `lines`, or none when the user refused.
  virtual std::optional<std::size_t> ChooseDevice(const std::vector<std::string>& lines) = 0;
};

}  // namespace velmora::workflow
