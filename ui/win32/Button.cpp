#include "ui/Button.h"

#include "ui/win32/Native.h"

namespace velmora::ui {
namespace {

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  native->form = &owner.native();
  native->hwnd = CreateControlWindow(owner, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP);
  native->onCommand = [&owner, button = native.get()](WORD code) {
    if (code != BN_CLICKED) return;
    if (button->modalResult != mrNone) owner.SetModalResult(button->modalResult);
    if (button->onClick) button->onClick();
  };
  return native;
}

}  // namespace

Button::Button(Form& owner) : Control(Make(owner)), owner_(owner) {}

void Button::SetCaption(const std::string& caption) { SetWindowTextW(native().hwnd, Widen(caption).c_str()); }

void Button::SetDefault(bool isDefault) {
  HWND hwnd = native().hwnd;
  SendMessageW(hwnd, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  HWND& formDefault = owner_.native().defaultButton;
  if (isDefault) {
    formDefault = hwnd;
  } else if (formDefault == hwnd) {
    formDefault = nullptr;
  }
}

void Button::SetModalResult(int result) { native().modalResult = result; }

void Button::SetOnClick(std::function<void()> handler) { native().onClick = std::move(handler); }

}  // namespace velmora::ui
