// The Qt side of tests/ui/FormLayerDriver.h: QTest's mouse and keys on the widgets behind the
// form layer, and polls on the application's timers that run inside whatever loop is running.

#include "tests/ui/FormLayerDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "ui/qt/Native.h"

namespace velmora::ui::contract {

namespace {

constexpr int kLimitMs = 10000;

// Offscreen keeps a hidden window as the focus window, so one shown again is never re-activated;
// having the focus counts as active then.
bool ShownAndActive(QWidget* window) {
  return window != nullptr && window->isVisible() &&
         (window->isActiveWindow() || QGuiApplication::focusWindow() == window->windowHandle());
}

// Calls `tick` every 10 ms from the application's timers until it returns true; after 10 s calls
// `giveUp` instead and stops. Owned by the application, so a poll still running when a test ends
// is not leaked.
void Poll(std::function<bool()> tick, std::function<void()> giveUp) {
  auto* poll = new QTimer(QCoreApplication::instance());
  auto clock = std::make_shared<QElapsedTimer>();
  auto running = std::make_shared<bool>(false);
  clock->start();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, clock, running, tick, giveUp] {
    // A step may run a loop of its own; it must not be run again from there.
    if (*running) return;
    *running = true;
    const bool done = tick();
    *running = false;
    if (!done && clock->elapsed() < kLimitMs) return;
    poll->stop();
    poll->deleteLater();
    if (!done) giveUp();
  });
  poll->start();
}

QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

}  // namespace

std::shared_ptr<bool> WhenShown(Form& form, std::vector<Step> steps) {
  auto done = std::make_shared<bool>(false);
  auto next = std::make_shared<std::size_t>(0);
  auto shared = std::make_shared<std::vector<Step>>(std::move(steps));
  QPointer<QWidget> window = WindowOf(form);
  Poll(
      [=] {
        if (*next == 0 && !ShownAndActive(window)) return false;
        if (*next < shared->size()) {
          (*shared)[(*next)++]();
          if (*next < shared->size()) return false;
        }
        *done = true;
        return true;
      },
      [window] {
        if (window != nullptr && window->isVisible()) window->close();
      });
  return done;
}

Step Press(Key key) {
  return [key] {
    QWidget* target =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
    if (target == nullptr) return;
    switch (key) {
      case Key::Enter: QTest::keyClick(target, Qt::Key_Return); break;
      case Key::KeypadEnter: QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier); break;
      case Key::Down: QTest::keyClick(target, Qt::Key_Down); break;
      case Key::End: QTest::keyClick(target, Qt::Key_End); break;
      case Key::Tab: QTest::keyClick(target, Qt::Key_Tab); break;
      case Key::Space: QTest::keyClick(target, Qt::Key_Space); break;
      case Key::Escape: QTest::keyClick(target, Qt::Key_Escape); break;
    }
  };
}

Step CloseByCloseBox(Form& form) {
  return [&form] { WindowOf(form)->close(); };
}

Step Click(Control& control) {
  return [&control] { QTest::mouseClick(WidgetOf(control), Qt::LeftButton); };
}

std::shared_ptr<Box> WhenBoxShown(Answer answer) {
  auto box = std::make_shared<Box>();
  Poll(
      [box, answer] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (shown == nullptr || !shown->isVisible()) return false;
        box->seen = true;
        box->caption = shown->windowTitle().toStdString();
        box->text = shown->text().toStdString();
        if (!shown->informativeText().isEmpty()) box->text += "\n\n" + shown->informativeText().toStdString();
        for (QAbstractButton* button : shown->buttons()) {
          box->buttons.push_back(WithoutMnemonic(button->text()).toStdString());
        }
        std::sort(box->buttons.begin(), box->buttons.end());
        if (shown->defaultButton() != nullptr) {
          box->defaultButton = WithoutMnemonic(shown->defaultButton()->text()).toStdString();
        }
        box->icon = shown->icon() == QMessageBox::Critical  ? Box::Icon::Error
                    : shown->icon() == QMessageBox::Warning ? Box::Icon::Warning
                                                            : Box::Icon::None;
        box->blocksTheProgram = shown->windowModality() == Qt::ApplicationModal;
        const QPoint offset = shown->frameGeometry().center() - shown->screen()->geometry().center();
        box->offCentre = std::max(std::abs(offset.x()), std::abs(offset.y()));
        switch (answer) {
          case Answer::Enter: QTest::keyClick(shown, Qt::Key_Return); break;
          case Answer::Escape: QTest::keyClick(shown, Qt::Key_Escape); break;
          case Answer::Agree:
          case Answer::Cancel:
            for (QAbstractButton* button : shown->buttons()) {
              const bool cancel = shown->buttonRole(button) == QMessageBox::RejectRole;
              if (cancel == (answer == Answer::Cancel)) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
              }
            }
            break;
          case Answer::Ok: QTest::mouseClick(shown->button(QMessageBox::Ok), Qt::LeftButton); break;
        }
        return true;
      },
      [] {});
  return box;
}

bool PumpUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= limitMs) return false;
    QTest::qWait(5);
  }
  return true;
}

void ClickLater(Control& label) {
  QPointer<QWidget> widget = WidgetOf(label);
  QTimer::singleShot(100, [widget] {
    if (widget != nullptr) QTest::mouseClick(widget, Qt::LeftButton);
  });
}

void KeyLater(Control& control) {
  QPointer<QWidget> widget = WidgetOf(control);
  QTimer::singleShot(100, [widget] {
    if (widget != nullptr) QTest::keyClick(widget, Qt::Key_End);
  });
}

void RightClick(Control& control) { QTest::mouseClick(WidgetOf(control), Qt::RightButton); }

void ClickNow(Control& control) { QTest::mouseClick(WidgetOf(control), Qt::LeftButton); }

Rect ClientArea(const Form& form) {
  const QWidget* window = WindowOf(form);
  return {0, 0, window->width(), window->height()};
}

Rect Bounds(const Control& control) {
  const QRect r = WidgetOf(control)->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

bool Resizable(const Form& form) {
  const QWidget* window = WindowOf(form);
  return window->minimumSize() != window->maximumSize() || window->size() != window->minimumSize();
}

bool HasFocus(const Control& control) { return QApplication::focusWidget() == WidgetOf(control); }

std::string ShownText(const Control& control) {
  QWidget* widget = WidgetOf(control);
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return WithoutMnemonic(button->text()).toStdString();
  return {};
}

bool LastLineInView(const Control& memo) {
  auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(memo));
  return edit != nullptr && edit->verticalScrollBar()->maximum() > 0 &&
         edit->verticalScrollBar()->value() == edit->verticalScrollBar()->maximum();
}

int Scaled(int designPixels) { return ui::Scaled(designPixels); }

}  // namespace velmora::ui::contract
