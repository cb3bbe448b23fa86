#pragma once
// Where the Android SDK's tools lie relative to this program, and the exact command lines that
// are passed to them. The program lies in a folder directly below the SDK root; adb is in the
// root's platform-tools folder, aapt there or in the newest build-tools folder (FindAapt), the
// emulator manager in the root itself.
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
  // Settles which aapt is run (FindAapt) once, here: the check for it and its command line then
  // name the same file.
  explicit SdkTools(std::string sdkRoot, const ToolNaming& naming = HostNaming());

  static SdkTools FromExecutable(std::string_view exePath, const ToolNaming& naming = HostNaming());

  const std::string& SdkRoot() const { return sdkRoot_; }

  // A double quote, the SDK root and "platform-tools" with a separator, left inside the open
  // quotation: a tool's name and a closing quote complete it. Quotes and the backslashes before
  // them in the root are escaped, so the completed text splits back into the real path.
  const std::string& ToolsPrefix() const { return toolsPrefix_; }

  // Plain file paths, for testing that a file exists and for messages. AaptPath is the one FindAapt
  // chose.
  const std::string& AaptPath() const { return aaptPath_; }
  std::string AdbPath() const;
  std::string EmulatorManagerPath() const;

  // The four command lines. `serialOption` is empty or "-s SERIAL " as the device list reading
  // yields it; `launchComponent` is "package/activity" of letters, digits, "." and "_" only. The
  // manifest listing names platform-tools' aapt through ToolsPrefix, and one found in build-tools by
  // its full path, quoted.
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
  std::string aaptPath_;
};

}  // namespace velmora::sdk
