#pragma once
// The simulator's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Connection.h"
#include "Device.h"

namespace velmora::devicesim {

struct Options {
  std::uint16_t port = 0;
  DeviceConfig device;
  Behaviour behaviour = Behaviour::Normal;
  std::optional<std::uint16_t> registerWithServer;  // adb server port for host:emulator:PORT
  std::optional<unsigned> exitAfterSeconds;
  bool verbose = false;
  bool help = false;
};

// The options `args` (without the program name) ask for, or an explanation in `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace velmora::devicesim
