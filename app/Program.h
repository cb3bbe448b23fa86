#pragma once
// The program's start-up: the application object, the main window (its creation runs FormCreate),
// the hidden chooser, then the message loop until the application ends.

#include <functional>

namespace velmora::app {

// Runs the program. `afterApplication`, if given, runs once the application object exists and
// before the first form is created (the start-up benchmark hooks in there).
int RunProgram(int& argc, char** argv, const std::function<void()>& afterApplication = {});

}  // namespace velmora::app
