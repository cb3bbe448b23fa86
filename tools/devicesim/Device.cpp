/*
 * Plays an Android device for the shell commands adb sends: Run picks a handler by the first word,
 * and each handler answers with output, error text and exit code. Packages, files, install
 * sessions, processes and the crash buffer live in memory under one mutex. APK bytes go from
 * BeginInstall through Feed to FinishInstall or WriteSession; Examine then reads what arrived,
 * Conflict decides on refusal and Replace updates the package table. Replace, StopApp and
 * ProcessOf expect the mutex to be held, while Record, RecordInstalled and Conflict take it
 * themselves, so facts are gathered under the lock and recorded after it is released.
 */
#include "Device.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "InstallSet.h"
#include "Program.h"
#include "Signer.h"

namespace velmora::devicesim {

namespace {

constexpr int kAaptTimeoutMs = 20000;
// Octal: the directory type bit 040000 with permissions 0771.
constexpr std::uint32_t kDirectoryMode = 040771;

// substr clamps to the end of the text, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Gives an empty list when `from` is at or past the end, so handlers can be called for a bare
// program name without a check first.
std::vector<std::string> Tail(const std::vector<std::string>& words, std::size_t from) {
  return from < words.size() ? std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(from), words.end())
                             : std::vector<std::string>{};
}

// Redirections are the shell's business, not the command's: adb appends `</dev/null` to rm.
std::vector<std::string> DropRedirections(std::vector<std::string> words) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Matches an operator with or without its target attached: `</dev/null`, `>log`, or a
    // descriptor digit first as in `2>/dev/null`. So {rm, -f, a, </dev/null} keeps its first three
    // words.
    bool redirect = StartsWith(word, "<") || StartsWith(word, ">") ||
                    (word.size() >= 2 && word[0] >= '0' && word[0] <= '9' && word[1] == '>');
    if (!redirect) {
      kept.push_back(std::move(words[i]));
    } else if (word == "<" || word == ">" || word == ">>") {
      // A bare operator has its target in the next word, as in `echo a > log`, and that word must
      // go too or it would look like an argument.
      ++i;
    }
  }
  return kept;
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) {
      joined.push_back(' ');
    }
    joined += word;
  }
  return joined;
}

// The whole text must be a number: "12k", a sign, empty text and a value beyond 64 bits all fail.
// The value may have been written even then, as with 12 from "12k", so callers use it only on
// success.
bool ParseSize(std::string_view text, std::uint64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// from_chars accepts a minus sign for an int, so the last test is what turns away "-3" as well as
// "0".
bool ParseSession(std::string_view text, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0;
}

// The first word after `pm`, `cmd package` or abb's `package`, or an empty span.
std::size_t PackageVerb(const std::vector<std::string>& argv) {
  // The result is an index into argv: 1 for {pm, install}, 2 for {cmd, package, install}. No
  // match, or no word after the wrapper, gives argv.size(), so a caller must compare with the size
  // before it indexes.
  if (argv.size() >= 2 && (argv[0] == "pm" || argv[0] == "package")) {
    return 1;
  }
  if (argv.size() >= 3 && argv[0] == "cmd" && argv[1] == "package") {
    return 2;
  }
  return argv.size();
}

// The Android release that an SDK level ships as; empty for a level this table does not know.
std::string ReleaseOf(int sdk) {
  static const std::map<int, std::string> kReleases = {
      {21, "5.0"}, {22, "5.1"}, {23, "6.0"}, {24, "7.0"}, {25, "7.1.1"}, {26, "8.0.0"}, {27, "8.1.0"}, {28, "9"},
      {29, "10"},  {30, "11"},  {31, "12"},  {32, "12"},  {33, "13"},    {34, "14"},    {35, "15"},    {36, "16"}};
  auto found = kReleases.find(sdk);
  return found == kReleases.end() ? std::string() : found->second;
}

bool Is64BitAbi(std::string_view abi) {
  return abi == "arm64-v8a" || abi == "x86_64" || abi == "mips64" || abi == "riscv64";
}

// Without a value in only64 the whole list is joined; true keeps the 64-bit ABIs and false the
// others. For {arm64-v8a, armeabi-v7a}, false gives "armeabi-v7a". The order is kept and no match
// gives an empty string.
std::string JoinAbis(const std::vector<std::string>& abis, std::optional<bool> only64) {
  std::string joined;
  for (const std::string& abi : abis) {
    if (!only64 || Is64BitAbi(abi) == *only64) {
      joined += (joined.empty() ? "" : ",") + abi;
    }
  }
  return joined;
}

// The device's clock is the host's.
CommandResult Date(const std::vector<std::string>& args) {
  // The entire argument list is compared, so an extra word is refused as well as another format.
  if (args != std::vector<std::string>{"+%s"}) {
    return {"", "date: this device only simulates date +%s\n", 255};
  }
  return {std::to_string(std::time(nullptr)) + "\n", "", 0};
}

}  // namespace

// The same answer serves an id that was never created, one already committed and one abandoned,
// since each is simply absent from the session table.
CommandResult NoAccessToSession(int session) {
  constexpr int kException = 255;
  return {"",
          "Exception occurred while executing:\njava.lang.SecurityException: Caller has no access to session " +
              std::to_string(session) + "\n",
          kException};
}

CommandResult NotBootedAnswer(std::string_view service) {
  constexpr int kNoService = 20;
  return {"", "cmd: Can't find service: " + std::string(service) + "\n", kNoService};
}

namespace {

// The options of `install` and `install-create` from `first` on.
std::optional<InstallRequest> ReadInstallOptions(const std::vector<std::string>& argv, std::size_t first) {
  // These options take the next word as their value. Without the list, the value in `install -i
  // com.shop -S 100` would be read as the APK's path, and the recorded options would lose it.
  static const std::vector<std::string_view> kValueOptions = {
      "-i", "--user", "--install-location", "--originating-uri", "--referrer", "--abi", "-p", "--pkg"};
  InstallRequest request;
  for (std::size_t i = first; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    // The size goes to streamSize and stays out of the recorded options. A size that does not
    // parse rejects the whole command; a `-S` with nothing after it falls through and is kept as a
    // plain option.
    if (word == "-S" && i + 1 < argv.size()) {
      std::uint64_t size = 0;
      if (!ParseSize(argv[++i], size)) {
        return std::nullopt;
      }
      request.streamSize = size;
      continue;
    }
    // A word that is neither an option nor an option's value is the path; if there are several,
    // the last one wins.
    if (!StartsWith(word, "-")) {
      request.path = word;
      continue;
    }
    // Options this code has no use for are kept too, because FinishInstall and CommitSession
    // record the full list.
    request.options.push_back(word);
    if (std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end() && i + 1 < argv.size()) {
      request.options.push_back(argv[++i]);
    }
    request.allowDowngrade = request.allowDowngrade || word == "-d";
    request.allowTestOnly = request.allowTestOnly || word == "-t";
    request.bypassLowTargetSdk = request.bypassLowTargetSdk || word == "--bypass-low-target-sdk-block";
  }
  return request;
}

}  // namespace

// An empty result means either another command or an install whose size did not parse. The parse
// starts after the verb, so `pm install` and `cmd package install` give the same request.
std::optional<InstallRequest> ReadInstallCommand(const std::vector<std::string>& argv) {
  const std::size_t verb = PackageVerb(argv);
  if (verb >= argv.size() || argv[verb] != "install") {
    return std::nullopt;
  }
  return ReadInstallOptions(argv, verb + 1);
}

std::optional<SessionWrite> ReadSessionWrite(const std::vector<std::string>& argv) {
  const std::size_t verb = PackageVerb(argv);
  if (verb >= argv.size() || argv[verb] != "install-write") {
    return std::nullopt;
  }
  SessionWrite write;
  std::size_t at = verb + 1;
  if (at + 1 < argv.size() && argv[at] == "-S") {
    std::uint64_t size = 0;
    if (!ParseSize(argv[at + 1], size)) {
      return std::nullopt;
    }
    write.streamSize = size;
    at += 2;
  }
  // After the optional size there must be a session and a name, then at most one more word. {pm,
  // install-write, -S, 100, 7, base.apk, -} has 7 words and `at` is 4 here: 6 is not above 7 and 7
  // is not below 7, so it passes. The count tests come first because the later ones index argv.
  if (at + 2 > argv.size() || at + 3 < argv.size() || !ParseSession(argv[at], write.session) || argv[at + 1].empty()) {
    return std::nullopt;
  }
  write.name = argv[at + 1];
  // An empty path stands for standard input, whether the word was "-" or left out;
  // WriteSessionFile relies on that.
  if (at + 3 == argv.size() && argv[at + 2] != "-") {
    write.path = argv[at + 2];
  }
  return write;
}

// Cleans up after an install dropped before Examine, such as a failed Feed or a session that is
// not open. Examine sets finished_ because from then on it deals with the file itself, and keep_
// marks files that belong in the configured APK directory.
IncomingApk::~IncomingApk() {
  if (!finished_ && !keep_ && !path_.empty()) {
    ::unlink(path_.c_str());
  }
}

// May be called repeatedly with consecutive pieces. Hash and size count the bytes received, before
// they are written, so after a false result they can be ahead of the file and the install has to
// be given up.
bool IncomingApk::Feed(std::string_view bytes) {
  sha_.Update(bytes);
  size_ += bytes.size();
  while (!bytes.empty()) {
    // write may take only part of the bytes, so the loop drops what was taken and goes on with the
    // rest; an interrupted call is simply repeated.
    ssize_t written = ::write(file_.Get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

Device::Device(DeviceConfig config) : config_(std::move(config)) {
  // The record has to be open before the loop below, which writes a line for each preinstalled
  // package. Opening in append mode keeps the lines of earlier runs.
  if (!config_.recordPath.empty()) {
    record_ = UniqueFd(::open(config_.recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  }
  for (const InstalledPackage& package : config_.installed) {
    PackageInfo info;
    info.name = package.name;
    info.versionCode = package.versionCode;
    // A preinstalled package starts with data and without splits, unlike a fresh install, which
    // Replace marks as having no data.
    packages_[package.name] = InstalledApp{info, package.signer, true, {}};
    RecordInstalled(package.name);
  }
}

// Measured on the steady clock, so a change of the host's wall clock neither shortens nor prolongs
// the offline time.
bool Device::Online() const { return std::chrono::steady_clock::now() - started_ >= config_.offlineFor; }

// Polls every 20 ms so that a raised stop flag ends the wait soon. False means stopped while still
// offline; a device already online gives true without a look at the flag.
bool Device::WaitUntilOnline(const std::atomic<bool>& stop) const {
  while (!Online()) {
    if (stop.load()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A configuration without bootAfter describes a device that does not finish booting, however long
// it runs.
bool Device::Booted() const {
  return config_.bootAfter && std::chrono::steady_clock::now() - started_ >= *config_.bootAfter;
}

void Device::RecordInstalled(const std::string& name) {
  // The line is built under the lock but written after the block ends, because Record locks the
  // same mutex. If the package has been uninstalled in the meantime, no line is written.
  std::string line;
  {
    std::lock_guard lock(mutex_);
    auto found = packages_.find(name);
    if (found == packages_.end()) {
      return;
    }
    line = "installed " + name + " " + std::to_string(found->second.info.versionCode) + " " + found->second.signer +
           (found->second.hasData ? " data" : " no-data");
  }
  Record(line);
}

std::string Device::Banner() const {
  std::string banner = "device::ro.product.name=" + config_.productName + ";ro.product.model=" + config_.model +
                       ";ro.product.device=" + config_.deviceName + ";";
  if (!config_.features.empty()) {
    banner += "features=" + JoinWords(config_.features);
    for (char& c : banner) {
      if (c == ' ') {
        c = ',';
      }
    }
  }
  return banner;
}

// Does nothing without an open record file. It locks mutex_ near its end, so a caller must have
// released the mutex.
void Device::Record(std::string_view line) {
  if (!record_.Valid()) {
    return;
  }
  // One write per line: with O_APPEND a reader never sees half a line from us.
  std::string text(line);
  // Text from a command, such as a component name, may contain line breaks or NUL bytes; turning
  // them into spaces keeps one call to one line.
  for (char& c : text) {
    if (c == '\n' || c == '\0') {
      c = ' ';
    }
  }
  text.push_back('\n');
  std::lock_guard lock(mutex_);
  [[maybe_unused]] ssize_t written = ::write(record_.Get(), text.data(), text.size());
}

Device::FileStat Device::Stat(const std::string& path) const {
  std::string trimmed = path;
  // Trailing slashes are dropped so that "/data/local/tmp/" matches its entry below; the size test
  // keeps "/" itself from becoming empty.
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  // These directories exist only as this list, not in files_, so they need no lock. Another path
  // that was not stored gets a default FileStat.
  if (trimmed == "/" || trimmed == "/data" || trimmed == "/data/local" || trimmed == "/data/local/tmp" ||
      trimmed == "/sdcard") {
    return {kDirectoryMode, 4096, 0};
  }
  std::lock_guard lock(mutex_);
  auto found = files_.find(trimmed);
  if (found == files_.end()) {
    return {};
  }
  return {found->second.mode, static_cast<std::uint32_t>(found->second.bytes.size()), found->second.mtime};
}

// Storing to a path already present replaces its bytes, mode and time together.
void Device::StoreFile(const std::string& path, std::uint32_t mode, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[path] = StoredFile{mode, static_cast<std::uint32_t>(std::time(nullptr)), std::move(bytes)};
}

// Returns a copy, so the caller can go on using the bytes after the lock is gone, even if the file
// is removed or stored anew.
std::optional<std::string> Device::ReadFile(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = files_.find(path);
  if (found == files_.end()) {
    return std::nullopt;
  }
  return found->second.bytes;
}

std::unique_ptr<IncomingApk> Device::BeginInstall() {
  auto apk = std::make_unique<IncomingApk>();
  {
    std::lock_guard lock(mutex_);
    // CreateSession draws session ids from this counter too, so a streamed install and a session
    // do not share a number, and neither do the files named after it.
    apk->number_ = ++installCount_;
  }
  if (!config_.apkDir.empty()) {
    apk->keep_ = true;
    apk->path_ = config_.apkDir + "/" + std::to_string(apk->number_) + ".apk";
    apk->file_ = UniqueFd(::open(apk->path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-devicesim-XXXXXX.apk";
    // mkostemps wants the six X's just before a suffix of the given length, here the 4 characters
    // of ".apk". It writes the chosen name into the pattern, so path_ can be set only afterwards.
    apk->file_ = UniqueFd(::mkostemps(pattern.data(), 4, O_CLOEXEC));
    apk->path_ = pattern;
  }
  // The file could not be opened; callers test for null before they feed bytes and report a
  // failure in its place.
  if (!apk->file_.Valid()) {
    return nullptr;
  }
  return apk;
}

// Returns the failure text, or an empty string if the install may go ahead; it changes nothing.
// The number only shapes the temporary path in messages: 7 gives /data/app/vmdl7.tmp/base.apk. For
// a session, size is the sum over its APKs.
std::string Device::Conflict(const PackageInfo& info, const std::string& signer, std::uint64_t size, int number,
                             const InstallRequest& request) const {
  // In the order Android checks: room for the copy; the light parse (the package, its version
  // against the installed copy's); the full parse with its certificates; the device's rules
  // (test-only, target SDK); last the installed copy's signer.
  if (config_.freeSpace && size > *config_.freeSpace) {
    return "INSTALL_FAILED_INSUFFICIENT_STORAGE";
  }
  const std::string tmpApk = "/data/app/vmdl" + std::to_string(number) + ".tmp/base.apk";
  if (info.name.empty()) {
    return "INSTALL_PARSE_FAILED_NOT_APK: Failed to parse " + tmpApk + ": Failed to load asset path";
  }
  // A copy is taken so that the version and signer checks below can run without holding the mutex.
  std::optional<InstalledApp> installed;
  {
    std::lock_guard lock(mutex_);
    if (auto found = packages_.find(info.name); found != packages_.end()) {
      installed = found->second;
    }
  }
  // Only a lower version is refused: 5 over 5 passes, 4 over 5 fails unless the request carried
  // `-d`.
  if (installed && info.versionCode < installed->info.versionCode && !request.allowDowngrade) {
    return "INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code " +
           std::to_string(info.versionCode) + " is older than current " + std::to_string(installed->info.versionCode);
  }
  if (config_.requireSignatures && signer == kUnsigned) {
    return "INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from " + tmpApk +
           ": Attempt to get length of null array";
  }
  if (info.testOnly && !request.allowTestOnly) {
    return "INSTALL_FAILED_TEST_ONLY: installPackageLI";
  }
  if (config_.minTargetSdk && info.targetSdk < *config_.minTargetSdk && !request.bypassLowTargetSdk) {
    return "INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version " +
           std::to_string(*config_.minTargetSdk) + ", but found " + std::to_string(info.targetSdk);
  }
  if (installed && installed->signer != signer) {
    return "INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package " + info.name +
           " signatures do not match previously installed version; ignoring!";
  }
  return {};
}

// Ends the receiving phase: the file is closed here, so no Feed may follow. The manifest and
// signer are read from path_ before the file is renamed or deleted, and no lock is held while aapt
// runs.
Device::ReceivedApk Device::Examine(IncomingApk& apk) {
  apk.finished_ = true;
  apk.file_.Reset();
  ReceivedApk received;
  received.size = apk.size_;
  received.sha = apk.sha_.FinishHex();
  ProgramResult dump =
      RunProgram({config_.aaptPath, "dump", "xmltree", apk.path_, "AndroidManifest.xml"}, kAaptTimeoutMs);
  // If aapt fails or times out, info stays as constructed; Conflict answers an empty package name
  // with INSTALL_PARSE_FAILED_NOT_APK.
  if (dump.finished && dump.exitCode == 0) {
    received.info = ReadManifestTree(dump.output);
  }
  received.signer = JudgeSigner(apk.path_);
  if (apk.keep_) {
    received.saved = apk.path_;
    if (!received.info.name.empty()) {
      std::string named = config_.apkDir + "/" + std::to_string(apk.number_) + "-" + received.info.name + ".apk";
      // A kept file gets the package in its name, such as 3.apk to 3-com.shop.apk. If the rename
      // fails, `saved` still holds the numbered name, which is where the file then is.
      if (std::rename(apk.path_.c_str(), named.c_str()) == 0) {
        received.saved = named;
      }
    }
  } else {
    ::unlink(apk.path_.c_str());
  }
  return received;
}

// The caller holds mutex_, as StopApp needs it too and the whole switch must look like one step to
// other threads.
void Device::Replace(const PackageInfo& info, const std::string& signer, std::set<std::string> splits) {
  // An update stops the app; the app keeps its data.
  StopApp(info.name);
  // The old entry has to be read before the assignment overwrites it. A package not seen before
  // gets hasData false.
  auto found = packages_.find(info.name);
  const bool hasData = found != packages_.end() && found->second.hasData;
  packages_[info.name] = InstalledApp{info, signer, hasData, std::move(splits)};
}

std::string Device::FinishInstall(IncomingApk& apk, const InstallRequest& request) {
  const ReceivedApk received = Examine(apk);
  const PackageInfo& info = received.info;
  Record("install-options " + (request.options.empty() ? std::string("-") : JoinWords(request.options)));
  // A configured failure replaces the checks altogether, so even a sound APK gets it.
  std::string failure = config_.installFailure ? *config_.installFailure
                                               : Conflict(info, received.signer, received.size, apk.number_, request);
  const std::string package = info.name.empty() ? std::string("-") : info.name;
  const std::string facts = package + " " + std::to_string(received.size) + " " + received.sha + " " + received.saved;
  if (!failure.empty()) {
    // find_first_of stops at the first colon or space, so only the code is recorded:
    // "INSTALL_FAILED_TEST_ONLY: installPackageLI" becomes INSTALL_FAILED_TEST_ONLY. A text with
    // neither is kept whole.
    Record("install-failed " + facts + " " + failure.substr(0, failure.find_first_of(": ")));
    return "Failure [" + failure + "]";
  }
  {
    std::lock_guard lock(mutex_);
    Replace(info, received.signer, {});
  }
  Record("install " + facts);
  RecordInstalled(info.name);
  return "Success";
}

bool Device::HasSession(int id) const {
  std::lock_guard lock(mutex_);
  return sessions_.count(id) > 0;
}

namespace {

// The list still begins with the verb, so {install-commit, 7} has exactly two words and the id is
// the second.
std::optional<int> SessionArgument(const std::vector<std::string>& args) {
  int id = 0;
  if (args.size() != 2 || !ParseSession(args[1], id)) {
    return std::nullopt;
  }
  return id;
}

}  // namespace

CommandResult Device::CreateSession(const std::vector<std::string>& args) {
  std::optional<InstallRequest> request = ReadInstallOptions(args, 1);
  if (!request) {
    return {"", "Error: this device only simulates install-create [OPTIONS] [-S SIZE]\n", 1};
  }
  for (const std::string& option : request->options) {
    if (option == "-p" || option == "--pkg" || option == "--multi-package" || option == "--staged" ||
        option == "--apex") {
      return {"", "Error: this device only simulates full installs of one package; " + option + " is not simulated\n",
              1};
    }
  }
  // The bytes arrive later through install-write, each with its own size, so the session keeps
  // only options and flags for the commit.
  request->streamSize.reset();
  request->path.clear();
  int id = 0;
  {
    std::lock_guard lock(mutex_);
    id = ++installCount_;
    sessions_[id] = Session{std::move(*request), {}};
  }
  return {"Success: created install session [" + std::to_string(id) + "]\n", "", 0};
}

CommandResult Device::WriteSession(const SessionWrite& write, IncomingApk& apk) {
  // Checked before the costly Examine. On this early return the APK stays unfinished, and its
  // destructor removes a temporary file.
  if (!HasSession(write.session)) {
    return NoAccessToSession(write.session);
  }
  ReceivedApk received = Examine(apk);
  Record("session-write " + std::to_string(write.session) + " " + write.name + " " + std::to_string(received.size) +
         " " + received.sha + " " + received.saved);
  // Built now because `received` is moved into the session further down.
  const std::string answer = "Success: streamed " + std::to_string(received.size) + " bytes\n";
  // Examine ran without the lock, so another command may have ended the session since the first
  // check; it has to be looked up again.
  std::lock_guard lock(mutex_);
  auto session = sessions_.find(write.session);
  if (session == sessions_.end()) {
    return NoAccessToSession(write.session);  // abandoned while the APK arrived
  }
  auto& staged = session->second.staged;
  auto same = std::find_if(staged.begin(), staged.end(), [&](const auto& entry) { return entry.first == write.name; });
  // A name written twice replaces the earlier APK in its old position. The order matters because
  // CommitSession takes the package name for its record from the first entry.
  if (same != staged.end()) {
    same->second = std::move(received);
  } else {
    staged.emplace_back(write.name, std::move(received));
  }
  return {answer, "", 0};
}

CommandResult Device::WriteSessionFile(const std::vector<std::string>& argv) {
  std::optional<SessionWrite> write = ReadSessionWrite(argv);
  if (!write) {
    return {"", "Error: this device only simulates install-write [-S SIZE] SESSION NAME [PATH|-]\n", 1};
  }
  if (write->path.empty()) {
    // Standard input reaches only a streamed service (exec: or abb_exec:), which knows its size.
    return {"", "Error: must specify a APK size\n", 1};
  }
  std::optional<std::string> bytes = ReadFile(write->path);
  if (!bytes) {
    return {"", "Error: Unable to open file: " + write->path + "\n", 1};
  }
  // A file already on the device goes through the same IncomingApk steps as a streamed one, so it
  // gets the same hash, size and record.
  std::unique_ptr<IncomingApk> apk = BeginInstall();
  if (!apk || !apk->Feed(*bytes)) {
    return {"", "Error: failed to write; No space left on device\n", 1};
  }
  return WriteSession(*write, *apk);
}

CommandResult Device::CommitSession(const std::vector<std::string>& args) {
  std::optional<int> id = SessionArgument(args);
  if (!id) {
    return {"", "Error: this device only simulates install-commit SESSION\n", 1};
  }
  // The session is moved out of the table so that judging it needs no lock, and a second commit of
  // the same id already finds nothing.
  Session session;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(*id);
    if (found == sessions_.end()) {
      return NoAccessToSession(*id);
    }
    // A commit ends the session whatever its outcome.
    session = std::move(found->second);
    sessions_.erase(found);
  }
  const InstallRequest& request = session.request;
  Record("install-options " + (request.options.empty() ? std::string("-") : JoinWords(request.options)));
  const std::string stageDir = "/data/app/vmdl" + std::to_string(*id) + ".tmp/";
  std::vector<StagedApk> apks;
  std::uint64_t size = 0;
  for (const auto& [name, received] : session.staged) {
    apks.push_back(StagedApk{stageDir + name, received.info, received.signer});
    size += received.size;
  }
  SetVerdict verdict = JudgeInstallSet(apks, config_.requireSignatures);
  std::string failure = config_.installFailure ? *config_.installFailure : verdict.failure;
  // verdict.base is a usable index only when the set was accepted, so it is read only without a
  // failure. The pointer goes into `apks`, which must not grow or change from here on.
  const PackageInfo* base = failure.empty() ? &apks[verdict.base].info : nullptr;
  // The set is judged first, then its base is checked like a single APK, but against the size of
  // the whole set: a base of 60 bytes and a split of 40 need room for 100.
  if (base) {
    failure = Conflict(*base, apks[verdict.base].signer, size, *id, request);
  }
  // A dash stands in for an unknown package, which keeps the number of fields in the recorded line
  // the same.
  std::string package = apks.empty() || apks.front().info.name.empty() ? std::string("-") : apks.front().info.name;
  const std::string facts = std::to_string(*id) + " " + package + " " + std::to_string(size);
  if (!failure.empty()) {
    Record("session-failed " + facts + " " + failure.substr(0, failure.find_first_of(": ")));
    return {"Failure [" + failure + "]\n", "", 1};
  }
  std::string splits = "base";
  for (const std::string& split : verdict.splits) {
    splits += "," + split;
  }
  {
    std::lock_guard lock(mutex_);
    Replace(*base, apks[verdict.base].signer, verdict.splits);
  }
  Record("session-install " + facts);
  RecordInstalled(base->name);
  Record("splits " + base->name + " " + splits);
  return {"Success\n", "", 0};
}

CommandResult Device::AbandonSession(const std::vector<std::string>& args) {
  std::optional<int> id = SessionArgument(args);
  if (!id) {
    return {"", "Error: this device only simulates install-abandon SESSION\n", 1};
  }
  {
    std::lock_guard lock(mutex_);
    // erase returns how many entries it removed, so lookup and removal are one step under the
    // lock.
    if (sessions_.erase(*id) == 0) {
      return NoAccessToSession(*id);
    }
  }
  Record("session-abandoned " + std::to_string(*id));
  return {"Success\n", "", 0};
}

CommandResult Device::Run(std::vector<std::string> argv) {
  argv = DropRedirections(std::move(argv));
  if (argv.empty()) {
    return {};
  }
  const std::string& program = argv[0];
  // Comes before the dispatch so that package and activity commands fail during boot, while
  // getprop, which callers need to watch for the end of boot, and the other plain commands go on
  // working.
  if (!Booted()) {
    // Until boot completes the system services are not there; `pm` is a wrapper of `cmd package`.
    const char* service = program == "pm" || (program == "cmd" && argv.size() >= 2 && argv[1] == "package") ? "package"
                          : program == "am" || (program == "cmd" && argv.size() >= 2 && argv[1] == "activity")
                              ? "activity"
                              : nullptr;
    if (service) {
      return NotBootedAnswer(service);
    }
  }
  if (program == "am") {
    return RunAm(Tail(argv, 1));
  }
  if (program == "pm") {
    return RunPm(Tail(argv, 1));
  }
  if (program == "cmd" && argv.size() >= 2 && argv[1] == "package") {
    return RunPm(Tail(argv, 2));
  }
  if (program == "cmd" && argv.size() >= 2 && argv[1] == "activity") {
    return RunAm(Tail(argv, 2));
  }
  if (program == "getprop") {
    return Getprop(Tail(argv, 1));
  }
  if (program == "rm") {
    return Remove(Tail(argv, 1));
  }
  if (program == "pidof") {
    return Pidof(Tail(argv, 1));
  }
  if (program == "date") {
    return Date(Tail(argv, 1));
  }
  if (program == "logcat") {
    return Logcat(Tail(argv, 1));
  }
  if (program == "echo") {
    return {JoinWords(Tail(argv, 1)) + "\n", "", 0};
  }
  if (program == "true") {
    return {};
  }
  if (program == "false") {
    return {"", "", 1};
  }
  // 127 is the shell's usual status for a command it cannot find.
  return {"", "/system/bin/sh: " + program + ": inaccessible or not found\n", 127};
}

CommandResult Device::RunAm(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "start" || args[0] == "start-activity")) {
    return StartActivity(Tail(args, 1));
  }
  if (!args.empty() && args[0] == "force-stop" && args.size() >= 2) {
    // StopApp works on state guarded by the mutex and does not lock it. Stopping an app that is
    // not running, or not installed, succeeds too.
    std::lock_guard lock(mutex_);
    StopApp(args[1]);
    return {};
  }
  return {"", "Error: this device only simulates am start and am force-stop\n", 255};
}

CommandResult Device::StartActivity(const std::vector<std::string>& args) {
  std::string given;
  // If `-n` is repeated, the last one counts; stopping one word short of the end means a final
  // `-n` without a value is ignored.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-n") {
      given = args[i + 1];
    }
  }
  if (given.empty()) {
    return {"Starting: Intent { }\n", "Error: Activity not started, unable to resolve Intent { }\n", 0};
  }
  std::optional<Component> component = ParseComponent(given);
  if (!component) {
    return {"",
            "Exception occurred while executing 'start':\njava.lang.IllegalArgumentException: Bad component name: " +
                given + "\n",
            255};
  }
  const std::string full = component->package + "/" + component->className;
  CommandResult result{"Starting: Intent { cmp=" + ShortComponent(*component) + " }\n", "", 0};
  auto crash = config_.crashOnStart.find(component->package);
  const bool crashes = crash != config_.crashOnStart.end();
  // A package listed for both crashing and exiting crashes.
  const bool exits = !crashes && config_.exitsOnStart.count(component->package) > 0;
  bool exists = false;
  bool alreadyInFront = false;
  int pid = 0;
  {
    std::lock_guard lock(mutex_);
    auto package = packages_.find(component->package);
    exists = !config_.refuseStarts && package != packages_.end() &&
             package->second.info.activities.count(component->className) > 0;
    if (exists) {
      // Compared before the assignment below, which would otherwise make each start look like a
      // repeat.
      alreadyInFront = frontComponent_ == full;
      frontComponent_ = full;
      pid = ProcessOf(component->package);
    }
    // The process was created above even though it ends at once, so the crash report and the
    // record carry a PID of its own. StopApp also clears the front component, so the next start is
    // not taken for an app already in front.
    if (exists && (crashes || exits)) {
      // am has already had its answer by the time the app dies; only the process and the
      // crash buffer tell.
      StopApp(component->package);
      if (crashes) {
        crashBuffer_.push_back(
            ActivityStartCrash(component->package, pid, *component, crash->second, std::chrono::system_clock::now()));
      }
    }
  }
  // A missing activity shows only in the error text; the exit code stays 0, so a caller has to
  // read the output to notice it.
  if (!exists) {
    result.err = "Error type 3\nError: Activity class {" + full + "} does not exist.\n";
  } else if (alreadyInFront) {
    result.err = "Warning: Activity not started, its current task has been brought to the front\n";
  }
  Record("start " + given + (exists ? " ok " : " missing ") + full);
  if (exists && (crashes || exits)) {
    Record((crashes ? "crash " : "exit ") + component->package + " " + std::to_string(pid));
  }
  return result;
}

// The caller holds mutex_. A running package keeps its PID; otherwise a new entry takes the next
// number. The counter only goes up, so an app started again after StopApp has a different PID.
int Device::ProcessOf(const std::string& package) {
  for (const Process& process : processes_) {
    if (process.name == package) {
      return process.pid;
    }
  }
  processes_.push_back(Process{nextPid_++, package});
  return processes_.back().pid;
}

// The caller holds mutex_. The slash in the prefix matters: without it, stopping com.shop would
// also clear com.shopping/.Main from the front.
void Device::StopApp(const std::string& package) {
  if (StartsWith(frontComponent_, package + "/")) {
    frontComponent_.clear();
  }
  std::erase_if(processes_, [&](const Process& process) { return process.name == package; });
}

// As toybox's pidof: the PIDs of every process of the names given, one line; status 1 for none.
CommandResult Device::Pidof(const std::vector<std::string>& args) const {
  for (const std::string& arg : args) {
    if (StartsWith(arg, "-")) {
      return {"", "pidof: this device only simulates pidof NAME...\n", 255};
    }
  }
  std::string pids;
  {
    std::lock_guard lock(mutex_);
    // The loop goes over processes, not names, so a name given twice does not repeat its PID and
    // the order is that of starting.
    for (const Process& process : processes_) {
      if (std::find(args.begin(), args.end(), process.name) != args.end()) {
        pids += (pids.empty() ? "" : " ") + std::to_string(process.pid);
      }
    }
  }
  if (pids.empty()) {
    return {"", "", 1};
  }
  return {pids + "\n", "", 0};
}

CommandResult Device::Logcat(const std::vector<std::string>& args) const {
  std::optional<LogFormat> format = ReadCrashDumpCommand(args);
  if (!format) {
    return {"", "logcat: this device only simulates logcat -b crash -d [-v epoch]\n", 255};
  }
  std::lock_guard lock(mutex_);
  return {FormatCrashBuffer(crashBuffer_, *format), "", 0};
}

CommandResult Device::RunPm(const std::vector<std::string>& args) {
  const std::string verb = args.empty() ? "" : args[0];
  if (verb == "install") {
    // ReadInstallCommand looks for the verb behind a wrapper word, which was stripped before this
    // call, so one is put back.
    std::vector<std::string> argv = {"pm"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<InstallRequest> request = ReadInstallCommand(argv);
    // A size or a missing path means the bytes would come over a stream, which this route does not
    // have.
    if (!request || request->streamSize || request->path.empty()) {
      return {"", "Error: APK content must be streamed\n", 1};
    }
    std::optional<std::string> bytes = ReadFile(request->path);
    if (!bytes) {
      return {"", "Error: Unable to open file: " + request->path + "\nConsider using a file under /data/local/tmp/\n",
              1};
    }
    std::unique_ptr<IncomingApk> apk = BeginInstall();
    if (!apk || !apk->Feed(*bytes)) {
      return {"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", "", 1};
    }
    std::string answer = FinishInstall(*apk, *request);
    return {answer + "\n", "", answer == "Success" ? 0 : 1};
  }
  if (verb == "install-create") {
    return CreateSession(args);
  }
  if (verb == "install-write") {
    std::vector<std::string> argv = {"pm"};
    argv.insert(argv.end(), args.begin(), args.end());
    return WriteSessionFile(argv);
  }
  if (verb == "install-commit") {
    return CommitSession(args);
  }
  if (verb == "install-abandon") {
    return AbandonSession(args);
  }
  if (verb == "list" && args.size() >= 2 && args[1] == "packages") {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& [name, info] : packages_) {
      out += "package:" + name + "\n";
    }
    return {out, "", 0};
  }
  if (verb == "path" && args.size() >= 2) {
    std::lock_guard lock(mutex_);
    auto found = packages_.find(args[1]);
    if (found == packages_.end()) {
      return {"", "", 1};
    }
    // The base comes first, then one path per split: a split config.en is listed as
    // split_config.en.apk in the same folder.
    const std::string folder = "package:/data/app/" + args[1] + "-1/";
    std::string out = folder + "base.apk\n";
    for (const std::string& split : found->second.splits) {
      out += folder + "split_" + split + ".apk\n";
    }
    return {out, "", 0};
  }
  if (verb == "uninstall" && args.size() >= 2) {
    bool removed = false;
    {
      std::lock_guard lock(mutex_);
      // The package is taken from the last word, so options may stand between it and the verb. The
      // app is stopped under the same lock, which leaves no moment where an uninstalled package
      // still has a process.
      removed = packages_.erase(args.back()) > 0;
      StopApp(args.back());
    }
    if (removed) {
      Record("uninstalled " + args.back());
    }
    return {removed ? "Success\n" : "Failure [not installed for 0]\n", "", removed ? 0 : 1};
  }
  return {"",
          "Error: this device only simulates pm install, install-create, install-write, install-commit, "
          "install-abandon, list packages, path and uninstall\n",
          255};
}

// Built anew on each call, because the three boot properties depend on the time. Until boot
// completes, sys.boot_completed shows the configured pending value and dev.bootcomplete is empty.
std::map<std::string, std::string> Device::Properties() const {
  return {
      {"ro.product.name", config_.productName},
      {"ro.product.model", config_.model},
      {"ro.product.device", config_.deviceName},
      {"ro.product.manufacturer", "Velmora"},
      {"ro.product.cpu.abi", config_.abis.empty() ? std::string() : config_.abis.front()},
      {"ro.product.cpu.abilist", JoinAbis(config_.abis, std::nullopt)},
      {"ro.product.cpu.abilist64", JoinAbis(config_.abis, true)},
      {"ro.product.cpu.abilist32", JoinAbis(config_.abis, false)},
      {"ro.sf.lcd_density", std::to_string(config_.density)},
      {"persist.sys.locale", config_.locale},
      {"ro.product.locale", config_.locale},
      {"ro.build.version.sdk", std::to_string(config_.sdk)},
      {"ro.build.version.release", ReleaseOf(config_.sdk)},
      {"ro.build.type", "userdebug"},
      {"ro.debuggable", "1"},
      {"sys.boot_completed", Booted() ? "1" : config_.bootPendingValue},
      {"dev.bootcomplete", Booted() ? "1" : ""},
      {"init.svc.bootanim", Booted() ? "stopped" : "running"},
  };
}

CommandResult Device::Getprop(const std::vector<std::string>& args) const {
  const std::map<std::string, std::string> properties = Properties();
  if (args.empty()) {
    std::string out;
    for (const auto& [key, value] : properties) {
      // The full listing leaves out empty properties, in line with the lookup below that treats
      // them as unset.
      if (value.empty()) {
        continue;
      }
      out += "[" + key + "]: [" + value + "]\n";
    }
    return {out, "", 0};
  }
  // An empty property is an unset one: getprop prints its default, if given, or an empty line.
  auto found = properties.find(args[0]);
  // Before boot completes, `getprop dev.bootcomplete 0` therefore prints 0, and without the
  // default a blank line; the exit code is 0 either way.
  std::string value =
      found != properties.end() && !found->second.empty() ? found->second : (args.size() >= 2 ? args[1] : "");
  return {value + "\n", "", 0};
}

CommandResult Device::Remove(const std::vector<std::string>& args) {
  CommandResult result;
  bool force = false;
  for (const std::string& arg : args) {
    if (StartsWith(arg, "-")) {
      force = force || arg.find('f') != std::string::npos;
      continue;
    }
    std::lock_guard lock(mutex_);
    // The erase runs first, so `-f` silences only the complaint about a missing file. A missing
    // name does not stop the loop: the remaining files are still removed and the exit code ends up
    // 1.
    if (files_.erase(arg) == 0 && !force) {
      result.err += "rm: " + arg + ": No such file or directory\n";
      result.exitCode = 1;
    }
  }
  return result;
}

}  // namespace velmora::devicesim
