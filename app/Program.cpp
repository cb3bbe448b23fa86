#include "app/Program.h"

#include "app/Icon.h"
#include "process/Process.h"
#include "ui/Application.h"

namespace velmora::app {
namespace {

// The form layer's message handling; once the application has ended (its window closed) no tool
// may keep the invisible program waiting beyond its time-out.
void PumpMessages() {
  ui::Application::ProcessMessages();
  if (ui::Application::Terminated()) process::SetReadingBounded(true);
}

}  // namespace

RunnerPump::RunnerPump() { process::SetMessagePump(&PumpMessages); }

RunnerPump::~RunnerPump() {
  process::SetMessagePump(nullptr);
  process::SetReadingBounded(false);
}

int RunProgram(int& argc, char** argv, const std::function<void()>& afterApplication) {
  using ui::Application;
  Application application(argc, argv);
  const RunnerPump pump;
  if (afterApplication) afterApplication();
  Application::SetIconPng(kIconPng.data(), kIconPng.size());
  ProgramForms forms(sdk::SdkTools::FromExecutable(Application::ExeName()));
  Application::Run();
  return 0;
}

}  // namespace velmora::app
