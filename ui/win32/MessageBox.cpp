#include "ui/MessageBox.h"

#include "ui/Application.h"
#include "ui/win32/Native.h"

namespace velmora::ui {

namespace {

// The second paragraph after a blank line, as the system's box has no place of its own for it.
std::wstring BoxText(const std::string& text, const std::string& explanation) {
  return Widen(explanation.empty() ? text : text + "\n\n" + explanation);
}

}  // namespace

void ShowErrorBox(const std::string& text, const std::string& explanation) {
  if (Application::Terminated()) return;
  // Without an owner the box is centred on the screen; task-modal, it disables every window of
  // the program while it is up.
  MessageBoxW(nullptr, BoxText(text, explanation).c_str(), L"Error", MB_ICONERROR | MB_OK | MB_TASKMODAL);
}

bool AskYesNoBox(const std::string& text, const std::string& explanation, bool yesIsDefault) {
  if (Application::Terminated()) return false;
  const UINT defaultButton = yesIsDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
  return MessageBoxW(nullptr, BoxText(text, explanation).c_str(), L"Question",
                     MB_ICONWARNING | MB_YESNO | defaultButton | MB_TASKMODAL) == IDYES;
}

}  // namespace velmora::ui
