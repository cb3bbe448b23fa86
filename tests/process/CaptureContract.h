#pragma once
// The capture layer's contract (process/Process.h), written once against the header and linked
// into each back end's test program: posix/ and win32/ beside it, the latter under Wine. Its
// children are the scripted child program of tools/testprogs. What a case needs of its platform,
// each back end's test program supplies (CaptureHooks.cpp there).

#include <iosfwd>
#include <optional>

#include "process/Process.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedChild.h"

namespace velmora::process {

std::ostream& operator<<(std::ostream& out, CaptureEnd end);

namespace contract {

// The scripted child and the scratch folders, as the contract's cases name them.
using test::Child;
using test::Hex;
using test::MillisecondsSince;
using test::PathOf;
using test::Pattern;
using test::ScratchFolder;
using test::TestChild;
using test::Utf8Of;
using test::WaitForFile;
using test::WriteWholeFile;

// A watched program's exit status once it has ended; nullopt if it still runs after 10 s.
std::optional<int> WaitForExit(WatchedProgram& program);

// ---- Supplied by each back end's test program ----

// Whether the process with this id still runs (an ended process that nobody has reaped yet, such
// as a detached program's zombie under an init that does not reap, does not run).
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
