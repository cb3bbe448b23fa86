#pragma once
// What the scripted child program (testchild.cpp) needs of the system, one source file per platform
// (posix/, win32/). Text is UTF-8; paths are UTF-8 too.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::testchild {

enum class Stream { Out, Err };

// Writes all of `bytes`; a write that fails ends the program with exit code 3.
void Write(Stream stream, std::string_view bytes);
// Closes standard output and standard error.
void CloseOutput();
// What standard input holds, read to its end (at most `limit` bytes); nullopt-like "none" text
// when there is no standard input.
std::string ReadInput(std::size_t limit);

// Dies of `fault` ("segv" or "abort"), leaving no core file behind.
[[noreturn]] void Crash(const std::string& fault);

// Starts this program again on `script`, without waiting for it. `detached`: with no standard
// stream of ours and in a session of its own; else holding our standard output and error, as a
// server that a tool starts does. False when it could not be started.
bool StartSelf(const std::vector<std::string>& script, bool detached);

long ProcessId();
// This program's file name, lowered, without ".exe".
std::string ProgramName();
std::string EnvironmentVariable(const char* name);

// The command line as this program received it: on Windows the one string the system gives, on
// POSIX each argument in brackets, bytes outside printable ASCII (and the backslash) as \xHH.
std::string CommandLine();
// How the program was started, one line each: on POSIX its session, process group and open
// descriptors; on Windows the show state asked for and the pipes it holds beyond its standard
// handles.
std::string StartDetails();
// This process's open descriptors (POSIX, "fd N -> TARGET") or handles (Windows, "handle N TYPE",
// with " std" after standard ones), one a line.
std::string OpenHandles();

// Windows only (false elsewhere): a watcher process writes this process's exit code to `file` once
// it has ended. The watcher itself is the internal step "watcher PID FILE EVENT".
bool WatchExitCode(const std::string& file);
int Watcher(const std::string& pid, const std::string& file, const std::string& event);

bool ReadWholeFile(const std::string& path, std::string& bytes);
// Writes `bytes` to `path` so that the file appears only when complete.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
void AppendToFile(const std::string& path, std::string_view bytes);

// The portable part: runs the program on its arguments (UTF-8, the program's name first).
int Main(const std::vector<std::string>& args);

}  // namespace velmora::testchild
