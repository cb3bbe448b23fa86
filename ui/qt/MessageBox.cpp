#include "ui/MessageBox.h"

#include <QMessageBox>

#include "ui/Application.h"

namespace velmora::ui {

void ShowErrorBox(const std::string& text) {
  if (Application::Terminated()) return;
  // Without a parent the box centres itself on the screen and blocks every window.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(text), QMessageBox::Ok);
  // The text holds outside text (a path from the command line); Qt would take "<b>" for markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace velmora::ui
