#pragma once
// Reading the emulator program's list of virtual devices, and spotting in a device listing the
// emulator that a start brought up. Pure; the start and the wait are in EmulatorStart.h.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::workflow {

// The names that `emulator -list-avds` lists, in order: the lines that, trimmed, are a virtual
// device's name (letters, digits, ".", "_" and "-" only). The emulator's "INFO    | ..." lines and
// warnings on the same output are passed over.
std::vector<std::string> ReadAvdList(std::string_view answer);

// The serial of the first emulator ("emulator-N") in the state "device" among the devices that
// ReadDeviceList finds in `deviceAnswer`; empty when there is none. An emulator is started only
// when no device at all is listed, so any that is listed ready afterwards is a new one.
std::string NewReadyEmulator(std::string_view deviceAnswer);

}  // namespace velmora::workflow
