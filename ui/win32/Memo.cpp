#include "ui/Memo.h"

#include "ui/win32/Native.h"

namespace velmora::ui {
namespace {

constexpr DWORD kMemoStyle = ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP;

void Prepare(HWND hwnd) {
  // No limit: the default of about 32 000 characters would cut a long log short.
  SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
}

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  native->form = &owner.native();
  native->hwnd = CreateControlWindow(owner, L"EDIT", kMemoStyle, WS_EX_CLIENTEDGE);
  native->windowBackground = true;
  Prepare(native->hwnd);
  return native;
}

void ScrollToEnd(HWND hwnd) {
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd));
  SendMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
}

// The edit control reads its scroll bar styles only when it is created, so a change makes a new
// one in the old one's place, with its text, font and tab position.
void Recreate(Control::Native& native, DWORD style) {
  HWND old = native.hwnd;
  HWND parent = GetParent(old);
  HWND previous = GetWindow(old, GW_HWNDPREV);
  const std::wstring text = Widen(WindowText(old));
  const auto font = SendMessageW(old, WM_GETFONT, 0, 0);
  const bool focused = GetFocus() == old;
  HWND hwnd = CreateWindowExW(static_cast<DWORD>(GetWindowLongPtrW(old, GWL_EXSTYLE)), L"EDIT", L"", style, 0, 0, 0, 0,
                              parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(GetDlgCtrlID(old))),
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return;
  DestroyWindow(old);
  native.hwnd = hwnd;
  SendMessageW(hwnd, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  Prepare(hwnd);
  SetWindowTextW(hwnd, text.c_str());
  SetWindowPos(hwnd, previous != nullptr ? previous : HWND_TOP, native.bounds.left, native.bounds.top,
               native.bounds.right - native.bounds.left, native.bounds.bottom - native.bounds.top, SWP_NOACTIVATE);
  ScrollToEnd(hwnd);
  if (native.form != nullptr && native.form->lastFocus == old) native.form->lastFocus = hwnd;
  if (focused) SetFocus(hwnd);
}

// Every break, whichever its kind, becomes the CRLF that the edit control shows as one.
std::wstring WithCrlf(const std::string& text) {
  const std::wstring wide = Widen(text);
  std::wstring line;
  line.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    if (wide[at] == L'\r' || wide[at] == L'\n') {
      line += L"\r\n";
      if (wide[at] == L'\r' && at + 1 < wide.size() && wide[at + 1] == L'\n') ++at;
    } else {
      line += wide[at];
    }
  }
  return line;
}

}  // namespace

Memo::Memo(Form& owner) : Control(Make(owner)) {}

void Memo::SetReadOnly(bool readOnly) { SendMessageW(native().hwnd, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0); }

void Memo::SetVerticalScrollBar(bool shown) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(native().hwnd, GWL_STYLE));
  if (((style & WS_VSCROLL) != 0) == shown) return;
  Recreate(native(), shown ? style | WS_VSCROLL : style & ~static_cast<DWORD>(WS_VSCROLL));
}

void Memo::AppendLine(const std::string& text) {
  Native& memo = native();
  std::wstring line;
  if (memo.hasLines) line = L"\r\n";
  line += WithCrlf(text);
  memo.hasLines = true;
  ScrollToEnd(memo.hwnd);
  SendMessageW(memo.hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  ScrollToEnd(memo.hwnd);
}

void Memo::ReplaceLastLine(const std::string& text) {
  Native& memo = native();
  if (!memo.hasLines) {
    AppendLine(text);
    return;
  }
  // The last line begins after the text's last CRLF: the control's own line numbers count the
  // lines it wraps, not ours.
  const std::wstring all = Widen(WindowText(memo.hwnd));
  const std::size_t lastBreak = all.rfind(L"\r\n");
  const std::size_t start = lastBreak == std::wstring::npos ? 0 : lastBreak + 2;
  const std::wstring line = WithCrlf(text);
  SendMessageW(memo.hwnd, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(all.size()));
  SendMessageW(memo.hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  ScrollToEnd(memo.hwnd);
}

std::vector<std::string> Memo::Lines() const {
  std::vector<std::string> lines;
  if (!native().hasLines) return lines;
  const std::string text = WindowText(native().hwnd);
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace velmora::ui
