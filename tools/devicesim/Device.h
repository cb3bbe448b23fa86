#pragma once
// The simulated phone's state, shared by every connection: the files pushed to it, the packages
// installed on it (with version code, signer, splits, and whether the app has data), the open
// install sessions, the activity in front, the apps' running processes, the crash buffer, how far
// it has booted, and the record of what happened. Thread-safe.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Logcat.h"
#include "Manifest.h"
#include "Sha256.h"
#include "Socket.h"

namespace velmora::devicesim {

// A package on the device from the start; it has app data.
struct InstalledPackage {
  std::string name;
  std::int64_t versionCode = 0;
  std::string signer = "unsigned";  // in the form JudgeSigner gives
};

struct DeviceConfig {
  std::string productName = "velmora_sim";
  std::string model = "Velmora_Simulated_Device";
  std::string deviceName = "velmora_sim";
  std::vector<std::string> features;          // announced in the handshake, in this order
  std::optional<std::string> installFailure;  // every install answers "Failure [this]"
  bool refuseStarts = false;                  // every activity counts as missing for am start
  bool stallInstalls = false;                 // a streamed install takes its bytes, then never answers
  std::string aaptPath = "aapt";
  // What getprop tells of the hardware and the build.
  std::vector<std::string> abis = {"x86_64", "x86", "arm64-v8a", "armeabi-v7a"};  // preferred first
  int density = 420;                                                              // dots per inch
  std::string locale = "en-US";
  int sdk = 29;
  std::string apkDir;      // where received APKs are kept; empty: they are not kept
  std::string recordPath;  // empty: no record

  std::vector<InstalledPackage> installed;
  std::optional<int> minTargetSdk;         // Android 14's block of APKs that target older SDKs
  std::optional<std::uint64_t> freeSpace;  // bytes; a bigger APK does not fit
  bool requireSignatures = false;          // refuse unsigned APKs as a phone does

  // Apps that end as soon as one of their activities starts, by package: they crash with this
  // exception ("java.lang.X: message") thrown in onCreate, or finish themselves. A package named
  // in both crashes.
  std::map<std::string, std::string> crashOnStart;
  std::set<std::string> exitsOnStart;

  // Booting, counted from the device's start: handshakes wait unanswered (adb lists the device
  // offline) for `offlineFor`; sys.boot_completed reads `bootPendingValue` and the package and
  // activity managers are missing until `bootAfter` (never, when unset).
  std::chrono::milliseconds offlineFor{0};
  std::optional<std::chrono::milliseconds> bootAfter = std::chrono::milliseconds(0);
  std::string bootPendingValue;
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
  std::vector<std::string> options;         // as given, without -S SIZE and the path
  bool allowDowngrade = false;              // -d
  bool allowTestOnly = false;               // -t
  bool bypassLowTargetSdk = false;          // --bypass-low-target-sdk-block
};
std::optional<InstallRequest> ReadInstallCommand(const std::vector<std::string>& argv);

// `install-write [-S SIZE] SESSION NAME [PATH|-]` read from the same three forms: an APK written
// into an install session under NAME, from a file on the device or (PATH "-" or none) streamed.
struct SessionWrite {
  std::optional<std::uint64_t> streamSize;
  int session = 0;
  std::string name;
  std::string path;  // empty: the APK follows on standard input
};
std::optional<SessionWrite> ReadSessionWrite(const std::vector<std::string>& argv);

// What `cmd SERVICE ...` answers while the system service is not up yet (before boot completes).
CommandResult NotBootedAnswer(std::string_view service);
// What the package manager answers for an install session that is not open (or no longer).
CommandResult NoAccessToSession(int session);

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
  // Reads the APK's manifest and signer and installs it unless it conflicts with the device's
  // state; returns the line pm prints ("Success" or "Failure [...]"), without line break.
  std::string FinishInstall(IncomingApk& apk, const InstallRequest& request);

  // Install sessions, as adb install-multiple drives them: install-create opens one, install-write
  // stages an APK in it under a name (a second APK under the same name replaces the first),
  // install-commit installs the staged APKs as one package, or refuses them all and leaves the
  // device as it was, and install-abandon drops them. A session ends with its commit or abandon.
  bool HasSession(int id) const;
  // Reads the APK's manifest and signer and stages it; what pm prints.
  CommandResult WriteSession(const SessionWrite& write, IncomingApk& apk);

  // Whether adb's handshake is answered yet, and a wait for that (false when `stop` is raised).
  bool Online() const;
  bool WaitUntilOnline(const std::atomic<bool>& stop) const;
  bool Booted() const;

  // Runs a shell command line's words: am, pm, cmd, getprop, logcat and a few shell tools.
  CommandResult Run(std::vector<std::string> argv);

 private:
  CommandResult RunAm(const std::vector<std::string>& args);
  CommandResult RunPm(const std::vector<std::string>& args);
  CommandResult StartActivity(const std::vector<std::string>& args);
  CommandResult Getprop(const std::vector<std::string>& args) const;
  CommandResult Remove(const std::vector<std::string>& args);
  CommandResult Pidof(const std::vector<std::string>& args) const;
  CommandResult Logcat(const std::vector<std::string>& args) const;
  CommandResult CreateSession(const std::vector<std::string>& args);
  CommandResult WriteSessionFile(const std::vector<std::string>& argv);
  CommandResult CommitSession(const std::vector<std::string>& args);
  CommandResult AbandonSession(const std::vector<std::string>& args);
  std::map<std::string, std::string> Properties() const;

  // An APK as received: what aapt and the signature say of it, and its saved copy ("-": none).
  struct ReceivedApk {
    PackageInfo info;
    std::string signer;
    std::uint64_t size = 0;
    std::string sha;
    std::string saved = "-";
  };
  ReceivedApk Examine(IncomingApk& apk);
  // Android's answer when the APK conflicts with the device's state; empty when it may install.
  std::string Conflict(const PackageInfo& info, const std::string& signer, std::uint64_t size, int number,
                       const InstallRequest& request) const;
  // Installs `info` (the base) with its splits, replacing every APK an earlier version had. Called
  // with mutex_ held.
  void Replace(const PackageInfo& info, const std::string& signer, std::set<std::string> splits);
  void RecordInstalled(const std::string& name);
  // The running process of `package`, started now if it has none, as Android keeps one per app.
  // Called with mutex_ held.
  int ProcessOf(const std::string& package);
  // The app is stopped: its activity leaves the front and its processes end. Called with mutex_
  // held.
  void StopApp(const std::string& package);

  struct InstalledApp {
    PackageInfo info;  // of the base APK
    std::string signer;
    bool hasData = false;
    std::set<std::string> splits;  // the split APKs' names
  };
  struct Session {
    InstallRequest request;
    std::vector<std::pair<std::string, ReceivedApk>> staged;  // by the name written, in order
  };

  const DeviceConfig config_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  UniqueFd record_;
  mutable std::mutex mutex_;
  struct StoredFile {
    std::uint32_t mode = 0;
    std::uint32_t mtime = 0;
    std::string bytes;
  };
  std::map<std::string, StoredFile> files_;
  std::map<std::string, InstalledApp> packages_;
  std::string frontComponent_;
  struct Process {
    int pid = 0;
    std::string name;  // an app's process is named by its package
  };
  std::vector<Process> processes_;  // running, in the order they started
  int nextPid_ = 10000;             // counted up, never reused, so that runs repeat exactly
  std::vector<LogEntry> crashBuffer_;
  std::map<int, Session> sessions_;
  int installCount_ = 0;  // numbers received APKs and sessions alike, as Android numbers its sessions
};

}  // namespace velmora::devicesim
