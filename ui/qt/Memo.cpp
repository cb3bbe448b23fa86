#include "ui/Memo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/qt/Native.h"

namespace velmora::ui {
namespace {

// An empty document and one holding a single empty line look the same to Qt; the memo needs to
// tell them apart so that a first empty line is kept.
class MemoWidget final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  bool hasLines = false;
};

MemoWidget* Edit(const Control& control) { return static_cast<MemoWidget*>(WidgetOf(control)); }

std::unique_ptr<Control::Native> Make(Form& owner) {
  auto native = std::make_unique<Control::Native>();
  native->widget = new MemoWidget(WindowOf(owner));
  return native;
}

}  // namespace

Memo::Memo(Form& owner) : Control(Make(owner)) {}

void Memo::SetReadOnly(bool readOnly) { Edit(*this)->setReadOnly(readOnly); }

void Memo::SetVerticalScrollBar(bool shown) {
  Edit(*this)->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void Memo::AppendLine(const std::string& text) {
  MemoWidget* edit = Edit(*this);
  QString line = QString::fromStdString(text);
  line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  if (edit->hasLines) cursor.insertBlock();
  cursor.insertText(line);
  edit->hasLines = true;
  edit->setTextCursor(cursor);
  edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

std::vector<std::string> Memo::Lines() const {
  const MemoWidget* edit = Edit(*this);
  std::vector<std::string> lines;
  if (!edit->hasLines) return lines;
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
    lines.push_back(block.text().toStdString());
  }
  return lines;
}

}  // namespace velmora::ui
