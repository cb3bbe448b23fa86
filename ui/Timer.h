#pragma once
// A repeating timer on the message loop: while enabled it runs its handler every interval.
// Switching it on (or changing the interval while on) starts the interval afresh.

#include <functional>
#include <memory>

namespace velmora::ui {

class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetInterval(int milliseconds);
  int Interval() const;
  void SetOnTimer(std::function<void()> handler);

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace velmora::ui
