#include "ui/ComboBox.h"

#include "ui/win32/Native.h"  // windows.h before the headers that build on it

#include <commctrl.h>

namespace velmora::ui {
namespace {

constexpr int kDropDownCount = 8;

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  native->form = &owner.native();
  native->hwnd = CreateControlWindow(owner, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  // Version 6 of the common controls sizes the list by entries; older ones by the window height.
  SendMessageW(native->hwnd, CB_SETMINVISIBLE, kDropDownCount, 0);
  const auto itemHeight = SendMessageW(native->hwnd, CB_GETITEMHEIGHT, 0, 0);
  native->dropDownHeight = kDropDownCount * static_cast<int>(itemHeight > 0 ? itemHeight : Scaled(13)) + 2;
  return native;
}

}  // namespace

ComboBox::ComboBox(Form& owner) : Control(Make(owner)) {}

void ComboBox::AddItem(const std::string& text) {
  SendMessageW(native().hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
}

int ComboBox::ItemCount() const {
  const auto count = SendMessageW(native().hwnd, CB_GETCOUNT, 0, 0);
  return count > 0 ? static_cast<int>(count) : 0;
}

void ComboBox::SetItemIndex(int index) {
  const int selected = index >= 0 && index < ItemCount() ? index : -1;
  SendMessageW(native().hwnd, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int ComboBox::ItemIndex() const {
  const auto index = SendMessageW(native().hwnd, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

std::string ComboBox::Text() const {
  const int index = ItemIndex();
  if (index < 0) return {};
  const auto length = SendMessageW(native().hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto got =
      SendMessageW(native().hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return Narrow(text);
}

}  // namespace velmora::ui
