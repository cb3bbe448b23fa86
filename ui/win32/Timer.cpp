#include "ui/Timer.h"

#include <unordered_set>

#include "ui/win32/Native.h"

namespace velmora::ui {

namespace {

struct TimerState {
  bool enabled = false;
  UINT interval = 1000;
  std::function<void()> handler;
};

constexpr wchar_t kTimerWindowClass[] = L"VelmoraTimerWindow";

// KillTimer leaves a WM_TIMER already queued where it is, so the window checks that the timer
// its message names still exists and runs.
std::unordered_set<TimerState*>& LiveTimers() {
  static std::unordered_set<TimerState*> timers;
  return timers;
}

LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_TIMER) return DefWindowProcW(hwnd, message, wParam, lParam);
  auto* timer = reinterpret_cast<TimerState*>(wParam);
  if (LiveTimers().contains(timer) && timer->enabled && timer->handler) timer->handler();
  return 0;
}

// One hidden message-only window carries every timer; a timer's id is its address.
HWND TimerWindow() {
  static HWND window = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TimerWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kTimerWindowClass;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  }();
  return window;
}

void Start(TimerState& timer) { SetTimer(TimerWindow(), reinterpret_cast<UINT_PTR>(&timer), timer.interval, nullptr); }

}  // namespace

struct Timer::Native : TimerState {};

Timer::Timer() : native_(std::make_unique<Native>()) { LiveTimers().insert(native_.get()); }

Timer::~Timer() {
  SetEnabled(false);
  LiveTimers().erase(native_.get());
}

void Timer::SetEnabled(bool enabled) {
  if (enabled) {
    Start(*native_);
  } else if (native_->enabled) {
    KillTimer(TimerWindow(), reinterpret_cast<UINT_PTR>(static_cast<TimerState*>(native_.get())));
  }
  native_->enabled = enabled;
}

bool Timer::Enabled() const { return native_->enabled; }

void Timer::SetInterval(int milliseconds) {
  native_->interval = milliseconds > 0 ? static_cast<UINT>(milliseconds) : 0;
  // SetTimer with the same id replaces the running timer and starts its interval afresh.
  if (native_->enabled) Start(*native_);
}

int Timer::Interval() const { return static_cast<int>(native_->interval); }

void Timer::SetOnTimer(std::function<void()> handler) { native_->handler = std::move(handler); }

}  // namespace velmora::ui
