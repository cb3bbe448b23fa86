#include "sdk/SdkTools.h"

#include "process/CommandLine.h"
#include "sdk/BuildTools.h"

namespace velmora::sdk {
namespace {

bool IsSeparator(char c, const ToolNaming& naming) {
  // Windows accepts "/" as well as its own separator.
  return c == naming.separator || c == '/';
}

// The folder part of `path`, with its trailing separator; empty when it has none.
std::string_view FolderOf(std::string_view path, const ToolNaming& naming) {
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
  std::string_view parent = FolderOf(trimmed, naming);
  if (parent.empty()) return std::string(folder);
  return std::string(parent);
}

SdkTools::SdkTools(std::string sdkRoot, const ToolNaming& naming)
    : sdkRoot_(std::move(sdkRoot)), naming_(naming) {
  std::string platformTools = sdkRoot_ + "platform-tools" + naming_.separator;
  toolsPrefix_ = "\"" + process::EscapeInsideQuotes(platformTools);
  aaptPath_ = FindAapt(sdkRoot_, naming_);
}

SdkTools SdkTools::FromExecutable(std::string_view exePath, const ToolNaming& naming) {
  return SdkTools(SdkRootFromExecutable(exePath, naming), naming);
}

std::string SdkTools::AdbPath() const { return ToolPath("adb"); }

std::string SdkTools::EmulatorManagerPath() const { return sdkRoot_ + std::string(naming_.emulatorManager); }

std::string SdkTools::ToolPath(std::string_view tool) const {
  return sdkRoot_ + "platform-tools" + naming_.separator + std::string(tool) + std::string(naming_.exeSuffix);
}

std::string SdkTools::ApkArgument(std::string_view apkPath) const {
  if (!apkPath.empty() && apkPath.front() == '-') {
    return process::QuoteArgument(std::string(".") + naming_.separator + std::string(apkPath));
  }
  return process::QuoteArgument(apkPath);
}

std::string SdkTools::ManifestListingCommand(std::string_view apkPath) const {
  const std::string program =
      aaptPath_ == ToolPath("aapt") ? toolsPrefix_ + "aapt\"" : process::QuoteArgument(aaptPath_);
  return program + " l -a " + ApkArgument(apkPath);
}

std::string SdkTools::DeviceListingCommand() const { return toolsPrefix_ + "adb\" devices"; }

std::string SdkTools::InstallCommand(std::string_view serialOption, std::string_view apkPath) const {
  return toolsPrefix_ + "adb\" " + std::string(serialOption) + "install -r " + ApkArgument(apkPath);
}

std::string SdkTools::LaunchCommand(std::string_view serialOption, std::string_view launchComponent) const {
  return toolsPrefix_ + "adb\" " + std::string(serialOption) + "shell am start -n " + std::string(launchComponent);
}

}  // namespace velmora::sdk
