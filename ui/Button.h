#pragma once
// A push button. A button with a modal result gives it to its form when pressed, which ends the
// form's modal show; the default button is pressed by Enter anywhere on its form.

#include <functional>
#include <string>

#include "ui/Control.h"

namespace velmora::ui {

class Button : public Control {
 public:
  explicit Button(Form& owner);

  void SetCaption(const std::string& caption);
  void SetDefault(bool isDefault);
  void SetModalResult(int result);
  void SetOnClick(std::function<void()> handler);

 private:
  Form& owner_;
};

}  // namespace velmora::ui
