#pragma once
// Where the Android SDK's tools lie relative to this program, and the exact command lines that
// are passed to them. The program lies in a folder directly below the SDK root; adb is in the
// root's platform-tools folder, aapt there or in the newest build-tools folder (FindAapt), the
// emulator manager in the root itself, the emulator program in the root's emulator folder.
//
// Commands are data: a program and its arguments, each outside value (the SDK path, the APK path,
// a device serial) one whole argument. Nothing here quotes; base::CommandText shows a command in
// the tools' documented text form.

#include <string>
#include <string_view>
#include <vector>

#include "base/Command.h"
#include "sdk/ToolNaming.h"

namespace velmora::sdk {

// Every tool call is given this long before the runner gives up on it.
inline constexpr int kToolTimeoutMs = 10000;

// The parent folder of the folder that holds `exePath`, with a trailing separator. For a program
// in a root folder it is that root. Empty when `exePath` names no folder at all.
std::string SdkRootFromExecutable(std::string_view exePath, const ToolNaming& naming = HostNaming());

class SdkTools {
 public:
  // Settles which aapt is run (FindAapt) once, here: the check for it and its command name the
  // same file.
  explicit SdkTools(std::string sdkRoot, const ToolNaming& naming = HostNaming());

  static SdkTools FromExecutable(std::string_view exePath, const ToolNaming& naming = HostNaming());

  const std::string& SdkRoot() const { return sdkRoot_; }
  // The SDK root's platform-tools folder, with a trailing separator.
  std::string PlatformTools() const;

  // Plain file paths, for testing that a file exists and for messages. AaptPath is the one FindAapt
  // chose.
  const std::string& AaptPath() const { return aaptPath_; }
  std::string EmulatorManagerPath() const;
  // <root>emulator/emulator, with the executables' suffix: it is started by its file name.
  std::string EmulatorPath() const;

  // The commands. `serial` is empty (adb's one device) or a device's serial; a launch names the
  // package and its activity (as `am start -n` reads it), each of letters, digits, "." and "_"
  // only, and the command joins them as "package/activity". platform-tools' tools are named
  // without the executables' suffix, as their documented command lines show them (Windows adds
  // it); an aapt found in build-tools by its full path.
  base::Command ManifestListingCommand(std::string_view apkPath) const;
  base::Command DeviceListingCommand() const;
  // Starts adb's server, or does nothing when one already answers on adb's port.
  base::Command StartServerCommand() const;
  // `extraOptions` follow "-r" (adb passes them on to the package manager in this order).
  base::Command InstallCommand(std::string_view serial, std::string_view apkPath,
                               const std::vector<std::string>& extraOptions = {}) const;
  // The APKs of one app (a base and its splits) in one install: `adb install-multiple`; one path
  // alone is installed as InstallCommand does.
  base::Command InstallCommand(std::string_view serial, const std::vector<std::string>& apkPaths,
                               const std::vector<std::string>& extraOptions = {}) const;
  base::Command UninstallCommand(std::string_view serial, std::string_view package) const;
  base::Command LaunchCommand(std::string_view serial, std::string_view package, std::string_view activity) const;
  base::Command EmulatorManagerCommand() const;
  // The emulator program's list of virtual devices, one name a line; and its start of one of them.
  base::Command EmulatorListCommand() const;
  base::Command EmulatorStartCommand(std::string_view avdName) const;
  // Whether the device `serial` has finished booting: it answers "1" once it has.
  base::Command BootCompletedCommand(std::string_view serial) const;
  // After a launch: the process numbers of `package` (pidof, Android 7 on), the device's clock in
  // seconds since the epoch, and its crash buffer with each entry's time in those seconds.
  base::Command ProcessCheckCommand(std::string_view serial, std::string_view package) const;
  base::Command DeviceClockCommand(std::string_view serial) const;
  base::Command CrashBufferCommand(std::string_view serial) const;
  // One system property of the device (`getprop NAME`): what it answers is the value, or nothing.
  base::Command PropertyCommand(std::string_view serial, std::string_view name) const;
  // Copies the local file `localPath` to `devicePath` on the device (`adb push`), making the
  // device's folders on the way.
  base::Command PushCommand(std::string_view serial, std::string_view localPath, std::string_view devicePath) const;

 private:
  std::string ToolPath(std::string_view tool) const;
  // The APK path as it is passed to a tool: a path that begins with "-" gets the current folder
  // in front, so that no tool takes it for an option.
  std::string ApkArgument(std::string_view apkPath) const;
  // adb, aimed at `serial` when there is one.
  base::Command Adb(std::string_view serial) const;

  std::string sdkRoot_;
  ToolNaming naming_;
  std::string aaptPath_;
};

}  // namespace velmora::sdk
