#pragma once
// Where the Android SDK's tools lie relative to this program, and the exact command lines that
// are passed to them. The program lies in a folder directly below the SDK root; aapt and adb are
// in the root's platform-tools folder, the emulator manager in the root itself.
//
// Command lines are texts in the Windows command-line form (the runner splits them back into an
// argument list). Every piece that comes from outside (the SDK path, the APK path, a device
// serial) is quoted so that it splits back into exactly itself.

#include <string>
#include <string_view>

#include "sdk/ToolNaming.h"

namespace velmora::sdk {

// Every tool call is given this long before the runner gives up on it.
inline constexpr int kToolTimeoutMs = 10000;

// The parent folder of the folder that holds `exePath`, with a trailing separator. For a program
// in a root folder it is that root. Empty when `exePath` names no folder at all.
std::string SdkRootFromExecutable(std::string_view exePath, const ToolNaming& naming = HostNaming());

class SdkTools {
 public:
  explicit SdkTools(std::string sdkRoot, const ToolNaming& naming = HostNaming());

  static SdkTools FromExecutable(std::string_view exePath, const ToolNaming& naming = HostNaming());

  const std::string& SdkRoot() const { return sdkRoot_; }

  // A double quote, the SDK root and "platform-tools" with a separator, left inside the open
  // quotation: a tool's name and a closing quote complete it. Quotes and the backslashes before
  // them in the root are escaped, so the completed text splits back into the real path.
  const std::string& ToolsPrefix() const { return toolsPrefix_; }

  // Plain file paths, for testing that a file exists and for messages.
  std::string AaptPath() const;
  std::string AdbPath() const;
  std::string EmulatorManagerPath() const;

  // The four command lines. `serialOption` is empty or "-s SERIAL " as the device list reading
  // yields it; `launchComponent` is "package/activity" of letters, digits, "." and "_" only.
  std::string ManifestListingCommand(std::string_view apkPath) const;
  std::string DeviceListingCommand() const;
  std::string InstallCommand(std::string_view serialOption, std::string_view apkPath) const;
  std::string LaunchCommand(std::string_view serialOption, std::string_view launchComponent) const;

  // The APK path as it is passed to a tool: a path that begins with "-" gets the current folder
  // in front, so that no tool takes it for an option. Quoted.
  std::string ApkArgument(std::string_view apkPath) const;

 private:
  std::string ToolPath(std::string_view tool) const;

  std::string sdkRoot_;
  ToolNaming naming_;
  std::string toolsPrefix_;
};

}  // namespace velmora::sdk
