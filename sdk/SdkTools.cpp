/*
 * Derives the SDK root from the program's own path and builds the tools' paths and command lines
 * from it; nothing is started here. FromExecutable passes the root to the constructor, which
 * settles the aapt path, and from then on the command methods only read the fields and return a
 * new command. Device commands begin with Adb, which places the serial ahead of the subcommand.
 * Paths of local files pass through ApkArgument first.
 */
#include "sdk/SdkTools.h"

#include "sdk/BuildTools.h"

namespace velmora::sdk {
namespace {

bool IsSeparator(char c, const ToolNaming& naming) {
  // Windows accepts "/" as well as its own separator.
  return c == naming.separator || c == '/';
}

// The folder part of `path`, with its trailing separator; empty when it has none.
std::string_view FolderOf(std::string_view path, const ToolNaming& naming) {
  // `i` is one past the character looked at, so the unsigned count stops at 0 without wrapping,
  // and substr(0, i) keeps the separator: "/sdk/tools/app" gives "/sdk/tools/".
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1], naming)) return path.substr(0, i);
  }
  return {};
}

}  // namespace

std::string SdkRootFromExecutable(std::string_view exePath, const ToolNaming& naming) {
  std::string_view folder = FolderOf(exePath, naming);
  if (folder.empty()) return {};
  // The executable's folder without its trailing separators, then its own folder part. A folder
  // that is a root ("/", "C:\") is its own parent.
  std::string_view trimmed = folder;
  while (trimmed.size() > 1 && IsSeparator(trimmed.back(), naming)) trimmed.remove_suffix(1);
  if (trimmed.size() == 1 || (trimmed.size() == 2 && trimmed[1] == ':')) return std::string(folder);
  // Works only on the trimmed text: "/sdk/tools" gives "/sdk/", while "/sdk/tools/" would give
  // itself again.
  std::string_view parent = FolderOf(trimmed, naming);
  if (parent.empty()) return std::string(folder);
  return std::string(parent);
}

// Members are initialised in the order the class declares them, so aaptPath_ has to stay declared
// after the two fields FindAapt reads. It is given sdkRoot_, since the parameter has been moved
// from by then. The copied naming still holds views, whose text must outlive this object.
SdkTools::SdkTools(std::string sdkRoot, const ToolNaming& naming)
    : sdkRoot_(std::move(sdkRoot)), naming_(naming), aaptPath_(FindAapt(sdkRoot_, naming_)) {}

SdkTools SdkTools::FromExecutable(std::string_view exePath, const ToolNaming& naming) {
  return SdkTools(SdkRootFromExecutable(exePath, naming), naming);
}

std::string SdkTools::PlatformTools() const { return sdkRoot_ + "platform-tools" + naming_.separator; }

std::string SdkTools::EmulatorManagerPath() const { return sdkRoot_ + std::string(naming_.emulatorManager); }

std::string SdkTools::EmulatorPath() const {
  return sdkRoot_ + "emulator" + naming_.separator + "emulator" + std::string(naming_.exeSuffix);
}

// Spelled exactly as FindAapt spells its platform-tools path, because ManifestListingCommand
// compares the two as strings.
std::string SdkTools::ToolPath(std::string_view tool) const {
  return PlatformTools() + std::string(tool) + std::string(naming_.exeSuffix);
}

std::string SdkTools::ApkArgument(std::string_view apkPath) const {
  // With POSIX naming "-x.apk" becomes "./-x.apk"; an empty path stays empty.
  if (!apkPath.empty() && apkPath.front() == '-') return std::string(".") + naming_.separator + std::string(apkPath);
  return std::string(apkPath);
}

base::Command SdkTools::ManifestListingCommand(std::string_view apkPath) const {
  // Equal paths mean that FindAapt settled on platform-tools, also when it found no aapt at all;
  // the command then drops the suffix. With Windows naming, the root "C:\sdk\" gives
  // "C:\sdk\platform-tools\aapt".
  base::Command command{aaptPath_ == ToolPath("aapt") ? PlatformTools() + "aapt" : aaptPath_, {}};
  command.Add("l").Add("-a").AddPath(ApkArgument(apkPath));
  return command;
}

base::Command SdkTools::Adb(std::string_view serial) const {
  base::Command command{PlatformTools() + "adb", {}};
  // "-s" is an option of adb itself and has to come before the subcommand, which callers add to
  // the returned command.
  if (!serial.empty()) command.Add("-s").Add(std::string(serial));
  return command;
}

base::Command SdkTools::DeviceListingCommand() const { return Adb({}).Add("devices"); }

base::Command SdkTools::StartServerCommand() const { return Adb({}).Add("start-server"); }

base::Command SdkTools::InstallCommand(std::string_view serial, std::string_view apkPath,
                                       const std::vector<std::string>& extraOptions) const {
  // "-r" lets the install replace an app that is already there and keep its data.
  base::Command command = Adb(serial).Add("install").Add("-r");
  for (const std::string& option : extraOptions) command.Add(option);
  return command.AddPath(ApkArgument(apkPath));
}

base::Command SdkTools::InstallCommand(std::string_view serial, const std::vector<std::string>& apkPaths,
                                       const std::vector<std::string>& extraOptions) const {
  // This call picks the overload for a single path, so it does not recurse.
  if (apkPaths.size() == 1) return InstallCommand(serial, apkPaths.front(), extraOptions);
  base::Command command = Adb(serial).Add("install-multiple").Add("-r");
  for (const std::string& option : extraOptions) command.Add(option);
  for (const std::string& apkPath : apkPaths) command.AddPath(ApkArgument(apkPath));
  return command;
}

base::Command SdkTools::UninstallCommand(std::string_view serial, std::string_view package) const {
  return Adb(serial).Add("uninstall").Add(std::string(package));
}

base::Command SdkTools::LaunchCommand(std::string_view serial, std::string_view package,
                                      std::string_view activity) const {
  // adb joins the words after "shell" into one line that the device's shell parses again, which is
  // why the names must keep to the characters the header allows.
  return Adb(serial).Add("shell").Add("am").Add("start").Add("-n").Add(std::string(package) + "/" +
                                                                       std::string(activity));
}

base::Command SdkTools::EmulatorManagerCommand() const { return {EmulatorManagerPath(), {}}; }

base::Command SdkTools::EmulatorListCommand() const { return base::Command{EmulatorPath(), {}}.Add("-list-avds"); }

base::Command SdkTools::EmulatorStartCommand(std::string_view avdName) const {
  return base::Command{EmulatorPath(), {}}.Add("-avd").Add(std::string(avdName));
}

base::Command SdkTools::BootCompletedCommand(std::string_view serial) const {
  return Adb(serial).Add("shell").Add("getprop").Add("sys.boot_completed");
}

base::Command SdkTools::ProcessCheckCommand(std::string_view serial, std::string_view package) const {
  return Adb(serial).Add("shell").Add("pidof").Add(std::string(package));
}

base::Command SdkTools::DeviceClockCommand(std::string_view serial) const {
  // "%s" gives whole seconds since the epoch, the same scale as the crash buffer's "-v epoch", so
  // the two can be compared.
  return Adb(serial).Add("shell").Add("date").Add("+%s");
}

base::Command SdkTools::PropertyCommand(std::string_view serial, std::string_view name) const {
  return Adb(serial).Add("shell").Add("getprop").Add(std::string(name));
}

base::Command SdkTools::PushCommand(std::string_view serial, std::string_view localPath,
                                    std::string_view devicePath) const {
  // The local path may begin with "-" just as an APK path may, so it gets the same treatment; the
  // device path is passed on unchanged.
  return Adb(serial).Add("push").AddPath(ApkArgument(localPath)).Add(std::string(devicePath));
}

base::Command SdkTools::CrashBufferCommand(std::string_view serial) const {
  // "-d" prints what the buffer holds and exits; without it logcat would wait for further entries
  // and the call would not end by itself.
  return Adb(serial).Add("shell").Add("logcat").Add("-b").Add("crash").Add("-d").Add("-v").Add("epoch");
}

}  // namespace velmora::sdk
