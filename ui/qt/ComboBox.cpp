/*
 * Wraps a pick-only list whose state lives wholly in the Qt widget, with -1 standing for no
 * selection.
 */
#include "ui/ComboBox.h"

#include <QComboBox>

#include "ui/qt/Native.h"

namespace velmora::ui {
namespace {

QComboBox* Widget(const Control& control) { return static_cast<QComboBox*>(WidgetOf(control)); }

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  auto* combo = new QComboBox(WindowOf(owner));
  combo->setEditable(false);
  native->widget = combo;
  return native;
}

}  // namespace

ComboBox::ComboBox(Form& owner) : Control(Make(owner)) {}

// Qt selects the first item added to an empty list, so index 0 is current until set otherwise.
void ComboBox::AddItem(const std::string& text) { Widget(*this)->addItem(QString::fromStdString(text)); }

int ComboBox::ItemCount() const { return Widget(*this)->count(); }

void ComboBox::SetItemIndex(int index) {
  // With three items, 0 to 2 select; 3 or -5 becomes -1, which clears the selection.
  Widget(*this)->setCurrentIndex(index >= 0 && index < ItemCount() ? index : -1);
}

int ComboBox::ItemIndex() const { return Widget(*this)->currentIndex(); }

std::string ComboBox::Text() const {
  return ItemIndex() < 0 ? std::string() : Widget(*this)->currentText().toStdString();
}

}  // namespace velmora::ui
