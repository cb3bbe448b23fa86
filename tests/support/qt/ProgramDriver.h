#pragma once
// Drives the whole program in-process, its real main window and chooser with the real runner and
// tools in a simulated world, the way a user would: every error box answered with OK, the chooser
// with a chosen entry.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/posix/SimulatedWorld.h"
#include "workflow/EmulatorStart.h"

namespace velmora::test {

// Picks the chooser entry to take from those shown; -1 closes the dialog by its close box.
using Pick = std::function<int(const std::vector<std::string>& entries)>;

// Picks the entry that reads `entry` exactly; closes the dialog when none does.
Pick PickEntry(std::string entry);

struct ProgramRun {
  std::vector<std::string> log;
  std::vector<std::string> boxes;         // the error boxes' first paragraphs
  std::vector<std::string> explanations;  // their second paragraphs, empty where none
  // "TEXT | EXPLANATION <AGREE|Cancel> [default Yes|No]" for each question box; Yes stands for the
  // agreeing button, No for Cancel.
  std::vector<std::string> questions;
  std::vector<std::string> offered;
  bool closedByItself = false;
  bool sequenceEnded = false;  // the sequence returned before the program ended
};

// Runs the main window and chooser on `apk` with the world's SDK until the program ends by itself
// or the sequence has stopped without arming the close timer (bounded at 90 s).
// With `closeAfterMs` set, the main window is closed by its close box that long after the start;
// with `closeWhen`, as soon as it holds (looked at every 50 ms).
// Question boxes are answered with the agreeing button when `answerYes`, else Cancel. `emulatorWait` bounds the wait
// for an emulator that the sequence starts.
ProgramRun DriveProgram(SimulatedWorld& world, const std::string& apk, Pick pick = {}, int closeAfterMs = -1,
                        bool answerYes = false, const workflow::EmulatorWait& emulatorWait = {},
                        const std::function<bool()>& closeWhen = {});
// The same with the APKs of one app given together.
ProgramRun DriveProgram(SimulatedWorld& world, const std::vector<std::string>& apks, Pick pick = {},
                        int closeAfterMs = -1, bool answerYes = false, const workflow::EmulatorWait& emulatorWait = {},
                        const std::function<bool()>& closeWhen = {});

// The sequence's own lines: progress and errors, without the tools' answers between them.
std::vector<std::string> Milestones(const std::vector<std::string>& log);

// `stages` and then the line that says the launch worked: `component` (PKG/ACTIVITY) started on
// the device `serial`, and the window about to close.
std::vector<std::string> ThenStarted(std::vector<std::string> stages, const std::string& component,
                                     const std::string& serial);

}  // namespace velmora::test
