/*
 * Turns stored log entries into the text logcat prints, and builds the entry for an activity that
 * crashes in onCreate. ReadCrashDumpCommand picks the time format, and FormatCrashBuffer passes it
 * down to Prefix and TimeText for each entry. The functions share no state; entries, process ids
 * and times all come from the caller.
 */
#include "Logcat.h"

#include <cstdio>
#include <ctime>

namespace velmora::devicesim {

namespace {

std::string TimeText(std::chrono::system_clock::time_point time, LogFormat format) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Seconds and milliseconds are split from one count so that they agree: 12345 ms gives 12 and
  // 345, printed as "12.345" in the epoch format.
  const long long seconds = millis / 1000;
  const int fraction = static_cast<int>(millis % 1000);
  char text[64];
  if (format == LogFormat::Epoch) {
    std::snprintf(text, sizeof text, "%lld.%03d", seconds, fraction);
    return text;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&whole, &local);
  // strftime returns the length without the terminating null, so the milliseconds are written over
  // that null and the text stays one string.
  std::size_t length = std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", fraction);
  return text;
}

// "com.example.game.MainActivity" -> "MainActivity", as a stack frame names its source file.
std::string_view SimpleName(std::string_view className) {
  const std::size_t dot = className.rfind('.');
  return dot == std::string_view::npos ? className : className.substr(dot + 1);
}

// printf("%s %5d %5d %c %-8s: ", time, pid, tid, level, tag): what precedes each line of an entry.
std::string Prefix(const LogEntry& entry, LogFormat format) {
  char ids[32];
  std::snprintf(ids, sizeof ids, " %5d %5d %c ", entry.pid, entry.tid, entry.level);
  std::string tag = entry.tag;
  // Only short tags are padded. A longer one such as "AndroidRuntime" stays whole, where a plain
  // resize would cut it to 8 characters.
  if (tag.size() < 8) {
    tag.resize(8, ' ');
  }
  return TimeText(entry.time, format) + ids + tag + ": ";
}

}  // namespace

// Accepts the arguments only if each one is understood; a single unknown word gives nothing.
std::optional<LogFormat> ReadCrashDumpCommand(const std::vector<std::string>& args) {
  bool crashBuffer = false;
  bool dump = false;
  LogFormat format = LogFormat::ThreadTime;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    // hasValue keeps the look at the next argument inside the vector. A second "-b crash" matches
    // no branch and is refused.
    if (args[i] == "-b" && hasValue && args[i + 1] == "crash" && !crashBuffer) {
      crashBuffer = true;
      ++i;
    } else if (args[i] == "-v" && hasValue && args[i + 1] == "epoch") {
      format = LogFormat::Epoch;
      ++i;
    } else if (args[i] == "-d") {
      dump = true;
    } else {
      return std::nullopt;
    }
  }
  if (!crashBuffer || !dump) {
    return std::nullopt;
  }
  return format;
}

std::string FormatCrashBuffer(const std::vector<LogEntry>& entries, LogFormat format) {
  if (entries.empty()) {
    return {};
  }
  std::string text = "--------- beginning of crash\n";
  for (const LogEntry& entry : entries) {
    const std::string prefix = Prefix(entry, format);
    std::string_view rest = entry.message;
    // The body runs before the test so that an empty message still prints one prefixed line.
    // "a\n\nb" gives three lines, the middle one empty, while a line break at the very end adds no
    // further line.
    do {
      const std::size_t end = rest.find('\n');
      text += prefix;
      text += rest.substr(0, end);
      text += '\n';
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    } while (!rest.empty());
  }
  return text;
}

// The exception text appears twice, in the RuntimeException line and again after "Caused by:", as
// Android wraps what onCreate throws. The whole trace is one message, which FormatCrashBuffer
// later splits into lines.
LogEntry ActivityStartCrash(std::string_view processName, int pid, const Component& activity,
                            std::string_view exception, std::chrono::system_clock::time_point time) {
  const std::string component = activity.package + "/" + activity.className;
  std::string message = "FATAL EXCEPTION: main\nProcess: " + std::string(processName) +
                        ", PID: " + std::to_string(pid) +
                        "\njava.lang.RuntimeException: Unable to start activity ComponentInfo{" + component +
                        "}: " + std::string(exception) +
                        "\n\tat android.app.ActivityThread.performLaunchActivity(ActivityThread.java:3645)"
                        "\n\tat android.app.ActivityThread.handleLaunchActivity(ActivityThread.java:3782)"
                        "\nCaused by: " +
                        std::string(exception) + "\n\tat " + activity.className + ".onCreate(" +
                        std::string(SimpleName(activity.className)) +
                        ".java:12)"
                        "\n\tat android.app.Activity.performCreate(Activity.java:8305)";
  // The process id serves as thread id too, since on Linux a process's main thread has the same
  // number.
  return LogEntry{time, pid, pid, 'E', "AndroidRuntime", std::move(message)};
}

}  // namespace velmora::devicesim
