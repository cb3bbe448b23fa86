#include <xcb/xcb.h>

#include <qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/Application.h"
#include "ui/qt/Native.h"

namespace velmora::ui {
namespace {
void CentreOverMainForm(Form::Native& native, bool guessFrame);
void CentreDialogsOverMainForm();
QMargins FrameMargins(const QWidget* window);
void WatchFrames();
}  // namespace

// Mouse presses and key presses anywhere in one form. The application's filter sees them before
// the widget they are for, which may take them (the log takes both).
class InputWatch final : public QObject {
 public:
  explicit InputWatch(Form::Native& native) : native_(native) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == WindowOf(*native_.form) && native_.onUserInput) {
      native_.onUserInput();
    }
    return false;
  }

 private:
  Form::Native& native_;
};

class FormWindow final : public QWidget {
 public:
  explicit FormWindow(Form::Native& native) : native_(native) {}

  // A window manager may add its frame only after the window was mapped, and on X11 says so by a
  // property of the window alone (_NET_FRAME_EXTENTS), which Qt turns into no event: the outer
  // size is compared whenever the window shows or moves and whenever a property of it changes.
  //
  // Until the frame has come, a centred window stays where it was placed: a move then, on a frame
  // of nothing, would be a second request racing the first in the window manager, and a late
  // answer to the first could hide the third from Qt, which skips a move to where it believes the
  // window already is.
  void NoticeFrame() {
    if (!isVisible()) return;
    const QMargins frame = FrameMargins(this);
    const QSize outer = size().grownBy(frame);
    if (outer == native_.lastFrameSize) return;
    native_.lastFrameSize = outer;
    if (native_.position == FormPosition::MainFormCenter && !frame.isNull()) CentreOverMainForm(native_, false);
    if (native_.onFrameChange) native_.onFrameChange();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (native_.modalLoop != nullptr) {
      if (native_.modalResult == mrNone) native_.modalResult = mrCancel;
      native_.modalLoop->exit();
    }
    if (MainForm() == native_.form) Application::Terminate();
  }

  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && native_.defaultButton && native_.defaultButton->isEnabled()) {
      native_.defaultButton->click();
      return;
    }
    // An open list takes Escape for itself before it reaches the window.
    if (event->key() == Qt::Key_Escape && native_.closeOnEscape && event->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QWidget::keyPressEvent(event);
  }

  bool event(QEvent* event) override {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
      case QEvent::Move:
        NoticeFrame();
        // A main window framed late moves once more: what is centred over it follows.
        if (MainForm() == native_.form) CentreDialogsOverMainForm();
        break;
      case QEvent::Show:
      case QEvent::Resize:
      case QEvent::WindowActivate: NoticeFrame(); break;
      case QEvent::WindowStateChange:
        if (windowState().testFlag(Qt::WindowMinimized)) UndoMinimize();
        break;
      default: break;
    }
    return handled;
  }

 private:
  // The form has no minimise box, but some window managers (openbox among them) offer one
  // whatever the window asks for; putting the window back keeps it from being minimised.
  void UndoMinimize() {
    QTimer::singleShot(0, this, [this] {
      if (isVisible() || windowState().testFlag(Qt::WindowMinimized)) showNormal();
    });
  }

  Form::Native& native_;
};

namespace {

std::vector<Form*>& Forms() {
  static std::vector<Form*> forms;
  return forms;
}

Form* g_mainForm = nullptr;

Qt::WindowFlags FlagsFor(BorderStyle border) {
  const Qt::WindowFlags closeBoxOnly =
      Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return (border == BorderStyle::Dialog ? Qt::Dialog : Qt::Window) | closeBoxOnly;
}

void ApplySize(Form::Native& native) {
  QSize client = native.window->size();
  if (native.designClientSize.isValid()) {
    client = QSize(Scaled(native.designClientSize.width()), Scaled(native.designClientSize.height()));
  }
  if (native.autoSize) {
    int right = 0;
    int bottom = 0;
    for (QWidget* child : native.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      right = std::max(right, child->geometry().right() + 1);
      bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    const int padding = Scaled(native.designPadding);
    client = QSize(right + padding, bottom + padding);
  }
  // Equal minimum and maximum sizes are what tells a window manager the frame cannot resize it.
  native.window->setFixedSize(client);
}

void PrepareShow(Form::Native& native) {
  ApplySize(native);
  QWidget* window = native.window.get();
  Form* mainForm = MainForm();
  if (mainForm == nullptr || mainForm == native.form) return;
  QWidget* mainWindow = WindowOf(*mainForm);
  if (native.border == BorderStyle::Dialog) {
    // Keeps the dialog above the main window and off the taskbar.
    window->winId();
    mainWindow->winId();
    window->windowHandle()->setTransientParent(mainWindow->windowHandle());
  }
  if (native.position == FormPosition::MainFormCenter) CentreOverMainForm(native, true);
}

// On X11, the frame the window manager says it put around the window (_NET_FRAME_EXTENTS: left,
// right, top, bottom); none until it has framed it. Nothing where the platform is not X11.
std::optional<QMargins> X11FrameExtents(const QWidget* window) {
  const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  static xcb_connection_t* internedOn = nullptr;
  static xcb_atom_t extents = XCB_ATOM_NONE;
  if (internedOn != connection) {
    constexpr std::string_view kName = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(kName.size()), kName.data()), nullptr);
    extents = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    internedOn = connection;
  }
  QMargins frame;
  const auto id = static_cast<xcb_window_t>(window->internalWinId());
  if (extents == XCB_ATOM_NONE || id == 0) return frame;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
  if (reply != nullptr && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
      xcb_get_property_value_length(reply) == 16) {
    const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    frame = QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
                     static_cast<int>(value[3]));
  }
  std::free(reply);
  return frame;
}

// The widths of the frame around the window's client area; none where it has no frame (yet).
// Asked of the window manager on X11: Qt's own answer, until the property is there, is worked out
// from the window tree while the window manager is still building the frame, and can be wrong.
QMargins FrameMargins(const QWidget* window) {
  if (const std::optional<QMargins> extents = X11FrameExtents(window)) return *extents;
  const QWindow* handle = window->windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

QRect OuterGeometry(const QWidget* window) { return window->geometry().marginsAdded(FrameMargins(window)); }

// Hands each property change of a form's window on X11 to the form, once Qt has read it.
class FramePropertyWatch final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    for (Form* form : Forms()) {
      FormWindow* window = form->native().window.get();
      if (window->internalWinId() != change->window) continue;
      QMetaObject::invokeMethod(
          window, [window] { window->NoticeFrame(); }, Qt::QueuedConnection);
    }
    return false;
  }
};

void WatchFrames() {
  static FramePropertyWatch watch;
  static QPointer<QCoreApplication> watched;
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || application == watched) return;
  application->installNativeEventFilter(&watch);
  watched = application;
}

// Centres the form's frame over the main window's. A window manager frames a window only once it
// is mapped; until then, with `guessFrame`, the main window's frame stands in for the one the form
// will get, and the frame that comes corrects the guess (FormWindow::NoticeFrame).
void CentreOverMainForm(Form::Native& native, bool guessFrame) {
  const Form* mainForm = MainForm();
  if (mainForm == nullptr || mainForm == native.form) return;
  QWidget* window = native.window.get();
  const QWidget* mainWindow = WindowOf(*mainForm);
  QMargins frame = FrameMargins(window);
  if (guessFrame && frame.isNull()) frame = FrameMargins(mainWindow);
  const QRect over = OuterGeometry(mainWindow);
  const QSize outer = window->size().grownBy(frame);
  const QPoint outerTopLeft(over.x() + (over.width() - outer.width()) / 2,
                            over.y() + (over.height() - outer.height()) / 2);
  // setGeometry places the client area, frame known or not; move would place the frame only once
  // there is one.
  window->setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), window->size()));
}

void CentreDialogsOverMainForm() {
  for (Form* form : Forms()) {
    Form::Native& native = form->native();
    if (native.position == FormPosition::MainFormCenter && native.window->isVisible()) CentreOverMainForm(native, true);
  }
}

}  // namespace

int Scaled(int designPixels) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
  return static_cast<int>(std::lround(designPixels * dpi / 96.0));
}

QWidget* WindowOf(const Form& form) { return form.native().window.get(); }

Form* MainForm() { return g_mainForm; }

void EndModalLoops() {
  for (Form* form : Forms()) {
    if (form->native().modalLoop != nullptr) form->native().modalLoop->exit();
  }
}

Form::Form() : native_(std::make_unique<Native>()) {
  native_->form = this;
  native_->window = std::make_unique<FormWindow>(*native_);
  native_->window->setWindowFlags(FlagsFor(native_->border));
  // The palette's window colour is the platform's button face.
  native_->window->setAutoFillBackground(true);
  Forms().push_back(this);
  if (g_mainForm == nullptr) g_mainForm = this;
  WatchFrames();
}

Form::~Form() {
  if (native_->modalLoop != nullptr) native_->modalLoop->exit();
  std::erase(Forms(), this);
  if (g_mainForm == this) g_mainForm = nullptr;
  native_->window.reset();
}

void Form::SetCaption(const std::string& caption) { native_->window->setWindowTitle(QString::fromStdString(caption)); }

std::string Form::Caption() const { return native_->window->windowTitle().toStdString(); }

void Form::SetBorderStyle(BorderStyle style) {
  native_->border = style;
  native_->window->setWindowFlags(FlagsFor(style));
}

void Form::SetPosition(FormPosition position) { native_->position = position; }

void Form::SetClientSize(int width, int height) {
  native_->designClientSize = QSize(width, height);
  ApplySize(*native_);
}

void Form::SetPadding(int padding) { native_->designPadding = padding; }

void Form::SetAutoSize(bool autoSize) { native_->autoSize = autoSize; }

void Form::SetFont(const std::string& family, int pixelHeight) {
  QFont font;
  font.setFamilies({QString::fromStdString(family)});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(Scaled(pixelHeight));
  native_->window->setFont(font);
}

int Form::Left() const { return OuterGeometry(native_->window.get()).x(); }
int Form::Top() const { return OuterGeometry(native_->window.get()).y(); }
int Form::Width() const { return OuterGeometry(native_->window.get()).width(); }
int Form::Height() const { return OuterGeometry(native_->window.get()).height(); }

// The client area is placed, by the frame the window manager gave; QWidget::move would place the
// frame by Qt's own idea of it, which can be out of date.
void Form::MoveTo(int left, int top) {
  QWidget* window = native_->window.get();
  const QMargins frame = FrameMargins(window);
  window->setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), window->size()));
}

void Form::SetOnFrameChange(std::function<void()> handler) { native_->onFrameChange = std::move(handler); }

void Form::SetOnUserInput(std::function<void()> handler) {
  native_->onUserInput = std::move(handler);
  if (!native_->inputWatch) native_->inputWatch = std::make_unique<InputWatch>(*native_);
}

void Form::Show() {
  PrepareShow(*native_);
  native_->window->show();
  native_->window->activateWindow();
}

void Form::Hide() { native_->window->hide(); }

bool Form::Visible() const { return native_->window->isVisible(); }

int Form::ShowModal() {
  if (Application::Terminated()) return mrCancel;
  native_->modalResult = mrNone;
  QWidget* window = native_->window.get();
  PrepareShow(*native_);
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  window->activateWindow();
  QEventLoop loop;
  native_->modalLoop = &loop;
  if (native_->modalResult == mrNone && !Application::Terminated()) loop.exec(QEventLoop::DialogExec);
  native_->modalLoop = nullptr;
  window->hide();
  window->setWindowModality(Qt::NonModal);
  if (native_->modalResult == mrNone) native_->modalResult = mrCancel;
  return native_->modalResult;
}

void Form::SetModalResult(int result) {
  native_->modalResult = result;
  if (result != mrNone && native_->modalLoop != nullptr) native_->modalLoop->exit();
}

int Form::ModalResult() const { return native_->modalResult; }

void Form::Close() { native_->window->close(); }

void Form::SetCloseOnEscape(bool close) { native_->closeOnEscape = close; }

}  // namespace velmora::ui
