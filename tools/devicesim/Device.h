#pragma once
// The simulated phone's state, shared by every connection: the files pushed to it, the packages
// installed on it, the activity in front, and the record of what happened. Thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Manifest.h"
#include "Sha256.h"
#include "Socket.h"

namespace velmora::devicesim {

struct DeviceConfig {
  std::string productName = "velmora_sim";
  std::string model = "Velmora_Simulated_Device";
  std::string deviceName = "velmora_sim";
  std::vector<std::string> features;           // announced in the handshake, in this order
  std::optional<std::string> installFailure;   // every install answers "Failure [this]"
  bool refuseStarts = false;                   // every activity counts as missing for am start
  bool stallInstalls = false;                  // a streamed install takes its bytes, then never answers
  std::string aaptPath = "aapt";
  std::string apkDir;      // where received APKs are kept; empty: they are not kept
  std::string recordPath;  // empty: no record
};

struct CommandResult {
  std::string out;
  std::string err;
  int exitCode = 0;
};

// An install request read from a command line: `pm install`, `cmd package install`, or abb's
// `package install`.
struct InstallRequest {
  std::optional<std::uint64_t> streamSize;  // -S SIZE: the APK follows on standard input
  std::string path;                         // otherwise a file on the device
};
std::optional<InstallRequest> ReadInstallCommand(const std::vector<std::string>& argv);

// An APK being received; bytes go straight to a file so large ones need no memory.
class IncomingApk {
 public:
  IncomingApk() = default;
  IncomingApk(const IncomingApk&) = delete;
  IncomingApk& operator=(const IncomingApk&) = delete;
  // A scratch copy that was never finished (adb went away mid-stream) is removed.
  ~IncomingApk();
  bool Feed(std::string_view bytes);
  std::uint64_t Size() const { return size_; }

 private:
  friend class Device;
  UniqueFd file_;
  std::string path_;
  bool keep_ = false;
  bool finished_ = false;
  int number_ = 0;
  std::uint64_t size_ = 0;
  Sha256 sha_;
};

class Device {
 public:
  explicit Device(DeviceConfig config);

  const DeviceConfig& Config() const { return config_; }
  // The CNXN payload: "device::ro.product.name=...;...;features=..."
  std::string Banner() const;
  // Appends one line to the record file at once.
  void Record(std::string_view line);

  struct FileStat {
    std::uint32_t mode = 0;
    std::uint32_t size = 0;
    std::uint32_t mtime = 0;
  };
  FileStat Stat(const std::string& path) const;
  void StoreFile(const std::string& path, std::uint32_t mode, std::string bytes);
  std::optional<std::string> ReadFile(const std::string& path) const;

  // A fresh APK to receive, or null when no file could be made for it.
  std::unique_ptr<IncomingApk> BeginInstall();
  // Reads the APK's manifest and installs it; returns the line pm prints, without line break.
  std::string FinishInstall(IncomingApk& apk);

  // Runs a shell command line's words: am, pm, cmd, getprop and a few shell tools.
  CommandResult Run(std::vector<std::string> argv);

 private:
  CommandResult RunAm(const std::vector<std::string>& args);
  CommandResult RunPm(const std::vector<std::string>& args);
  CommandResult StartActivity(const std::vector<std::string>& args);
  CommandResult Getprop(const std::vector<std::string>& args) const;
  CommandResult Remove(const std::vector<std::string>& args);
  std::map<std::string, std::string> Properties() const;

  const DeviceConfig config_;
  UniqueFd record_;
  mutable std::mutex mutex_;
  struct StoredFile {
    std::uint32_t mode = 0;
    std::uint32_t mtime = 0;
    std::string bytes;
  };
  std::map<std::string, StoredFile> files_;
  std::map<std::string, PackageInfo> packages_;
  std::string frontComponent_;
  int installCount_ = 0;
};

}  // namespace velmora::devicesim
