#pragma once
// A drop-down list: the user picks one of its entries and cannot type.

#include <string>

#include "ui/Control.h"

namespace velmora::ui {

class ComboBox : public Control {
 public:
  explicit ComboBox(Form& owner);

  void AddItem(const std::string& text);
  int ItemCount() const;
  // -1 when nothing is selected; an index out of range selects nothing.
  void SetItemIndex(int index);
  int ItemIndex() const;
  // The selected entry's text, empty when nothing is selected.
  std::string Text() const;
};

}  // namespace velmora::ui
