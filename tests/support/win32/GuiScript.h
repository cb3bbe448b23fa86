#pragma once
// Acting on windows from inside whatever message loop the code under test runs (a modal form,
// the error box, the application's loop): a script of steps run one per tick of a thread timer.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::wingui {

// A step returns false while what it waits for (a window shown) has not happened; it is tried
// again on the next tick. Ticks come only when no posted message waits, so keys that a step posts
// are handled before the next step runs.
using Step = std::function<bool()>;

class Script {
 public:
  // Starts ticking at once. If the steps have not all run within 10 s the script gives up and
  // closes the active window, so that a test fails rather than hangs.
  explicit Script(std::vector<Step> steps);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  bool Finished() const { return next_ == steps_.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  UINT_PTR timer_ = 0;
  ULONGLONG deadline_ = 0;
};

// Posts a key press (down and up) to `hwnd` as the keyboard would deliver it.
void PostKey(HWND hwnd, WPARAM key);

// The visible window of this thread of class `className`, other than `except`, or null.
HWND FindThreadWindow(const wchar_t* className, HWND except = nullptr);

// The window's text, UTF-8.
std::string Text(HWND hwnd);

// Handles this thread's messages until `done` holds or `limitMs` has passed; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000);

}  // namespace velmora::wingui
