/*
 * Shows plain text that can act as a link once given a click handler; colour and cursor are set
 * apart from it. The handler sits in the widget, where a mouse release looks for it, and Control
 * deletes that widget.
 */
#include "ui/Label.h"

#include <QColor>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

#include "ui/qt/Native.h"

namespace velmora::ui {
namespace {

class LabelWidget final : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press dragged off the label and released outside is no click; without a handler the event
    // takes Qt's usual path.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
      onClick();
      return;
    }
    QLabel::mouseReleaseEvent(event);
  }
};

LabelWidget* Widget(const Control& control) { return static_cast<LabelWidget*>(WidgetOf(control)); }

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  auto* label = new LabelWidget(WindowOf(owner));
  // A caption is shown as it is, never taken for markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  native->widget = label;
  return native;
}

}  // namespace

Label::Label(Form& owner) : Control(Make(owner)) {}

void Label::SetCaption(const std::string& caption) { Widget(*this)->setText(QString::fromStdString(caption)); }

std::string Label::Caption() const { return Widget(*this)->text().toStdString(); }

void Label::SetFontColor(Color color) {
  // Changes one role in a copy of the palette, so the others stay. The value reads as 0xRRGGBB:
  // 0xFF0000 gives red.
  QPalette palette = Widget(*this)->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgb(static_cast<QRgb>(color)));
  Widget(*this)->setPalette(palette);
}

void Label::SetAlignment(Alignment alignment) {
  const Qt::Alignment horizontal = alignment == Alignment::Right ? Qt::AlignRight : Qt::AlignLeft;
  // Qt replaces the whole alignment, so the top flag is given again.
  Widget(*this)->setAlignment(horizontal | Qt::AlignTop);
}

void Label::SetCursor(Cursor cursor) {
  Widget(*this)->setCursor(cursor == Cursor::HandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Label::SetOnClick(std::function<void()> handler) { Widget(*this)->onClick = std::move(handler); }

}  // namespace velmora::ui
