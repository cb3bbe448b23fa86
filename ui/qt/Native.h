#pragma once
// What the Qt back end keeps behind the form layer's handles. Only ui/qt/ and the GUI tests
// include this.

#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/Control.h"
#include "ui/Form.h"

namespace velmora::ui {

class FormWindow;

struct Form::Native {
  Form* form = nullptr;
  std::unique_ptr<FormWindow> window;
  BorderStyle border = BorderStyle::Single;
  FormPosition position = FormPosition::Designed;
  QSize designClientSize;
  int designPadding = 0;
  bool autoSize = false;
  int modalResult = mrNone;
  QEventLoop* modalLoop = nullptr;
  QPointer<QPushButton> defaultButton;
  bool closeOnEscape = false;
  std::function<void()> onFrameChange;
  QSize lastFrameSize;
  std::function<void()> onUserInput;
  std::unique_ptr<QObject> inputWatch;  // made with the first handler
};

struct Control::Native {
  QPointer<QWidget> widget;
};

// A length in pixels at 96 dpi, in the screen's logical pixels.
int Scaled(int designPixels);

QWidget* WindowOf(const Form& form);
QWidget* WidgetOf(const Control& control);

// The application's main window, or null before the first form or after it was destroyed.
Form* MainForm();

// Ends every modal show that is running; each returns mrCancel unless it has a result.
void EndModalLoops();

}  // namespace velmora::ui
