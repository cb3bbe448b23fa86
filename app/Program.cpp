#include "app/Program.h"

#include "app/EmsU.h"
#include "app/Icon.h"
#include "app/MainU.h"
#include "ui/Application.h"

namespace velmora::app {

int RunProgram(int& argc, char** argv, const std::function<void()>& afterApplication) {
  using ui::Application;
  Application application(argc, argv);
  if (afterApplication) afterApplication();
  Application::SetMainFormOnTaskBar(true);
  Application::SetIconPng(kIconPng.data(), kIconPng.size());
  TMainForm mainForm;
  TEmsForm emsForm;
  mainForm.SetDeviceChooser(&emsForm);
  Application::Run();
  return 0;
}

}  // namespace velmora::app
