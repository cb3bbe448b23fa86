#include "ui/Label.h"

#include "ui/win32/Native.h"  // windows.h before the headers that build on it

#include <commctrl.h>

namespace velmora::ui {
namespace {

constexpr UINT_PTR kLabelSubclassId = 1;

// A click is a release over the label of a press that began on it, as with a button.
LRESULT CALLBACK LabelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* label = reinterpret_cast<Control::Native*>(data);
  switch (message) {
    case WM_SETCURSOR:
      if (label->cursor != nullptr) {
        SetCursor(label->cursor);
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      label->mousePressed = true;
      SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      const bool pressed = label->mousePressed;
      label->mousePressed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT client{};
      GetClientRect(hwnd, &client);
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (pressed && PtInRect(&client, at) && label->onClick) label->onClick();
      return 0;
    }
    case WM_CAPTURECHANGED: label->mousePressed = false; break;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, LabelProc, kLabelSubclassId); break;
    default: break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  native->form = &owner.native();
  // SS_NOTIFY, or the label lets the mouse through to the form; no prefix, so "&" shows as itself.
  native->hwnd = CreateControlWindow(owner, L"STATIC", SS_LEFT | SS_NOTIFY | SS_NOPREFIX);
  SetWindowSubclass(native->hwnd, LabelProc, kLabelSubclassId, reinterpret_cast<DWORD_PTR>(native.get()));
  return native;
}

}  // namespace

Label::Label(Form& owner) : Control(Make(owner)) {}

void Label::SetCaption(const std::string& caption) { SetWindowTextW(native().hwnd, Widen(caption).c_str()); }

std::string Label::Caption() const { return WindowText(native().hwnd); }

void Label::SetFontColor(Color color) {
  Native& label = native();
  label.hasTextColor = true;
  label.textColor = RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
  InvalidateRect(label.hwnd, nullptr, TRUE);
}

void Label::SetAlignment(Alignment alignment) {
  HWND hwnd = native().hwnd;
  auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  style = (style & ~static_cast<DWORD>(SS_TYPEMASK)) | (alignment == Alignment::Right ? SS_RIGHT : SS_LEFT);
  SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
  InvalidateRect(hwnd, nullptr, TRUE);
}

void Label::SetCursor(Cursor cursor) {
  native().cursor = cursor == Cursor::HandPoint ? LoadCursorW(nullptr, IDC_HAND) : nullptr;
}

void Label::SetOnClick(std::function<void()> handler) { native().onClick = std::move(handler); }

}  // namespace velmora::ui
