#pragma once
// The program's start-up: the application object, adb's server started in the background, the
// main window (its creation runs FormCreate), the hidden chooser, then the message loop until the
// application ends.

#include <functional>

#include "app/EmsU.h"
#include "app/MainU.h"
#include "sdk/SdkTools.h"

namespace velmora::app {

// The program's two windows, in the order the form layer needs: the main window first (the first
// form created is the main window; on Windows it owns the chooser), then the chooser, which the
// main window receives when it is built and asks only later. `askApkPaths` is what the main window
// asks for the APK when the program has no argument.
struct ProgramForms {
  explicit ProgramForms(sdk::SdkTools tools, TMainForm::AskApkPaths askApkPaths = &TMainForm::AskApkInOpenDialog)
      : mainForm(std::move(tools), emsForm, std::move(askApkPaths)) {}
  TMainForm mainForm;
  TEmsForm emsForm;
};

// While it lives, the runner handles window messages as it waits for a tool, and cancels its runs
// once the application has ended.
class RunnerPump {
 public:
  RunnerPump();
  ~RunnerPump();
  RunnerPump(const RunnerPump&) = delete;
  RunnerPump& operator=(const RunnerPump&) = delete;
};

// Runs the program: adb's server started in the background (workflow::StartAdbServer) through
// the runner the sequence uses, then the forms and the loop. `afterApplication`, if given, runs
// once the application object exists and before the first form is created (the start-up benchmark
// hooks in there).
int RunProgram(int& argc, char** argv, const std::function<void()>& afterApplication = {});

}  // namespace velmora::app
