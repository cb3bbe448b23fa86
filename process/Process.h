#pragma once
// Starting other programs: console tools hidden with their output captured and a time-out, and
// windowed programs left to run on their own. The policy (how long to read, when an answer is
// whole, what is discarded) is written once in process/Capture.cpp over the primitives of
// process/CapturedChild.h, which each platform supplies. Nothing here raises or shows anything;
// callers judge the text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Command.h"

namespace velmora::process {

// Show states for StartProgram, as Windows numbers them; POSIX ignores them.
inline constexpr int kShowNormal = 1;
// A console tool started in the background: no window at all, not even a console's. Windows: the
// program is named as a captured tool's is (".exe" added to a name without a suffix).
inline constexpr int kShowHidden = 0;

// How long a captured run reads the tool's output.
enum class ReadMode {
  // Until every holder of the pipe's write end has closed it, however long that takes.
  ToEnd,
  // Until the pipe ends, the answer test finds the text whole, or the time-out passes. Once the
  // answer is whole nothing keeps the call: not the pipe (a background server such as adb's may
  // hold it), nor the tool itself, which is ended if it does not end within a moment, its answer
  // kept. Text beyond kAnswerLimit bytes is not kept (the
  // chunk that crosses the limit is the last one kept).
  UntilAnswer,
};

// Whether the text collected so far is a whole answer (ReadMode::UntilAnswer).
using AnswerTest = bool (*)(std::string_view text);

inline constexpr std::size_t kAnswerLimit = std::size_t{1} << 20;

// How a captured run ended: the caller tells the user which, and judges the answer by it.
enum class CaptureEnd {
  Finished,    // the command ended within the time-out (or was ended once its answer was whole)
  Missing,     // there is no such program: no file at its path, or none of its name on PATH
  NotStarted,  // the program is there but could not be started (not executable, a folder, no
               // program named, a zero byte in an argument, no pipe ...)
  TimedOut,    // the command was still running at the time-out and was ended
  Cancelled,   // the program cancelled its runs (SetCancelled): the command was ended, or never started
};

struct Captured {
  std::string output;  // empty unless the command finished
  CaptureEnd end = CaptureEnd::NotStarted;
  // The command's exit status when it ended by itself (POSIX: exited, not killed by a signal);
  // empty otherwise, also for a tool ended once its answer was whole.
  std::optional<int> exitStatus;
};

// Runs `command` (never through a shell) with no window, its standard output and standard error
// going to one pipe, and collects what it writes as UTF-8 text, read in 1024-byte chunks, each cut
// at its first zero byte. While it reads, the message pump runs, so the window repaints and
// answers clicks. When reading is over it waits at most `timeoutMs` for the command to end (no
// time at all when the reading already used up the time-out). A command still running then is
// ended and the output discarded. The child inherits its standard input and the pipe, nothing
// else, and is always reaped. A negative `timeoutMs` counts as 0.
// POSIX: the program is executed as given, looked up on PATH only when it holds no "/"; "ended"
// is SIGKILL. Windows: the command is written in the Windows command-line form; "ended" is
// TerminateProcess with exit code 1223.
Captured Capture(const base::Command& command, int timeoutMs, ReadMode mode, AnswerTest answerComplete = nullptr);

// The text of Capture: what was collected, or empty on every failure.
std::string RunCaptured(const base::Command& command, int timeoutMs, ReadMode mode,
                        AnswerTest answerComplete = nullptr);

// With `cancelled`, the captured run going on now ends its command at once (within a tenth of a
// second of the next message pump's return) and every later one starts nothing; each returns
// CaptureEnd::Cancelled with no output. The program cancels when its window has closed: the user
// asked it to stop, and nothing they can no longer see may go on. False lets runs start again.
void SetCancelled(bool cancelled);

// Starts `command` as a windowed program (or, with kShowHidden, a console tool in the
// background), detached from this program's pipes. With `waitForExit` it waits for the program's
// end (without limit); without, it returns as soon as the program has been started, whatever the
// program does then. Returns whether it was started.
// POSIX: the program file itself is executed (no PATH search); it gets a session of its own,
// /dev/null as its standard streams and no other descriptor, and is never left as this process's
// zombie. `showState` has no meaning there.
bool StartProgram(const base::Command& command, bool waitForExit, int showState);

// A windowed program started by StartWatchedProgram: it runs on its own and outlives this program,
// but its end can be seen here. Destroying the owner leaves the program running.
class WatchedProgram {
 public:
  virtual ~WatchedProgram() = default;
  // Empty while the program runs; once it has ended, its exit status (POSIX: 128 + the signal's
  // number for a program a signal ended; -1 when the status could not be had). Never waits.
  virtual std::optional<int> ExitStatus() = 0;
};

// Starts `command` as StartProgram does without waiting, but keeps hold of the program so that its
// end and exit status can be seen. Null when it could not be started.
// POSIX: the program is this process's own child, in a session of its own (so that nothing that
// ends this program or its terminal ends it), with /dev/null as its standard streams and no other
// descriptor. It is reaped when it ends: by ExitStatus, or, once the owner is gone, in the
// background, so it is never left as a zombie. Windows: the owner holds the process handle.
std::unique_ptr<WatchedProgram> StartWatchedProgram(const base::Command& command, int showState);

// The routine that processes waiting window messages; the program's start-up installs the form
// layer's. Null uninstalls it.
using MessagePump = void (*)();
void SetMessagePump(MessagePump pump);

}  // namespace velmora::process
