#include "workflow/CrashReport.h"

#include <charconv>
#include <cstddef>
#include <map>

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

struct Entry {
  double time = 0;
  long long pid = 0;
  std::string_view tag;
  std::string_view message;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next run of non-blank characters of `line` from `at`, moving `at` past it.
std::string_view NextWord(std::string_view line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  return line.substr(start, at - start);
}

std::optional<long long> WholeNumber(std::string_view word) {
  long long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// "SECONDS.MMM" of `-v epoch`.
std::optional<double> EpochTime(std::string_view word) {
  const std::size_t dot = word.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == word.size()) return std::nullopt;
  const std::optional<long long> seconds = WholeNumber(word.substr(0, dot));
  const std::string_view fraction = word.substr(dot + 1);
  for (char c : fraction) {
    if (!IsDigit(c)) return std::nullopt;
  }
  if (!seconds) return std::nullopt;
  double part = 0;
  double scale = 0.1;
  for (char c : fraction) {
    part += (c - '0') * scale;
    scale /= 10;
  }
  return static_cast<double>(*seconds) + part;
}

// "1734485025.678 10012 10012 E AndroidRuntime: FATAL EXCEPTION: main"; the tag may be padded
// before its colon.
std::optional<Entry> ReadEntry(std::string_view line) {
  std::size_t at = 0;
  const std::optional<double> time = EpochTime(NextWord(line, at));
  const std::optional<long long> pid = WholeNumber(NextWord(line, at));
  const std::optional<long long> tid = WholeNumber(NextWord(line, at));
  const std::string_view level = NextWord(line, at);
  if (!time || !pid || !tid || level.size() != 1) return std::nullopt;
  const std::size_t colon = line.find(':', at);
  if (colon == std::string_view::npos) return std::nullopt;
  Entry entry{*time, *pid, Trim(line.substr(at, colon - at)), line.substr(colon + 1)};
  if (!entry.message.empty() && entry.message.front() == ' ') entry.message.remove_prefix(1);
  return entry;
}

// The process a Java crash names: "Process: com.example.game, PID: 10012".
std::string JavaProcess(std::string_view message) {
  constexpr std::string_view kProcess = "Process: ";
  if (!message.starts_with(kProcess)) return {};
  const std::string_view rest = message.substr(kProcess.size());
  return std::string(Trim(rest.substr(0, rest.find(','))));
}

// The process a native crash names: "pid: 10012, tid: 10012, name: example.game  >>> com.example.game <<<".
std::string NativeProcess(std::string_view message) {
  const std::size_t open = message.find(">>> ");
  const std::size_t close = message.find(" <<<");
  if (!message.starts_with("pid: ") || open == std::string_view::npos || close == std::string_view::npos ||
      close < open) {
    return {};
  }
  return std::string(Trim(message.substr(open + 4, close - open - 4)));
}

// A native crash's own pid, from the same line.
long long NativePid(std::string_view message) {
  std::size_t at = std::string_view("pid:").size();
  std::string_view word = NextWord(message, at);
  if (!word.empty() && word.back() == ',') word.remove_suffix(1);
  return WholeNumber(word).value_or(0);
}

bool StartsJavaCrash(const Entry& entry) {
  return entry.tag == "AndroidRuntime" && entry.message.starts_with("FATAL EXCEPTION");
}
bool StartsNativeCrash(const Entry& entry) { return entry.message.starts_with("*** *** ***"); }

}  // namespace

std::vector<Crash> ReadCrashes(std::string_view buffer) {
  std::vector<Crash> crashes;
  // The crash each logging process is in the middle of, as an index into `crashes`.
  std::map<long long, std::size_t> open;
  // Whether the open crash of a process is a Java one (else native), and whether its headline is
  // still to come.
  std::map<long long, bool> java;
  for (std::string_view line : SplitLines(buffer)) {
    const std::optional<Entry> entry = ReadEntry(line);
    if (!entry) continue;
    if (StartsJavaCrash(*entry) || StartsNativeCrash(*entry)) {
      open[entry->pid] = crashes.size();
      java[entry->pid] = StartsJavaCrash(*entry);
      Crash crash;
      crash.pid = entry->pid;
      crash.startedAt = entry->time;
      crash.lines.emplace_back(entry->message);
      crashes.push_back(std::move(crash));
      continue;
    }
    const auto found = open.find(entry->pid);
    if (found == open.end()) continue;
    Crash& crash = crashes[found->second];
    const bool isJava = java[entry->pid];
    if (isJava && entry->tag != "AndroidRuntime") continue;
    crash.lines.emplace_back(entry->message);
    if (isJava) {
      if (crash.process.empty()) {
        crash.process = JavaProcess(entry->message);
      } else if (crash.headline.empty() && !Trim(entry->message).empty()) {
        crash.headline = std::string(Trim(entry->message));
      }
    } else {
      if (crash.process.empty()) {
        crash.process = NativeProcess(entry->message);
        if (!crash.process.empty()) crash.pid = NativePid(entry->message);
      }
      if (crash.headline.empty() && entry->message.starts_with("signal ")) crash.headline = std::string(entry->message);
    }
  }
  return crashes;
}

std::vector<Crash> CrashesOf(const std::vector<Crash>& crashes, std::string_view package, double sinceEpoch) {
  std::vector<Crash> found;
  for (const Crash& crash : crashes) {
    const bool ours =
        crash.process == package || (crash.process.size() > package.size() && crash.process.starts_with(package) &&
                                     crash.process[package.size()] == ':');
    if (ours && crash.startedAt >= sinceEpoch) found.push_back(crash);
  }
  return found;
}

ProcessState ReadProcessState(std::string_view answer, std::optional<int> exitStatus) {
  const std::string_view text = Trim(answer);
  if (text.empty()) return exitStatus.value_or(1) == 1 ? ProcessState::Gone : ProcessState::Unknown;
  // Process numbers only, digits between blanks; anything else is a message.
  for (const char c : text) {
    if (!IsDigit(c) && c != ' ' && c != '\t' && c != '\r' && c != '\n') return ProcessState::Unknown;
  }
  return exitStatus.value_or(0) == 0 ? ProcessState::Running : ProcessState::Unknown;
}

std::optional<long long> ReadDeviceClock(std::string_view answer) { return WholeNumber(Trim(answer)); }

}  // namespace velmora::workflow
