// The Win32 side of tests/ui/FormLayerDriver.h: window messages posted as the mouse and the
// keyboard would, and watchers on a thread timer, which whatever loop runs (a modal show, the
// system's message box, the application's) dispatches when it is idle.

#include "tests/ui/FormLayerDriver.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/win32/GuiScript.h"
#include "ui/Application.h"
#include "ui/win32/Native.h"

namespace velmora::ui::contract {

namespace {

using wingui::PostKey;

// Drives forms and message boxes from inside the loops that block a test, and reads back what
// their windows show. WhenShown and WhenBoxShown give Watch a function that is retried on timer
// ticks until it returns true; the caller then opens the form or box, and the flag or Box it
// already holds receives the outcome. The watchers share one timer and belong to one thread, since
// thread timers, focus and the active window are all per thread. Steps post their messages, so the
// running loop handles them after the step has returned.
constexpr ULONGLONG kLimitMs = 10000;

// tick is retried until it returns true; giveUp runs instead, once, if the deadline comes first. A
// finished watcher stays listed until the sweep at the end of Tick.
struct Watcher {
  std::function<bool()> tick;
  std::function<void()> giveUp;
  ULONGLONG deadline = 0;
  bool running = false;
  bool finished = false;
};

std::vector<std::shared_ptr<Watcher>> g_watchers;
UINT_PTR g_timer = 0;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  // A copy, because a step may call Watch or run a loop that ticks again, and either changes
  // g_watchers during the walk. The shared pointers keep a watcher alive even if a nested Tick has
  // erased it.
  const std::vector<std::shared_ptr<Watcher>> watchers = g_watchers;
  for (const std::shared_ptr<Watcher>& watcher : watchers) {
    // A step may run a loop of its own; it must not be run again from there.
    if (watcher->finished || watcher->running) continue;
    if (GetTickCount64() >= watcher->deadline) {
      // Set before giveUp is called, so that a tick arriving from inside it cannot give up a
      // second time.
      watcher->finished = true;
      watcher->giveUp();
      continue;
    }
    watcher->running = true;
    const bool done = watcher->tick();
    watcher->running = false;
    if (done) watcher->finished = true;
  }
  std::erase_if(g_watchers, [](const std::shared_ptr<Watcher>& watcher) { return watcher->finished; });
  // A watcher in the middle of its step is still listed, so a nested Tick cannot stop the timer
  // under it.
  if (g_watchers.empty() && g_timer != 0) {
    KillTimer(nullptr, g_timer);
    g_timer = 0;
  }
}

// Ticks come only when no posted message waits, so that what a step posts is handled before the
// next step runs.
void Watch(std::function<bool()> tick, std::function<void()> giveUp) {
  auto watcher = std::make_shared<Watcher>();
  watcher->tick = std::move(tick);
  watcher->giveUp = std::move(giveUp);
  // The limit covers the whole watch, not each step.
  watcher->deadline = GetTickCount64() + kLimitMs;
  g_watchers.push_back(watcher);
  // With no window the system chooses the identifier, which KillTimer needs later; zero means that
  // no timer runs.
  if (g_timer == 0) g_timer = SetTimer(nullptr, 0, 10, &Tick);
}

bool ShownAndActive(HWND hwnd) { return IsWindowVisible(hwnd) && GetActiveWindow() == hwnd; }

std::string WithoutMnemonic(std::string text) {
  std::erase(text, '&');
  return text;
}

std::string ClassName(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return Narrow(name);
}

void PostClick(HWND hwnd, UINT down, UINT up, WPARAM buttons) {
  // BM_CLICK makes a button go through its press and release by itself. A right click on a button
  // still takes the path below.
  if (down == WM_LBUTTONDOWN && ClassName(hwnd) == "Button") {
    PostMessageW(hwnd, BM_CLICK, 0, 0);
    return;
  }
  PostMessageW(hwnd, down, buttons, MAKELPARAM(2, 2));
  PostMessageW(hwnd, up, 0, MAKELPARAM(2, 2));
}

void HandleTwice() {
  Application::ProcessMessages();
  Application::ProcessMessages();
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

struct BoxChildren {
  Box* box;
  std::vector<std::string> texts;
  HWND agree = nullptr;  // the first button that is not Cancel
};

BOOL CALLBACK CollectBoxChild(HWND child, LPARAM lParam) {
  auto* found = reinterpret_cast<BoxChildren*>(lParam);
  const std::string name = ClassName(child);
  if (name == "Button") {
    const std::string text = WithoutMnemonic(wingui::Text(child));
    found->box->buttons.push_back(text);
    if ((Style(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) found->box->defaultButton = text;
    if (found->agree == nullptr && GetDlgCtrlID(child) != IDCANCEL) found->agree = child;
  } else if (name == "Static") {
    // The box's icon and its text are both Static controls. One without an icon answers null, and
    // the system's icons are shared handles, so comparing handles is enough to tell them apart.
    const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    if (icon != nullptr && icon == LoadIconW(nullptr, IDI_ERROR)) found->box->icon = Box::Icon::Error;
    if (icon != nullptr && icon == LoadIconW(nullptr, IDI_WARNING)) found->box->icon = Box::Icon::Warning;
    if (!wingui::Text(child).empty()) found->texts.push_back(wingui::Text(child));
  }
  return TRUE;
}

}  // namespace

// Runs one step per tick: with three steps the flag turns true in the third tick after the form is
// up. An empty list only waits for the form.
std::shared_ptr<bool> WhenShown(Form& form, std::vector<Step> steps) {
  auto done = std::make_shared<bool>(false);
  auto next = std::make_shared<std::size_t>(0);
  auto shared = std::make_shared<std::vector<Step>>(std::move(steps));
  HWND hwnd = WindowOf(form);
  Watch(
      [=] {
        // Only the first step waits for the form; a later one must run even if an earlier one hid
        // it or opened a window over it.
        if (*next == 0 && !ShownAndActive(hwnd)) return false;
        if (*next < shared->size()) {
          (*shared)[(*next)++]();
          if (*next < shared->size()) return false;
        }
        *done = true;
        return true;
      },
      [hwnd] {
        // Closing the form ends a modal show that would otherwise go on waiting, and the flag
        // stays false. The handle is tested because the form may be gone by now.
        if (IsWindow(hwnd) && IsWindowVisible(hwnd)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
      });
  return done;
}

Step Press(Key key) {
  return [key] {
    // Looked up when the step runs, because a Tab posted by an earlier step may have moved the
    // focus.
    HWND target = GetFocus();
    switch (key) {
      case Key::Enter: PostKey(target, VK_RETURN); break;
      case Key::KeypadEnter: {
        // The keypad's Enter is VK_RETURN with the extended-key flag.
        const auto down = static_cast<LPARAM>(1 | (MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC) << 16) | (1u << 24));
        PostMessageW(target, WM_KEYDOWN, VK_RETURN, down);
        // Bits 30 and 31 mark a key that was down and is now released: with scan code 0x1C,
        // 0x011C0001 for the press becomes 0xC11C0001.
        PostMessageW(target, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(down | (1u << 30) | (1u << 31)));
        break;
      }
      case Key::Down: PostKey(target, VK_DOWN); break;
      case Key::End: PostKey(target, VK_END); break;
      case Key::Tab: PostKey(target, VK_TAB); break;
      case Key::Space: PostKey(target, VK_SPACE); break;
      case Key::Escape: PostKey(target, VK_ESCAPE); break;
    }
  };
}

Step CloseByCloseBox(Form& form) {
  return [&form] { PostMessageW(WindowOf(form), WM_SYSCOMMAND, SC_CLOSE, 0); };
}

Step Click(Control& control) {
  return [&control] { PostClick(WindowOf(control), WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON); };
}

// Answers one box per call. If none appears within the limit, seen stays false.
std::shared_ptr<Box> WhenBoxShown(Answer answer) {
  auto box = std::make_shared<Box>();
  Watch(
      [box, answer] {
        HWND shown = wingui::FindThreadWindow(L"#32770");
        if (shown == nullptr) return false;
        box->seen = true;
        box->caption = wingui::Text(shown);
        BoxChildren children{box.get(), {}};
        EnumChildWindows(shown, CollectBoxChild, reinterpret_cast<LPARAM>(&children));
        for (const std::string& text : children.texts) box->text += (box->text.empty() ? "" : "\n") + text;
        // Sorted so that callers need not know the order of the buttons: Yes and No are kept as
        // No, Yes.
        std::sort(box->buttons.begin(), box->buttons.end());
        Form* main = MainForm();
        box->blocksTheProgram = main != nullptr && !IsWindowEnabled(WindowOf(*main));
        RECT rect{};
        GetWindowRect(shown, &rect);
        // On a 1024 x 768 screen a box from (365, 310) to (665, 460) has its centre at (515, 385),
        // so dx is 3, dy is 1 and offCentre is 3.
        const int dx = (rect.left + rect.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2;
        const int dy = (rect.top + rect.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2;
        box->offCentre = std::max(std::abs(dx), std::abs(dy));
        switch (answer) {
          case Answer::Enter: PostKey(GetFocus(), VK_RETURN); break;
          case Answer::Escape: PostKey(GetFocus(), VK_ESCAPE); break;
          case Answer::Agree:
            if (children.agree != nullptr) PostMessageW(children.agree, BM_CLICK, 0, 0);
            break;
          case Answer::Cancel: PostMessageW(shown, WM_COMMAND, IDCANCEL, 0); break;
          case Answer::Ok: PostMessageW(shown, WM_COMMAND, IDOK, 0); break;
        }
        return true;
      },
      [] {});
  return box;
}

bool PumpUntil(const std::function<bool()>& done, int limitMs) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limitMs);
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    Application::ProcessMessages();
    // Sleeps until a message comes, but 5 ms at most, so that a condition which no message
    // announces is still tested again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

void ClickLater(Control& label) { PostClick(WindowOf(label), WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON); }

void KeyLater(Control& control) { PostKey(WindowOf(control), VK_END); }

void RightClick(Control& control) {
  PostClick(WindowOf(control), WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
  HandleTwice();
}

void ClickNow(Control& control) {
  PostClick(WindowOf(control), WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
  HandleTwice();
}

Rect ClientArea(const Form& form) {
  RECT client{};
  GetClientRect(WindowOf(form), &client);
  return {0, 0, client.right, client.bottom};
}

Rect Bounds(const Control& control) {
  HWND hwnd = WindowOf(control);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  // A drop-down list's window is as tall as its field and the list it drops: the field is what
  // shows.
  if (ClassName(hwnd) == "ComboBox") {
    RECT field{};
    GetClientRect(hwnd, &field);
    // Only the height changes: a top of 8 and a field 21 high give a bottom of 29, however long
    // the list is.
    rect.bottom = rect.top + field.bottom;
  }
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool Resizable(const Form& form) {
  HWND hwnd = WindowOf(form);
  if ((Style(hwnd) & WS_THICKFRAME) != 0) return true;
  // The frame offers no handle to size the window by.
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  for (const POINT at : {POINT{outer.right - 1, outer.bottom - 1},
                         POINT{outer.right - 1, (outer.top + outer.bottom) / 2}, POINT{outer.left, outer.top}}) {
    const auto hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    if (hit >= HTSIZEFIRST && hit <= HTSIZELAST) return true;
  }
  return false;
}

bool HasFocus(const Control& control) { return GetFocus() == WindowOf(control); }

std::string ShownText(const Control& control) { return WithoutMnemonic(wingui::Text(WindowOf(control))); }

bool LastLineInView(const Control& memo) {
  HWND edit = WindowOf(memo);
  const auto first = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  const auto count = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
  // With 100 lines the first visible one must be 91 or later, counted from 0. The test for more
  // than 10 lines is needed because a memo of 5 would pass unscrolled, 0 being greater than -5.
  return count > 10 && first > count - 10;
}

int Scaled(int designPixels) { return ui::Scaled(designPixels); }

}  // namespace velmora::ui::contract
