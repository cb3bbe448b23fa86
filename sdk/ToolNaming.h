#pragma once
// How the SDK's files are named on a platform: the path separator, the executables' suffix and the
// emulator manager's file name. The rest of the SDK layout is the same everywhere.

#include <string_view>

namespace velmora::sdk {

struct ToolNaming {
  char separator;
  std::string_view exeSuffix;
  std::string_view emulatorManager;
};

inline constexpr ToolNaming kPosixNaming{'/', "", "avd manager"};
inline constexpr ToolNaming kWindowsNaming{'\\', ".exe", "avd manager.exe"};

// The naming of the platform this program was built for (one definition per back end).
const ToolNaming& HostNaming();

}  // namespace velmora::sdk
