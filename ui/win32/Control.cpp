#include "ui/Control.h"

#include <algorithm>

#include "ui/win32/Native.h"

namespace velmora::ui {

HWND WindowOf(const Control& control) { return control.native().hwnd; }

HWND CreateControlWindow(Form& owner, const wchar_t* className, DWORD style, DWORD exStyle) {
  Form::Native& form = owner.native();
  const int id = form.nextControlId++;
  // A child window is linked in below its older siblings, so creation order is the tab order.
  HWND hwnd = CreateWindowExW(exStyle, className, L"", style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, form.hwnd,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  HGDIOBJ font = form.font != nullptr ? form.font : GetStockObject(DEFAULT_GUI_FONT);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return hwnd;
}

Control::Control(std::unique_ptr<Native> native) : native_(std::move(native)) {
  if (native_->form != nullptr) native_->form->controls.push_back(native_.get());
}

Control::~Control() {
  if (Form::Native* form = native_->form; form != nullptr) {
    std::erase(form->controls, native_.get());
    if (form->defaultButton == native_->hwnd) form->defaultButton = nullptr;
    if (form->lastFocus == native_->hwnd) form->lastFocus = nullptr;
  }
  if (native_->hwnd != nullptr) DestroyWindow(native_->hwnd);
}

void Control::SetBounds(int left, int top, int width, int height) {
  Native& native = *native_;
  native.bounds = {Scaled(left), Scaled(top), Scaled(left) + Scaled(width), Scaled(top) + Scaled(height)};
  SetWindowPos(native.hwnd, nullptr, native.bounds.left, native.bounds.top, native.bounds.right - native.bounds.left,
               native.bounds.bottom - native.bounds.top + native.dropDownHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  if (native.form != nullptr && native.form->autoSize) ApplySize(*native.form);
}

void Control::SetName(const std::string& name) { native_->name = name; }

}  // namespace velmora::ui
