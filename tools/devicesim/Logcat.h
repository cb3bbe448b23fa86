#pragma once
// The device's crash buffer as logcat keeps and prints it, and the entry Android's runtime logs
// when an activity throws while it starts. Pure: no I/O, no clock of its own.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Manifest.h"

namespace velmora::devicesim {

struct LogEntry {
  std::chrono::system_clock::time_point time;
  int pid = 0;
  int tid = 0;
  char level = 'E';
  std::string tag;
  std::string message;  // may hold several lines: logcat prints each with the entry's prefix
};

enum class LogFormat {
  ThreadTime,  // logcat's default: "MM-DD HH:MM:SS.mmm" in local time
  Epoch,       // -v epoch: "SECONDS.mmm" since the epoch
};

// The format `logcat ARGS` asks for when ARGS dump the crash buffer and exit (`-b crash -d`, and
// `-v epoch` if wanted, in any order); nothing for any other use of logcat.
std::optional<LogFormat> ReadCrashDumpCommand(const std::vector<std::string>& args);

// What `logcat -b crash -d` prints: nothing for an empty buffer, else the buffer's beginning line
// and every line of every entry, each as
// printf("%s %5d %5d %c %-8s: %s\n", time, pid, tid, level, tag, line).
std::string FormatCrashBuffer(const std::vector<LogEntry>& entries, LogFormat format);

// AndroidRuntime's FATAL EXCEPTION entry for the main thread of process `pid` (named
// `processName`) when `activity`'s onCreate throws `exception` ("java.lang.X: message").
LogEntry ActivityStartCrash(std::string_view processName, int pid, const Component& activity,
                            std::string_view exception, std::chrono::system_clock::time_point time);

}  // namespace velmora::devicesim
