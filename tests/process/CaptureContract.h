#pragma once
// The capture layer's contract (process/Process.h), written once against the header and compiled
// into each back end's test program: tests/process on POSIX, tests/win32 under Wine. Its children
// are the scripted child program of tools/testprogs. What a case needs of its platform, each back
// end's test program supplies (CaptureHooks.cpp there).

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/Command.h"
#include "process/Process.h"

namespace velmora::process {

std::ostream& operator<<(std::ostream& out, CaptureEnd end);

namespace contract {

// The scripted child program, named by the environment variable VELMORA_TESTCHILD; "" when unset.
std::string TestChild();

// The child running `steps`: words separated by single spaces, each one argument. A step whose
// argument holds spaces (spawn's script) is added with Command::Add.
base::Command Child(std::string_view steps);

// The bytes of "abc...z" repeated, as the child's `write` gives them.
std::string Pattern(std::size_t count);
// Bytes in hex, as the child's `hex` and `args` steps spell them.
std::string Hex(std::string_view bytes);

long long MillisecondsSince(std::chrono::steady_clock::time_point start);

// A path from UTF-8 text, whatever the platform's narrow encoding.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// A folder of its own below the temporary folder, removed with what it holds at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // A path inside it, UTF-8.
  std::string File(const std::string& name) const { return Utf8Of(path_ / PathOf(name)); }

 private:
  std::filesystem::path path_;
};

// What the file holds once it has appeared, or "(no file)" after `limitMs`.
std::string WaitForFile(const std::string& path, int limitMs);

// A watched program's exit status once it has ended; nullopt if it still runs after 10 s.
std::optional<int> WaitForExit(WatchedProgram& program);

// ---- Supplied by each back end's test program ----

// Whether a process with this id still exists.
bool ProcessRuns(long pid);

// Around every case: where the platform can tell (POSIX), checks that the case left no child and
// no descriptor behind.
void BeforeCase();
void AfterCase();

// While one lives, window messages come now and then, as they do while the program's window is
// up: Windows posts a timer message every 20 ms, which the pump must handle or the wait would not
// wait; POSIX has no messages and calls the pump while it waits anyway.
class MessageSource {
 public:
  MessageSource();
  ~MessageSource();
  MessageSource(const MessageSource&) = delete;
  MessageSource& operator=(const MessageSource&) = delete;
};

// Handles the window messages waiting, as a pump does.
void HandleWaitingMessages();

}  // namespace contract
}  // namespace velmora::process
