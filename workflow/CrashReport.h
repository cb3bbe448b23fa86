#pragma once
// Reading the device's crash buffer (`logcat -b crash -d -v epoch`) and the process check
// (`pidof PACKAGE`). Pure: the answers go in, values come out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::workflow {

// One crash the buffer holds: a Java exception that ended a process (AndroidRuntime's "FATAL
// EXCEPTION") or a native crash's report (the "*** *** ***" tombstone of debuggerd).
struct Crash {
  std::string process;             // as the crash names it: the package, or "package:name" for another process
  long long pid = 0;               // the crashed process
  double startedAt = 0;            // the first entry's time, in seconds since the epoch on the device's clock
  std::string headline;            // the exception's first line, or the signal line of a native crash
  std::vector<std::string> lines;  // the entries' messages, in order
  bool operator==(const Crash&) const = default;
};

// Every crash in the buffer, in the order they began. Entries of several processes may interleave:
// each crash keeps only the entries of the process that logged its first line. Lines not in the
// epoch form ("SECONDS.MMM PID TID LEVEL TAG: MESSAGE") are passed over.
std::vector<Crash> ReadCrashes(std::string_view buffer);

// The crashes of `package`'s processes that began at `sinceEpoch` or later.
std::vector<Crash> CrashesOf(const std::vector<Crash>& crashes, std::string_view package, double sinceEpoch);

// What `pidof` answered: the process runs, it does not, or the device could not say (no pidof
// before Android 7, a shell that refused, anything but process numbers).
enum class ProcessState { Running, Gone, Unknown };
ProcessState ReadProcessState(std::string_view answer, std::optional<int> exitStatus);

// The device's clock from `date +%s`: whole seconds since the epoch, or none.
std::optional<long long> ReadDeviceClock(std::string_view answer);

}  // namespace velmora::workflow
