// The program's own start-up (the same forms and order as its main), ended at the first paint.

#include "PaintProbe.h"
#include "app/EmsU.h"
#include "app/Icon.h"
#include "app/MainU.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
  using velmora::ui::Application;
  Application application(argc, argv);
  PaintProbe probe;
  Application::SetMainFormOnTaskBar(true);
  Application::SetIconPng(velmora::app::kIconPng.data(), velmora::app::kIconPng.size());
  velmora::app::TMainForm mainForm;
  velmora::app::TEmsForm emsForm;
  mainForm.SetDeviceChooser(&emsForm);
  Application::Run();
  return 0;
}
