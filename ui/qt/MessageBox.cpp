#include "ui/MessageBox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "ui/Application.h"

namespace velmora::ui {
namespace {

// Left to itself the box takes the width of its first paragraph, which is short ("Failed to
// install APK."), and wraps the explanation to it: a column of a few words a line. The text is
// given a width of its own: at least 50 average characters, more for a longer paragraph up to 75,
// where it wraps; never wider than most of the screen.
void SetTextWidth(QMessageBox& box, const QString& text, const QString& explanation) {
  auto* label = box.findChild<QLabel*>(explanation.isEmpty() ? QStringLiteral("qt_msgbox_label")
                                                             : QStringLiteral("qt_msgbox_informativelabel"));
  if (label == nullptr) return;
  const QFontMetrics metrics = label->fontMetrics();
  int longest = 0;
  for (const QString& paragraph : {text, explanation}) {
    for (const QString& line : paragraph.split(QLatin1Char('\n'))) {
      longest = std::max(longest, metrics.horizontalAdvance(line));
    }
  }
  const int character = metrics.averageCharWidth();
  int width = std::clamp(longest, 50 * character, 75 * character);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    width = std::min(width, screen->availableGeometry().width() * 3 / 4);
  }
  label->setMinimumWidth(width);
}

// The texts hold outside text (a path from the command line, a tool's answer); Qt would take
// "<b>" for markup. Without a parent the box centres itself on the screen and blocks every window.
void Prepare(QMessageBox& box, const std::string& explanation) {
  box.setTextFormat(Qt::PlainText);
  const QString informative = QString::fromStdString(explanation);
  if (!informative.isEmpty()) {
    box.setInformativeText(informative);
    // The informative label does not follow the text format.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      label->setTextFormat(Qt::PlainText);
    }
  }
  SetTextWidth(box, box.text(), informative);
  box.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

void ShowErrorBox(const std::string& text, const std::string& explanation) {
  if (Application::Terminated()) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(text), QMessageBox::Ok);
  Prepare(box, explanation);
  box.exec();
}

bool AskYesNoBox(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                 bool agreeIsDefault) {
  if (Application::Terminated()) return false;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Question"), QString::fromStdString(text));
  QPushButton* agree = box.addButton(QString::fromStdString(agreeButton), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  Prepare(box, explanation);
  box.setDefaultButton(agreeIsDefault ? agree : cancel);
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == agree;
}

}  // namespace velmora::ui
