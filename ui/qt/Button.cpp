/*
 * Wraps a push button whose click can end its form's modal loop and run a handler. The widget
 * stores both settings, so a click uses the latest ones. The form remembers one default button,
 * which its window clicks on Enter.
 */
#include "ui/Button.h"

#include <QPushButton>

#include "ui/qt/Native.h"

namespace velmora::ui {
namespace {

class ButtonWidget final : public QPushButton {
 public:
  ButtonWidget(Form& owner, QWidget* parent) : QPushButton(parent), owner_(owner) {
    connect(this, &QPushButton::clicked, this, [this] {
      // The result goes first, so a handler that sets another has the last word.
      if (modalResult != mrNone) owner_.SetModalResult(modalResult);
      if (onClick) onClick();
    });
  }

  int modalResult = mrNone;
  std::function<void()> onClick;

 private:
  Form& owner_;
};

ButtonWidget* Widget(const Control& control) { return static_cast<ButtonWidget*>(WidgetOf(control)); }

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  native->widget = new ButtonWidget(owner, WindowOf(owner));
  return native;
}

}  // namespace

Button::Button(Form& owner) : Control(Make(owner)), owner_(owner) {}

void Button::SetCaption(const std::string& caption) { Widget(*this)->setText(QString::fromStdString(caption)); }

void Button::SetDefault(bool isDefault) {
  ButtonWidget* button = Widget(*this);
  button->setDefault(isDefault);
  QPointer<QPushButton>& formDefault = owner_.native().defaultButton;
  if (isDefault) {
    formDefault = button;
  } else if (formDefault == button) {
    // Only the registered button clears the entry: if B became default after A, switching A off
    // leaves B.
    formDefault = nullptr;
  }
}

void Button::SetModalResult(int result) { Widget(*this)->modalResult = result; }

void Button::SetOnClick(std::function<void()> handler) { Widget(*this)->onClick = std::move(handler); }

}  // namespace velmora::ui
