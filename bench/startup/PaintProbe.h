#pragma once
// Ends a program at its first painted window and reports when that was: the nanoseconds since the
// launcher's clock reading passed in VELMORA_EXEC_NS (CLOCK_MONOTONIC, taken just before exec).

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

class PaintProbe : public QObject {
 public:
  PaintProbe() { QCoreApplication::instance()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->window()->isVisible()) Report();
    }
    return false;
  }

 private:
  // Reports after the paint event has been handled, so the window's first frame is complete.
  static void Report() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
          timespec now{};
          clock_gettime(CLOCK_MONOTONIC, &now);
          const char* start = std::getenv("VELMORA_EXEC_NS");
          const long long started = start != nullptr ? std::atoll(start) : 0;
          std::printf("painted %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec - started);
          std::fflush(stdout);
          std::_Exit(0);
        },
        Qt::QueuedConnection);
  }
};
