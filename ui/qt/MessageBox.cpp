#include "ui/MessageBox.h"

#include <QMessageBox>

#include "ui/Application.h"

namespace velmora::ui {

void ShowErrorBox(const std::string& text) {
  if (Application::Terminated()) return;
  // Without a parent the box centres itself on the screen and blocks every window.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace velmora::ui
