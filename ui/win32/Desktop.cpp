#include "ui/Desktop.h"

#include "ui/win32/Native.h"  // windows.h before the headers that build on it

#include <shellapi.h>

namespace velmora::ui {

// The shell's default verb for the address's scheme; the main window owns any window it shows.
bool OpenAddress(const std::string& address) {
  const Form* mainForm = MainForm();
  HWND owner = mainForm != nullptr ? mainForm->native().hwnd : nullptr;
  const HINSTANCE result = ShellExecuteW(owner, nullptr, Widen(address).c_str(), nullptr, nullptr, SW_SHOW);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace velmora::ui
