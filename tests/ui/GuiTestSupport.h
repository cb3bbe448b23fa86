#pragma once
// What the GUI tests share: a main that sets up the application object around QTest, a way to act
// on a modal window while the code under test waits in it, and a bounded run of the loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/Application.h"

namespace velmora::test {

// Runs `act` on `window` once it is shown and active, from inside whatever modal loop is running
// then. If that has not happened within 10 s the window is closed, so a test fails rather than
// hangs. Returns at once, with a flag that tells later whether `act` ran; the caller goes on to
// open the modal window.
inline std::shared_ptr<bool> WhenShown(std::function<QWidget*()> window, std::function<void(QWidget*)> act) {
  auto acted = std::make_shared<bool>(false);
  // Owned by the application, so a poll still waiting when the test ends is not leaked.
  auto* poll = new QTimer(QCoreApplication::instance());
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, clock, window, act, acted] {
    QWidget* shown = window();
    // Offscreen keeps a hidden window as the focus window, so one shown again is never
    // re-activated; having the focus counts as active then.
    const bool ready = shown != nullptr && shown->isVisible() &&
                       (shown->isActiveWindow() || QGuiApplication::focusWindow() == shown->windowHandle());
    if (!ready && clock->elapsed() < 10000) return;
    poll->stop();
    poll->deleteLater();
    if (ready) {
      *acted = true;
      act(shown);
    } else if (shown != nullptr) {
      shown->close();
    }
  });
  poll->start();
  return acted;
}

// Runs the application's loop (ui::Application::Run), bounded: a loop that has not ended within
// `milliseconds` is ended, and false returned, so that a test fails rather than hangs.
inline bool RunBounded(int milliseconds) {
  bool cutShort = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    cutShort = true;
    QCoreApplication::exit(1);
  });
  guard.start(milliseconds);
  ui::Application::Run();
  return !cutShort;
}

}  // namespace velmora::test

// Like QTEST_MAIN, with the form layer's application object adopting Qt's.
#define VELMORA_GUI_TEST_MAIN(TestClass)            \
  int main(int argc, char** argv) {                 \
    QApplication qtApplication(argc, argv);         \
    velmora::ui::Application application(argc, argv); \
    TestClass test;                                 \
    QTEST_SET_MAIN_SOURCE_PATH                      \
    return QTest::qExec(&test, argc, argv);         \
  }
