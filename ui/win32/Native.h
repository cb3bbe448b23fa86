#pragma once
// What the Win32 back end keeps behind the form layer's handles. Only ui/win32/ and the Windows
// GUI tests include this.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// The wide forms of the stock resource names (IDC_HAND, IDI_ERROR).
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf16.h"
#include "ui/Control.h"
#include "ui/Form.h"

namespace velmora::ui {

struct Form::Native {
  Form* form = nullptr;
  HWND hwnd = nullptr;
  BorderStyle border = BorderStyle::Single;
  FormPosition position = FormPosition::Designed;
  int designClientWidth = -1;  // -1: none set
  int designClientHeight = -1;
  int designPadding = 0;
  bool autoSize = false;
  HFONT font = nullptr;  // owned; null until SetFont
  int modalResult = mrNone;
  bool inModalLoop = false;
  HWND defaultButton = nullptr;
  bool closeOnEscape = false;
  HWND lastFocus = nullptr;  // given back when the window is activated again
  std::function<void()> onFrameChange;
  SIZE lastFrameSize{0, 0};
  std::function<void()> onUserInput;
  std::vector<Control::Native*> controls;  // in creation order, which is the tab order
  int nextControlId = 100;                 // above IDOK and IDCANCEL, which IsDialogMessage sends on its own
};

struct Control::Native {
  HWND hwnd = nullptr;
  Form::Native* form = nullptr;
  std::string name;
  RECT bounds{0, 0, 0, 0};  // scaled, in the form's client area
  // A drop-down list's window is as tall as its field plus the list it drops.
  int dropDownHeight = 0;
  // Notifications the control sends its form in WM_COMMAND.
  std::function<void(WORD code)> onCommand;
  std::function<void()> onClick;
  int modalResult = mrNone;   // a button's
  HCURSOR cursor = nullptr;   // null: the class's own
  bool mousePressed = false;  // a label's: pressed on it and not yet released
  bool hasTextColor = false;
  COLORREF textColor = 0;
  bool windowBackground = false;  // the window colour rather than the form's button face
  // Memo only: an empty memo and one holding a single empty line look alike in the edit control.
  bool hasLines = false;
};

// A length in pixels at 96 dpi, in the screen's pixels at the system's logical resolution.
int Scaled(int designPixels);

using base::Narrow;
using base::Widen;

// A window's text as UTF-8.
std::string WindowText(HWND hwnd);

HWND WindowOf(const Form& form);
HWND WindowOf(const Control& control);

// The application's main window, or null before the first form or after it was destroyed.
Form* MainForm();
// Every form that exists, oldest first.
const std::vector<Form*>& AllForms();
// The icon SetIconPng made, in the large or the small size; null when there is none.
HICON ApplicationIcon(bool large);
// The form whose window `hwnd` is, or null.
Form* FormOfWindow(HWND hwnd);

// Creates a child window of `owner` of the given class, in tab order after the controls made
// before, with the form's font.
HWND CreateControlWindow(Form& owner, const wchar_t* className, DWORD style, DWORD exStyle = 0);
// Gives the form the icon of SetIconPng, if it has a frame that shows one.
void ApplyIcons(Form::Native& form);
// Fits the window to its client size or, with AutoSize, to its controls.
void ApplySize(Form::Native& form);

// Tells the form the message is for that the user pressed a mouse button or a key in it
// (Form::SetOnUserInput); every message loop calls it before dispatching.
void NoteUserInput(const MSG& msg);

// Gives dialog keys (Tab, Enter) to the form the message is for. Returns true when it took the
// message, which must then not be dispatched.
bool HandleDialogKey(MSG& msg);

// Ends every modal show that is running; each returns mrCancel unless it has a result.
void EndModalLoops();

}  // namespace velmora::ui
