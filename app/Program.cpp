#include "app/Program.h"

#include <utility>

#include "app/Icon.h"
#include "process/Process.h"
#include "process/Runner.h"
#include "ui/Application.h"
#include "workflow/Sequence.h"

namespace velmora::app {
namespace {

// The form layer's message handling. Once the application has ended (its window closed) the user
// has cancelled: the tool running now is ended, and no other starts.
void PumpMessages() {
  ui::Application::ProcessMessages();
  if (ui::Application::Terminated()) process::SetCancelled(true);
}

}  // namespace

RunnerPump::RunnerPump() { process::SetMessagePump(&PumpMessages); }

RunnerPump::~RunnerPump() {
  process::SetMessagePump(nullptr);
  process::SetCancelled(false);
}

int RunProgram(int& argc, char** argv, const std::function<void()>& afterApplication) {
  using ui::Application;
  Application application(argc, argv);
  const RunnerPump pump;
  if (afterApplication) afterApplication();
  Application::SetIconPng(kIconPng.data(), kIconPng.size());
  sdk::SdkTools tools = sdk::SdkTools::FromExecutable(Application::ExeName());
  // The first call of adb after login starts its server, which may take seconds: begun now, it
  // comes up while the start delay and the APK's analysis (or the Open dialog) pass.
  workflow::StartAdbServer(tools, process::SystemRunner());
  ProgramForms forms(std::move(tools));
  Application::Run();
  return 0;
}

}  // namespace velmora::app
