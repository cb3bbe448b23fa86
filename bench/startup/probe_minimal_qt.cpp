// The smallest comparable Qt Widgets program: a window with a text box, ended at the first paint.

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "PaintProbe.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  PaintProbe probe;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QPlainTextEdit);
  window.resize(401, 116);
  window.show();
  return QApplication::exec();
}
