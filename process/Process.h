#pragma once
// Starting other programs: console tools hidden with their output captured and a time-out, and
// windowed programs left to run on their own. One declaration here, one back end per platform
// (process/posix, process/win32). Nothing here raises or shows anything; callers judge the text.

#include <string>
#include <string_view>

namespace velmora::process {

// Show states for StartProgram, as Windows numbers them; POSIX ignores them.
inline constexpr int kShowNormal = 1;
inline constexpr int kShow = 5;

// How a captured run ended, for callers and tests that want more than the text.
enum class CaptureEnd {
  Finished,     // the command ended within the time-out
  NotStarted,   // empty command line, no such program, or no pipe could be made
  TimedOut,     // the command was still running at the time-out and was ended
};

struct Captured {
  std::string output;  // empty unless the command finished
  CaptureEnd end = CaptureEnd::NotStarted;
  int exitCode = -1;   // the command's exit code when it finished normally, else -1
};

// Runs `commandLine` (Windows command-line form; never through a shell) with no window, its
// standard output and standard error going to one pipe, and collects what it writes as UTF-8 text,
// cut at the first zero byte of each chunk read.
//  - read to end (`singleRead` false): reads 1024-byte chunks until every holder of the pipe's
//    write end has closed it, processing waiting window messages between reads and while waiting;
//    then waits at most `timeoutMs` for the command to end.
//  - single read: pauses 1000 ms, then takes one read of at most 1024 bytes, waiting at most
//    `timeoutMs` for it, then waits at most `timeoutMs` for the command to end.
// A command still running at the time-out is ended and the output discarded. The child inherits
// its standard input and the pipe, nothing else, and is always reaped.
// POSIX: the first argument is executed as given, looked up on PATH only when it holds no "/";
// the child stays in this process's process group; "ended" is SIGKILL; while a read-to-end call
// waits for a chunk the pump runs about every 25 ms. A negative `timeoutMs` counts as 0.
Captured Capture(std::string_view commandLine, int timeoutMs, bool singleRead);

// The text of Capture: what was collected, or empty on every failure.
std::string RunCaptured(std::string_view commandLine, int timeoutMs, bool singleRead);

// Starts the program at `exePath` with `extraArgs` appended to its quoted path (the caller begins
// them with a space), detached from this program's pipes. With `waitForExit` it waits for the
// program's end (without limit). Returns whether it was started.
// POSIX: the file at `exePath` itself is executed (no PATH search), with the arguments that the
// command line denotes; it gets a session of its own, /dev/null as its standard streams and no
// other descriptor, and is never left as this process's zombie. `showState` has no meaning.
bool StartProgram(std::string_view exePath, bool waitForExit, std::string_view extraArgs, int showState);

// The form layer installs the routine that processes waiting window messages; the runner calls
// it after each chunk read and while waiting for the next one, so the window repaints and answers
// clicks; never in the single-read mode. Null uninstalls it.
using MessagePump = void (*)();
void SetMessagePump(MessagePump pump);

}  // namespace velmora::process
