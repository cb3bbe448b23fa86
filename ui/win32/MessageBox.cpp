#include "ui/MessageBox.h"

#include "ui/Application.h"
#include "ui/win32/Native.h"

namespace velmora::ui {

void ShowErrorBox(const std::string& text) {
  if (Application::Terminated()) return;
  // Without an owner the box is centred on the screen; task-modal, it disables every window of
  // the program while it is up.
  MessageBoxW(nullptr, Widen(text).c_str(), L"Error", MB_ICONERROR | MB_OK | MB_TASKMODAL);
}

}  // namespace velmora::ui
