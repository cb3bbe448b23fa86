#include "ui/Timer.h"

#include <QTimer>

namespace velmora::ui {

struct Timer::Native {
  QTimer timer;
  std::function<void()> handler;
};

Timer::Timer() : native_(std::make_unique<Native>()) {
  native_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&native_->timer, &QTimer::timeout, [native = native_.get()] {
    if (native->handler) native->handler();
  });
}

Timer::~Timer() = default;

void Timer::SetEnabled(bool enabled) {
  if (enabled) {
    native_->timer.start();
  } else {
    native_->timer.stop();
  }
}

bool Timer::Enabled() const { return native_->timer.isActive(); }

void Timer::SetInterval(int milliseconds) { native_->timer.setInterval(milliseconds); }

int Timer::Interval() const { return native_->timer.interval(); }

void Timer::SetOnTimer(std::function<void()> handler) { native_->handler = std::move(handler); }

}  // namespace velmora::ui
