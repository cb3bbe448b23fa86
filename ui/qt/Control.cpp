#include "ui/Control.h"

#include "ui/qt/Native.h"

namespace velmora::ui {

QWidget* WidgetOf(const Control& control) { return control.native().widget; }

Control::Control(std::unique_ptr<Native> native) : native_(std::move(native)) {
  // Created hidden on a hidden form would otherwise stay hidden once the form is shown.
  native_->widget->show();
}

Control::~Control() { delete native_->widget; }

void Control::SetBounds(int left, int top, int width, int height) {
  native_->widget->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
}

void Control::SetName(const std::string& name) { native_->widget->setObjectName(QString::fromStdString(name)); }

}  // namespace velmora::ui
