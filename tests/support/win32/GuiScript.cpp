/*
 * Runs scripted steps from a thread timer, so they proceed inside whichever message loop is
 * dispatching, and offers helpers to find windows, post keys, read text and pump messages. The
 * constructor publishes the script in a file-wide pointer, which the timer callback reads to run
 * the step at the current index. The destructor stops the timer and clears that pointer if it is
 * still its own.
 */
#include "GuiScript.h"

#include <gtest/gtest.h>

#include "base/Utf16.h"

namespace velmora::wingui {
namespace {

// A thread timer's callback gets no user pointer, so the script is reached through here; a newer
// script takes the ticks over from an older one.
Script* g_script = nullptr;

constexpr DWORD kScriptLimitMs = 10000;

struct Search {
  const wchar_t* className;
  HWND except;
  HWND found;
};

BOOL CALLBACK Match(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (hwnd != search->except && IsWindowVisible(hwnd) && lstrcmpiW(name, search->className) == 0) {
    search->found = hwnd;
    // FALSE ends the enumeration, so the first match wins.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

Script::Script(std::vector<Step> steps) : steps_(std::move(steps)) {
  g_script = this;
  deadline_ = GetTickCount64() + kScriptLimitMs;
  timer_ = SetTimer(nullptr, 0, 10, &Script::Tick);
}

Script::~Script() {
  if (timer_ != 0) KillTimer(nullptr, timer_);
  if (g_script == this) g_script = nullptr;
}

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR, DWORD) {
  Script* script = g_script;
  if (script == nullptr || script->Finished()) return;
  if (GetTickCount64() >= script->deadline_) {
    ADD_FAILURE() << "script step " << script->next_ << " never came to pass";
    script->next_ = script->steps_.size();
    if (HWND active = GetActiveWindow(); active != nullptr) PostMessageW(active, WM_CLOSE, 0, 0);
    return;
  }
  // A step may open a nested loop of its own; it must not be run again from there.
  const std::size_t index = script->next_;
  // Setting the index to the end makes Finished() true, so nested ticks return early, before the
  // deadline check too.
  script->next_ = script->steps_.size();
  const bool done = script->steps_[index]();
  // The step may have ended or replaced this script, so it is written to only while still current.
  if (g_script == script) script->next_ = done ? index + 1 : index;
}

void PostKey(HWND hwnd, WPARAM key) {
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  const auto down = static_cast<LPARAM>(1 | (scan << 16));
  // Bit 30 says the key was down before, bit 31 that it is being released: scan code 0x39 gives
  // 0x00390001 down and 0xC0390001 up.
  const auto up = static_cast<LPARAM>(down | (1u << 30) | (1u << 31));
  PostMessageW(hwnd, WM_KEYDOWN, key, down);
  if (key == VK_SPACE) PostMessageW(hwnd, WM_CHAR, L' ', down);
  PostMessageW(hwnd, WM_KEYUP, key, up);
}

HWND FindThreadWindow(const wchar_t* className, HWND except) {
  Search search{className, except, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Text(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return base::Narrow(text);
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

}  // namespace velmora::wingui
