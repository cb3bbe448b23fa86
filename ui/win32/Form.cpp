// Forms as top-level windows of one registered class; the window procedure serves the controls'
// notifications, colours and dialog keys.
#include <algorithm>
#include <vector>

#include "ui/Application.h"
#include "ui/win32/Native.h"

namespace velmora::ui {
namespace {

constexpr wchar_t kFormClass[] = L"VelmoraForm";

std::vector<Form*>& Forms() {
  static std::vector<Form*> forms;
  return forms;
}

Form* g_mainForm = nullptr;

// Neither kind has a sizing frame or a minimise or maximise box.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

DWORD ExStyleFor(BorderStyle border) {
  // Without WS_EX_CONTROLPARENT, Tab would not reach into the form from IsDialogMessage.
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (border == BorderStyle::Dialog) exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  return exStyle;
}

Control::Native* ControlOf(const Form::Native& form, HWND hwnd) {
  for (Control::Native* control : form.controls) {
    if (control->hwnd == hwnd) return control;
  }
  return nullptr;
}

bool CanTakeFocus(HWND hwnd) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  return (style & WS_TABSTOP) != 0 && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

// The control that had the focus when the form was last active, else the first in tab order.
// Returns false when there is none to give it to.
bool FocusControl(Form::Native& form) {
  HWND target = nullptr;
  if (form.lastFocus != nullptr && IsWindow(form.lastFocus) && IsChild(form.hwnd, form.lastFocus) &&
      IsWindowEnabled(form.lastFocus)) {
    target = form.lastFocus;
  } else {
    for (const Control::Native* control : form.controls) {
      if (CanTakeFocus(control->hwnd)) {
        target = control->hwnd;
        break;
      }
    }
  }
  if (target == nullptr) return false;
  SetFocus(target);
  return true;
}

void MoveFocus(Form::Native& form, WPARAM wParam, LPARAM lParam) {
  HWND target = nullptr;
  if (LOWORD(lParam) != 0) {
    target = reinterpret_cast<HWND>(wParam);
  } else {
    HWND focus = GetFocus();
    if (focus == nullptr || !IsChild(form.hwnd, focus)) focus = nullptr;
    target = GetNextDlgTabItem(form.hwnd, focus, wParam != 0);
  }
  if (target == nullptr) return;
  SetFocus(target);
  // As in a dialog, an edit reached by the keyboard has its text selected.
  if ((SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageW(target, EM_SETSEL, 0, -1);
}

void NoticeFrame(Form::Native& form) {
  if (!IsWindowVisible(form.hwnd)) return;
  RECT outer{};
  GetWindowRect(form.hwnd, &outer);
  const SIZE size{outer.right - outer.left, outer.bottom - outer.top};
  if (size.cx == form.lastFrameSize.cx && size.cy == form.lastFrameSize.cy) return;
  form.lastFrameSize = size;
  if (form.onFrameChange) form.onFrameChange();
}

void OnClose(Form::Native& form) {
  if (form.inModalLoop) {
    // The modal loop hides the window once the owner is enabled again.
    if (form.modalResult == mrNone) form.modalResult = mrCancel;
  } else {
    ShowWindow(form.hwnd, SW_HIDE);
  }
  if (MainForm() == form.form) Application::Terminate();
}

LRESULT ControlColors(Form::Native& form, HWND hwnd, HDC dc, LRESULT fallback) {
  const Control::Native* control = ControlOf(form, hwnd);
  if (control == nullptr) return fallback;
  if (control->windowBackground) {
    // A read-only edit asks for the static colours; the log keeps the window colour all the same.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  if (control->hasTextColor) {
    SetTextColor(dc, control->textColor);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return fallback;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<Form::Native*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    created->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* form = reinterpret_cast<Form::Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);

  switch (message) {
    case WM_CLOSE: OnClose(*form); return 0;
    case WM_COMMAND:
      if (lParam != 0) {
        Control::Native* control = ControlOf(*form, reinterpret_cast<HWND>(lParam));
        if (control != nullptr && control->onCommand) control->onCommand(HIWORD(wParam));
      }
      // IDOK and IDCANCEL from IsDialogMessage (Enter without a default button, Escape) do
      // nothing, the form having no Cancel button, unless Escape is to close it.
      if (lParam == 0 && LOWORD(wParam) == IDCANCEL && form->closeOnEscape) OnClose(*form);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      const LRESULT fallback = DefWindowProcW(hwnd, message, wParam, lParam);
      return ControlColors(*form, reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), fallback);
    }
    case DM_GETDEFID:
      if (form->defaultButton != nullptr && IsWindowEnabled(form->defaultButton)) {
        return MAKELRESULT(GetDlgCtrlID(form->defaultButton), DC_HASDEFID);
      }
      return 0;
    case WM_NEXTDLGCTL: MoveFocus(*form, wParam, lParam); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) form->lastFocus = focus;
      } else if (!FocusControl(*form)) {
        SetFocus(hwnd);  // keys still reach the form
      }
      return 0;
    case WM_SETFOCUS: FocusControl(*form); return 0;
    case WM_WINDOWPOSCHANGED: {
      const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      NoticeFrame(*form);
      return result;
    }
    case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterFormClass() {
  static const bool registered = [] {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = FormProc;
    windowClass.hInstance = instance;
    // The program's main icon is resource 1 when the executable carries one.
    windowClass.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kFormClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  static_cast<void>(registered);
}

// A dialog's system menu offers moving and closing only.
void TrimSystemMenu(HWND hwnd, BorderStyle border) {
  GetSystemMenu(hwnd, TRUE);  // back to the default first
  if (border != BorderStyle::Dialog) return;
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (menu == nullptr) return;
  for (const int command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE}) {
    DeleteMenu(menu, static_cast<UINT>(command), MF_BYCOMMAND);
  }
}

void PrepareShow(Form::Native& form) {
  ApplySize(form);
  Form* mainForm = MainForm();
  if (mainForm == nullptr || mainForm == form.form || form.position != FormPosition::MainFormCenter) return;
  RECT over{};
  RECT own{};
  GetWindowRect(mainForm->native().hwnd, &over);
  GetWindowRect(form.hwnd, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  SetWindowPos(form.hwnd, nullptr, over.left + (over.right - over.left - width) / 2,
               over.top + (over.bottom - over.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CALLBACK CollectEnabled(HWND hwnd, LPARAM lParam) {
  auto* windows = reinterpret_cast<std::vector<HWND>*>(lParam);
  if (hwnd != windows->front() && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) windows->push_back(hwnd);
  return TRUE;
}

// Disables every other enabled window of this thread, as a modal dialog does; returns them.
std::vector<HWND> DisableOtherWindows(HWND modal) {
  std::vector<HWND> windows{modal};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&windows));
  windows.erase(windows.begin());
  for (HWND hwnd : windows) EnableWindow(hwnd, FALSE);
  return windows;
}

bool IsMultiLineEdit(HWND hwnd) {
  wchar_t className[16] = {};
  if (hwnd == nullptr || GetClassNameW(hwnd, className, 16) == 0) return false;
  return lstrcmpiW(className, L"Edit") == 0 && (GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_MULTILINE) != 0;
}

void PressDefaultButton(Form::Native& form) {
  HWND button = form.defaultButton;
  if (button == nullptr || !IsWindowEnabled(button)) return;
  SendMessageW(form.hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

int Scaled(int designPixels) {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int logical = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return logical > 0 ? logical : 96;
  }();
  return MulDiv(designPixels, dpi, 96);
}

HWND WindowOf(const Form& form) { return form.native().hwnd; }

Form* MainForm() { return g_mainForm; }

const std::vector<Form*>& AllForms() { return Forms(); }

Form* FormOfWindow(HWND hwnd) {
  for (Form* form : Forms()) {
    if (form->native().hwnd == hwnd) return form;
  }
  return nullptr;
}

// A dialog frame shows no icon unless one is set on the window, so dialogs are given none.
void ApplyIcons(Form::Native& form) {
  const bool dialog = form.border == BorderStyle::Dialog;
  for (const bool large : {true, false}) {
    HICON icon = dialog ? nullptr : ApplicationIcon(large);
    SendMessageW(form.hwnd, WM_SETICON, large ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
}

void ApplySize(Form::Native& form) {
  int width = 0;
  int height = 0;
  if (form.autoSize) {
    for (const Control::Native* control : form.controls) {
      width = std::max(width, static_cast<int>(control->bounds.right));
      height = std::max(height, static_cast<int>(control->bounds.bottom));
    }
    width += Scaled(form.designPadding);
    height += Scaled(form.designPadding);
  } else if (form.designClientWidth >= 0) {
    width = Scaled(form.designClientWidth);
    height = Scaled(form.designClientHeight);
  } else {
    return;
  }
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(form.hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(form.hwnd, GWL_EXSTYLE)));
  SetWindowPos(form.hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NoteUserInput(const MSG& msg) {
  switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: break;
    default: return;
  }
  if (msg.hwnd == nullptr) return;
  Form* form = FormOfWindow(GetAncestor(msg.hwnd, GA_ROOT));
  if (form != nullptr && form->native().onUserInput) form->native().onUserInput();
}

// A focused multi-line edit never sees IsDialogMessage: that would put it in dialog mode, in which
// Escape closes its window, and the main window's closing ends the program. Tab and Enter are
// served here instead.
bool HandleDialogKey(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || msg.hwnd == nullptr) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  Form* form = FormOfWindow(root);
  if (form == nullptr) return false;
  if (!IsMultiLineEdit(msg.hwnd)) return IsDialogMessageW(root, &msg) != 0;
  if (msg.message != WM_KEYDOWN) return false;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (msg.wParam == VK_TAB && !control) {
    SendMessageW(root, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 1 : 0, 0);
    return true;
  }
  if (msg.wParam == VK_RETURN && form->native().defaultButton != nullptr) {
    PressDefaultButton(form->native());
    return true;
  }
  return false;
}

void EndModalLoops() {
  for (Form* form : Forms()) {
    Form::Native& native = form->native();
    if (native.inModalLoop) PostMessageW(native.hwnd, WM_NULL, 0, 0);
  }
}

Form::Form() : native_(std::make_unique<Native>()) {
  native_->form = this;
  RegisterFormClass();
  // Every later form is owned by the main window: it stays above it and has no taskbar button.
  HWND owner = g_mainForm != nullptr ? g_mainForm->native().hwnd : nullptr;
  CreateWindowExW(ExStyleFor(native_->border), kFormClass, L"", kFormStyle, 0, 0, 0, 0, owner, nullptr,
                  GetModuleHandleW(nullptr), native_.get());
  ApplyIcons(*native_);
  Forms().push_back(this);
  if (g_mainForm == nullptr) g_mainForm = this;
}

Form::~Form() {
  std::erase(Forms(), this);
  if (g_mainForm == this) g_mainForm = nullptr;
  // Controls that outlive their form find it gone; their windows go with the form's.
  for (Control::Native* control : native_->controls) {
    control->form = nullptr;
    control->hwnd = nullptr;
  }
  if (native_->hwnd != nullptr) DestroyWindow(native_->hwnd);
  if (native_->font != nullptr) DeleteObject(native_->font);
}

void Form::SetCaption(const std::string& caption) { SetWindowTextW(native_->hwnd, Widen(caption).c_str()); }

std::string Form::Caption() const { return WindowText(native_->hwnd); }

void Form::SetBorderStyle(BorderStyle style) {
  native_->border = style;
  SetWindowLongPtrW(native_->hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyleFor(style)));
  SetWindowPos(native_->hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  TrimSystemMenu(native_->hwnd, style);
  ApplyIcons(*native_);
  ApplySize(*native_);
}

void Form::SetPosition(FormPosition position) { native_->position = position; }

void Form::SetClientSize(int width, int height) {
  native_->designClientWidth = width;
  native_->designClientHeight = height;
  ApplySize(*native_);
}

void Form::SetPadding(int padding) {
  native_->designPadding = padding;
  ApplySize(*native_);
}

void Form::SetAutoSize(bool autoSize) {
  native_->autoSize = autoSize;
  ApplySize(*native_);
}

void Form::SetFont(const std::string& family, int pixelHeight) {
  // A negative height asks for the character height, as the design gives it; FF_SWISS picks a
  // sans-serif face when the family is missing.
  HFONT font =
      CreateFontW(-Scaled(pixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, Widen(family).c_str());
  if (font == nullptr) return;
  for (const Control::Native* control : native_->controls) {
    SendMessageW(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (native_->font != nullptr) DeleteObject(native_->font);
  native_->font = font;
}

int Form::Left() const {
  RECT outer{};
  GetWindowRect(native_->hwnd, &outer);
  return outer.left;
}

int Form::Top() const {
  RECT outer{};
  GetWindowRect(native_->hwnd, &outer);
  return outer.top;
}

int Form::Width() const {
  RECT outer{};
  GetWindowRect(native_->hwnd, &outer);
  return outer.right - outer.left;
}

int Form::Height() const {
  RECT outer{};
  GetWindowRect(native_->hwnd, &outer);
  return outer.bottom - outer.top;
}

void Form::MoveTo(int left, int top) {
  SetWindowPos(native_->hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetOnFrameChange(std::function<void()> handler) { native_->onFrameChange = std::move(handler); }

void Form::Show() {
  PrepareShow(*native_);
  ShowWindow(native_->hwnd, SW_SHOW);
  SetForegroundWindow(native_->hwnd);
}

void Form::Hide() { ShowWindow(native_->hwnd, SW_HIDE); }

void Form::SetOnUserInput(std::function<void()> handler) { native_->onUserInput = std::move(handler); }

bool Form::Visible() const { return IsWindowVisible(native_->hwnd) != 0; }

int Form::ShowModal() {
  if (Application::Terminated()) return mrCancel;
  Native& native = *native_;
  native.modalResult = mrNone;
  PrepareShow(native);
  const std::vector<HWND> disabled = DisableOtherWindows(native.hwnd);
  native.inModalLoop = true;
  ShowWindow(native.hwnd, SW_SHOW);
  SetForegroundWindow(native.hwnd);
  MSG msg;
  while (native.modalResult == mrNone && !Application::Terminated()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // Someone else's WM_QUIT ends the application as Terminate does, and goes on to the outer loop.
      Application::Terminate();
      break;
    }
    NoteUserInput(msg);
    if (!HandleDialogKey(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  native.inModalLoop = false;
  // Enabled again before the form hides, so that activation goes back to its owner.
  for (HWND hwnd : disabled) EnableWindow(hwnd, TRUE);
  ShowWindow(native.hwnd, SW_HIDE);
  if (native.modalResult == mrNone) native.modalResult = mrCancel;
  return native.modalResult;
}

void Form::SetModalResult(int result) {
  native_->modalResult = result;
  // Wakes the modal loop when the result comes from outside a message it dispatched.
  if (result != mrNone && native_->inModalLoop) PostMessageW(native_->hwnd, WM_NULL, 0, 0);
}

int Form::ModalResult() const { return native_->modalResult; }

void Form::Close() { SendMessageW(native_->hwnd, WM_CLOSE, 0, 0); }

void Form::SetCloseOnEscape(bool close) { native_->closeOnEscape = close; }

}  // namespace velmora::ui
