#include "ui/MessageBox.h"

#include "ui/Application.h"
#include "ui/win32/Native.h"

// After windows.h, which Native.h includes.
#include <commctrl.h>

namespace velmora::ui {

namespace {

// The second paragraph after a blank line, as the system's box has no place of its own for it.
std::wstring BoxText(const std::string& text, const std::string& explanation) {
  return Widen(explanation.empty() ? text : text + "\n\n" + explanation);
}

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Only common controls 6, which the program's manifest asks for, have the task dialog; looked up
// at run time, so that the program still starts, with Yes and No, where they are missing.
TaskDialogIndirectFunction TaskDialogFunction() {
  HMODULE module = GetModuleHandleW(L"comctl32.dll");
  if (module == nullptr) module = LoadLibraryW(L"comctl32.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "TaskDialogIndirect")));
}

constexpr int kAgreeButtonId = 100;  // clear of IDOK ... IDCONTINUE

}  // namespace

void ShowErrorBox(const std::string& text, const std::string& explanation) {
  if (Application::Terminated()) return;
  // Without an owner the box is centred on the screen; task-modal, it disables every window of
  // the program while it is up.
  MessageBoxW(nullptr, BoxText(text, explanation).c_str(), L"Error", MB_ICONERROR | MB_OK | MB_TASKMODAL);
}

bool AskYesNoBox(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                 bool agreeIsDefault) {
  if (Application::Terminated()) return false;
  const std::wstring content = BoxText(text, explanation);
  if (const TaskDialogIndirectFunction taskDialog = TaskDialogFunction()) {
    const std::wstring agree = Widen(agreeButton);
    const TASKDIALOG_BUTTON buttons[] = {{kAgreeButtonId, agree.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    // Owned by the main window, which it disables while it is up; centred on the screen all the
    // same, as no flag asks for it to be centred over its owner. The common Cancel button answers
    // Escape and the close box too.
    const Form* main = MainForm();
    config.hwndParent = main != nullptr && IsWindowVisible(main->native().hwnd) ? main->native().hwnd : nullptr;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = L"Question";
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = content.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = agreeIsDefault ? kAgreeButtonId : IDCANCEL;
    int pressed = 0;
    if (SUCCEEDED(taskDialog(&config, &pressed, nullptr, nullptr))) return pressed == kAgreeButtonId;
  }
  const UINT defaultButton = agreeIsDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
  return MessageBoxW(nullptr, content.c_str(), L"Question", MB_ICONWARNING | MB_YESNO | defaultButton | MB_TASKMODAL) ==
         IDYES;
}

}  // namespace velmora::ui
