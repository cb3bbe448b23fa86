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

// Every break, whichever its kind, starts a new block.
QString AsBlocks(const std::string& text) {
  QString lines = QString::fromStdString(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

void ShowCursor(QPlainTextEdit& edit, const QTextCursor& cursor) {
  edit.setTextCursor(cursor);
  edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
}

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
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  if (edit->hasLines) cursor.insertBlock();
  cursor.insertText(AsBlocks(text));
  edit->hasLines = true;
  ShowCursor(*edit, cursor);
}

void Memo::ReplaceLastLine(const std::string& text) {
  MemoWidget* edit = Edit(*this);
  if (!edit->hasLines) {
    AppendLine(text);
    return;
  }
  // A block is one of our lines however the view wraps it.
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(AsBlocks(text));
  ShowCursor(*edit, cursor);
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
