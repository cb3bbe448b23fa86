#include "ui/MessageBox.h"

#include <QLabel>
#include <QMessageBox>

#include "ui/Application.h"

namespace velmora::ui {
namespace {

// The texts hold outside text (a path from the command line, a tool's answer); Qt would take
// "<b>" for markup. Without a parent the box centres itself on the screen and blocks every window.
void Prepare(QMessageBox& box, const std::string& explanation) {
  box.setTextFormat(Qt::PlainText);
  if (!explanation.empty()) {
    box.setInformativeText(QString::fromStdString(explanation));
    // The informative label does not follow the text format.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      label->setTextFormat(Qt::PlainText);
    }
  }
  box.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

void ShowErrorBox(const std::string& text, const std::string& explanation) {
  if (Application::Terminated()) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(text), QMessageBox::Ok);
  Prepare(box, explanation);
  box.exec();
}

bool AskYesNoBox(const std::string& text, const std::string& explanation, bool yesIsDefault) {
  if (Application::Terminated()) return false;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Question"), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No);
  Prepare(box, explanation);
  box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace velmora::ui
