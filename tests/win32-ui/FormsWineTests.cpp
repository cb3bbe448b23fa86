// The Win32 form layer and the program's two forms, driven by window messages under Wine: the
// windows' fixed styles and layout, the read-only log, the labels, the chooser's keys and
// refusals, the error box, the timers, and the application's ending.
//
// Application::Terminate cannot be undone, so the test of it is the last one in this file.

#include <cstdlib>
#include <string>
#include <vector>

#include "GuiScript.h"
#include "WineTest.h"
#include "app/EmsU.h"
#include "app/Icon.h"
#include "app/MainU.h"
#include "app/Program.h"
#include "base/Command.h"
#include "base/Utf16.h"
#include "process/Process.h"
#include "sdk/SdkTools.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/MessageBox.h"
#include "ui/Screen.h"
#include "ui/Timer.h"
#include "ui/win32/Native.h"

namespace {

namespace ui = velmora::ui;
using velmora::app::TEmsForm;
using velmora::app::TMainForm;
using velmora::winetest::Row;
using velmora::wingui::FindThreadWindow;
using velmora::wingui::PostKey;
using velmora::wingui::PumpUntil;
using velmora::wingui::Script;
using velmora::wingui::Step;
using velmora::wingui::Text;
using Entries = std::vector<std::string>;

// Builds real windows, drives them with posted messages and compares what the windows and their
// objects report with the design. A modal call blocks its test, so the test first makes a Script,
// whose steps run inside the modal loop, copy what they see into a state struct and close the
// window; the checks follow when the call returns. Tests of the whole program take a new Forms,
// smaller ones a bare form with one control. Expected positions go through ui::Scaled, so they
// follow the screen's resolution. The Application made in main outlives all the tests.
const Entries kThreeDevices{"emulator-5554    device", "R58M41ABCDE    device", "192.168.1.7:5555    device"};

// The program's two forms as start-up makes them, with a sequence that does nothing.
struct Forms {
  // Declared first because the two references below are bound to its members, and members are
  // initialised in the order of their declaration.
  velmora::app::ProgramForms program{velmora::sdk::SdkTools::FromExecutable(ui::Application::ExeName())};
  TMainForm& main = program.mainForm;
  TEmsForm& ems = program.emsForm;
  Forms() {
    // Switched off so that its handler cannot run while a test pumps messages.
    main.StrtTm.SetEnabled(false);
    // Takes arguments of any number and type, so it fits whatever signature the sequence has.
    main.SetSequence([](auto&&...) {});
  }
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ExStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

SIZE ClientSize(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return {client.right, client.bottom};
}

// A control's rectangle in its parent's client area.
RECT ChildRect(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // Screen to parent coordinates; the rectangle is passed as its two corner points.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT Scaled(int left, int top, int width, int height) {
  // Corner and size are scaled apart and then added, since scaling the far edge in one go can
  // round differently: at one and a half times, 1 and 1 give 1 + 1 or 2 + 2, never the 3 that
  // scaling 2 gives.
  return {ui::Scaled(left), ui::Scaled(top), ui::Scaled(left) + ui::Scaled(width), ui::Scaled(top) + ui::Scaled(height)};
}

// The client size that AutoSize gives: the furthest controls' scaled right and bottom edges, plus
// the padding of 8.
SIZE AutoSized(const RECT& rightmost, const RECT& lowest) {
  // For the main window at 96 dpi the log's right edge is 8 + 385 = 393 and the labels' bottom is
  // 95 + 13 = 108, which gives 401 x 116.
  return {rightmost.right + ui::Scaled(8), lowest.bottom + ui::Scaled(8)};
}

// RECT has no comparison of its own, so the checks compare this text: Scaled(8, 95, 107, 13) at 96
// dpi reads "8,95 to 115,108".
std::string Show(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " to " + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom);
}

std::string Show(SIZE size) { return std::to_string(size.cx) + "x" + std::to_string(size.cy); }

// The colours a form gives a control to paint with, as WM_CTLCOLORSTATIC answers them.
struct Painted {
  COLORREF text;
  COLORREF background;
};

Painted PaintColours(HWND control) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Two marker colours that no check expects. A new DC starts with black on white, and that white
  // could pass for the window colour even if the form had set nothing.
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  // Sent to the parent, as a control itself does before it paints; the answer is read from the DC,
  // and the brush that comes back is not looked at.
  SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  const Painted painted{GetTextColor(dc), GetBkColor(dc)};
  DeleteDC(dc);
  return painted;
}

std::string Joined(const Entries& lines) {
  std::string joined;
  // The brackets keep empty lines and line ends visible: "a" and an empty line give "[a][]", one
  // empty line gives "[]", and no line at all gives an empty string.
  for (const std::string& line : lines) joined += "[" + line + "]";
  return joined;
}

bool ShownAndActive(HWND hwnd) { return IsWindowVisible(hwnd) && GetActiveWindow() == hwnd; }

WT_TEST(MainWindowLayoutIsFixedAndAsDesigned) {
  Forms forms;
  HWND main = ui::WindowOf(forms.main);
  HWND memo = ui::WindowOf(forms.main.OutMm);
  HWND me = ui::WindowOf(forms.main.MeLbl);
  HWND site = ui::WindowOf(forms.main.SitLbl);

  WT_CHECK_EQ(Text(main), std::string("Velmora 1.0"));
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a test for
  // non-zero would accept a bare border.
  WT_CHECK_EQ(Style(main) & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  WT_CHECK((Style(main) & WS_SYSMENU) != 0);
  WT_CHECK_EQ(Style(main) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0ul);
  WT_CHECK(GetWindow(main, GW_OWNER) == nullptr);
  // 401 x 116 at 96 dpi: AutoSize fits the scaled controls (the log, the labels) and the padding.
  WT_CHECK_EQ(Show(ClientSize(main)), Show(AutoSized(Scaled(8, 8, 385, 81), Scaled(8, 95, 107, 13))));
  velmora::winetest::Note("logical resolution " + std::to_string(ui::Scaled(96)) + " dpi");

  WT_CHECK_EQ(Show(ChildRect(memo)), Show(Scaled(8, 8, 385, 81)));
  WT_CHECK_EQ(Show(ChildRect(me)), Show(Scaled(8, 95, 107, 13)));
  WT_CHECK_EQ(Show(ChildRect(site)), Show(Scaled(316, 95, 77, 13)));

  constexpr DWORD kLogStyle = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;
  WT_CHECK_EQ(Style(memo) & kLogStyle, kLogStyle);
  // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC and would by default get
  // the grey of a dialog; the log has to look like an ordinary text field.
  WT_CHECK_EQ(PaintColours(memo).background, GetSysColor(COLOR_WINDOW));
  for (HWND label : {me, site}) {
    // Without SS_NOTIFY a static control lets the mouse through to its parent, and the label would
    // get no clicks.
    WT_CHECK((Style(label) & SS_NOTIFY) != 0);
    WT_CHECK_EQ(PaintColours(label).text, RGB(0, 0, 255));
    // Starting from the arrow proves that the hand comes from the label's answer to WM_SETCURSOR
    // and not from an earlier pass of the loop.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    WT_CHECK(GetCursor() == LoadCursorW(nullptr, IDC_HAND));
  }
  // SS_LEFT is zero, so it can only be recognised by comparing all the type bits.
  WT_CHECK_EQ(Style(me) & SS_TYPEMASK, static_cast<DWORD>(SS_LEFT));
  WT_CHECK_EQ(Style(site) & SS_TYPEMASK, static_cast<DWORD>(SS_RIGHT));
  WT_CHECK_EQ(Text(me), std::string("By Tavrin"));
  WT_CHECK_EQ(Text(site), std::string("velmora.dev"));

  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)), sizeof font, &font);
  WT_CHECK_EQ(velmora::base::Narrow(font.lfFaceName), std::string("Tahoma"));
  // A negative height asks for the height of the characters without internal leading. 11 pixels at
  // 96 dpi is 8 points: 8 * 96 / 72 = 10.7, rounded.
  WT_CHECK_EQ(font.lfHeight, static_cast<LONG>(-ui::Scaled(11)));

  // Placed by its creation: the outer corner on the work area's size, its origin not added.
  const ui::Rect area = ui::WorkArea();
  WT_CHECK_EQ(forms.main.Left() + forms.main.Width(), area.width);
  WT_CHECK_EQ(forms.main.Top() + forms.main.Height(), area.height);

  forms.main.Show();
  WT_CHECK(PumpUntil([&] { return ShownAndActive(main); }));
  WT_CHECK(GetFocus() == memo);
  // Checked again because showing and activating the window must not move it.
  WT_CHECK_EQ(forms.main.Left() + forms.main.Width(), area.width);
  WT_CHECK_EQ(forms.main.Top() + forms.main.Height(), area.height);
  // The frame offers no handle to size the window by.
  RECT outer{};
  GetWindowRect(main, &outer);
  for (const POINT at : {POINT{outer.right - 1, outer.bottom - 1}, POINT{outer.right - 1, (outer.top + outer.bottom) / 2},
                         POINT{outer.left, outer.top}}) {
    const auto hit = SendMessageW(main, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    // HTSIZEFIRST to HTSIZELAST are the codes of the sizing borders and corners; a caption or a
    // plain border lies outside that range.
    WT_CHECK(hit < HTSIZEFIRST || hit > HTSIZELAST);
  }
}

// Keys in the read-only log: nothing typed, Escape does not close the main window (which would
// end the program), Tab stays on the only control.
WT_TEST(LogIsReadOnlyAndKeepsTheWindowOpen) {
  Forms forms;
  HWND main = ui::WindowOf(forms.main);
  HWND memo = ui::WindowOf(forms.main.OutMm);
  forms.main.AppendLog("> Analysing APK file...");
  forms.main.Show();
  WT_CHECK(PumpUntil([&] { return ShownAndActive(main) && GetFocus() == memo; }));
  for (const WPARAM key : {WPARAM{'X'}, WPARAM{VK_RETURN}, WPARAM{VK_BACK}, WPARAM{VK_ESCAPE}, WPARAM{VK_TAB}}) {
    PostKey(memo, key);
    // The character is posted as well, so that the edit control is offered text to insert and not
    // only a key press.
    if (key == 'X') PostMessageW(memo, WM_CHAR, L'x', 0);
  }
  // The read-only style must refuse this too, whatever the clipboard holds at the time.
  PostMessageW(memo, WM_PASTE, 0, 0);
  ui::Application::ProcessMessages();
  ui::Application::ProcessMessages();
  WT_CHECK(IsWindowVisible(main));
  WT_CHECK(!ui::Application::Terminated());
  WT_CHECK(GetFocus() == memo);
  WT_CHECK_EQ(Joined(forms.main.OutMm.Lines()), std::string("[> Analysing APK file...]"));
}

WT_TEST(MemoAppendsLinesAtEveryKindOfBreak) {
  struct Case {
    const char* name;
    Entries appended;
    Entries lines;
  };
  // A CR directly followed by LF is one break, any other CR or LF is a break by itself:
  // "a\r\nb\rc\nd" gives a, b, c, d, while "a\n\rb" gives a, an empty line, b. Text after the last
  // break is a line even when empty, so a break at the end leaves an empty last line.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one empty line", {""}, {""}},
      {"two empty lines", {"", ""}, {"", ""}},
      {"two lines", {"one", "two"}, {"one", "two"}},
      {"CRLF, CR and LF", {"a\r\nb\rc\nd", "e"}, {"a", "b", "c", "d", "e"}},
      {"break at the end", {"List of devices attached\r\n"}, {"List of devices attached", ""}},
      {"LF CR is two breaks", {"a\n\rb"}, {"a", "", "b"}},
      {"not ASCII", {"Gerät ✓ 端末 😀"}, {"Gerät ✓ 端末 😀"}},
  };
  for (const Case& test : cases) {
    const Row row(test.name);
    ui::Form form;
    ui::Memo memo(form);
    for (const std::string& text : test.appended) memo.AppendLine(text);
    WT_CHECK_EQ(Joined(memo.Lines()), Joined(test.lines));
  }
}

WT_TEST(MemoHoldsALongLogAndShowsItsEnd) {
  ui::Form form;
  ui::Memo memo(form);
  memo.SetBounds(8, 8, 385, 81);
  memo.SetReadOnly(true);
  memo.SetVerticalScrollBar(true);
  const std::string line(60, 'a');
  constexpr int kLines = 2000;  // 120 000 characters, beyond an edit control's default limit
  // The number makes each line different, so the check of the last one shows that the end of the
  // log was kept and not just some line.
  for (int k = 0; k < kLines; ++k) memo.AppendLine(line + std::to_string(k));
  const Entries lines = memo.Lines();
  WT_CHECK_EQ(lines.size(), static_cast<std::size_t>(kLines));
  if (!lines.empty()) WT_CHECK_EQ(lines.back(), line + std::to_string(kLines - 1));
  HWND edit = ui::WindowOf(memo);
  WT_CHECK((Style(edit) & WS_VSCROLL) != 0);
  const auto firstVisible = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  // Lines count from 0, so the first visible one must be 1991 or later; a memo that shows six
  // lines at its end would answer 1994.
  WT_CHECK(firstVisible > kLines - 10);
}

WT_TEST(LabelClicksOnReleaseOverIt) {
  struct Case {
    const char* name;
    std::vector<UINT> messages;
    POINT releaseAt;
    int clicks;
  };
  // The points are in the label's client area. It is 107 x 13 at 96 dpi, so (5, 5) lies on it and
  // (500, 5) well to its right.
  const std::vector<Case> cases = {
      {"press and release on it", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {5, 5}, 1},
      {"released elsewhere", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {500, 5}, 0},
      {"release without a press", {WM_LBUTTONUP}, {5, 5}, 0},
      {"two clicks", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}, {5, 5}, 2},
  };
  for (const Case& test : cases) {
    const Row row(test.name);
    ui::Form form;
    ui::Label label(form);
    label.SetBounds(8, 95, 107, 13);
    label.SetCaption("By Tavrin");
    int clicks = 0;
    label.SetOnClick([&] { ++clicks; });
    form.Show();
    HWND hwnd = ui::WindowOf(label);
    for (const UINT message : test.messages) {
      // Only the release uses the row's point; each press lands on the label.
      const POINT at = message == WM_LBUTTONUP ? test.releaseAt : POINT{5, 5};
      PostMessageW(hwnd, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(at.x, at.y));
    }
    ui::Application::ProcessMessages();
    WT_CHECK_EQ(clicks, test.clicks);
    // A label that kept the mouse capture after the release would go on taking the mouse input
    // meant for other windows.
    WT_CHECK(GetCapture() != hwnd);
  }
}

// While a tool runs, in either read mode, waiting messages are handled through the pump that the
// program's start-up installs: a link clicked then is served before the tool's answer is back.
WT_TEST(MessagesAreHandledWhileAToolRuns) {
  using velmora::process::ReadMode;
  // Has to live as long as the loop, since both read modes are tested with the pump it installs.
  const velmora::app::RunnerPump pump;
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    const Row row(mode == ReadMode::ToEnd ? "read to end" : "until answer");
    ui::Form form;
    ui::Label label(form);
    label.SetBounds(8, 95, 107, 13);
    bool capturing = false;
    bool clickedDuringCapture = false;
    // Records whether the tool was running at the moment the click was handled, not when it was
    // posted.
    label.SetOnClick([&] { clickedDuringCapture = capturing; });
    form.Show();
    PostMessageW(ui::WindowOf(label), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(ui::WindowOf(label), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // The click is still waiting in the queue here, as posting handles nothing. Only a pump inside
    // RunCaptured can deliver it while this is true; otherwise clickedDuringCapture stays false
    // and the check fails.
    capturing = true;
    const std::string answer =
        velmora::process::RunCaptured({"cmd.exe", {{"/c", false}, {"echo", false}, {"ready", false}}}, 30000, mode);
    capturing = false;
    WT_CHECK(answer.find("ready") != std::string::npos);
    WT_CHECK(clickedDuringCapture);
  }
}

// What the chooser shows while it is up, checked from inside its modal loop.
struct ChooserState {
  bool seen = false;
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  SIZE client{};
  HWND owner = nullptr;
  bool ownerEnabled = true;
  HWND focus = nullptr;
  int entries = 0;
  // CB_GETCURSEL answers -1 when nothing is selected, so -2 can only mean that the step never ran.
  int selected = -2;
  POINT centre{};
  // Starts, like ownerEnabled, at the value the check refuses, so that a step which never ran
  // cannot pass.
  bool sizeInSystemMenu = true;
};

POINT Centre(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // In screen coordinates. The halves are cut to whole pixels, which is why the checks allow a
  // small difference.
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

WT_TEST(ChooserLayoutIsAFixedDialogOverTheMainWindow) {
  Forms forms;
  forms.main.Show();
  HWND dialog = ui::WindowOf(forms.ems);
  HWND combo = ui::WindowOf(forms.ems.EmsCmb);
  HWND ok = ui::WindowOf(forms.ems.OkBtn);
  ChooserState state;
  Script script({[&] {
    // Returning false asks for another turn: the step is made before the dialog is shown and has
    // to wait for it.
    if (!ShownAndActive(dialog)) return false;
    state.seen = true;
    state.caption = Text(dialog);
    state.style = Style(dialog);
    state.exStyle = ExStyle(dialog);
    state.client = ClientSize(dialog);
    state.owner = GetWindow(dialog, GW_OWNER);
    state.ownerEnabled = IsWindowEnabled(ui::WindowOf(forms.main)) != 0;
    state.focus = GetFocus();
    state.entries = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    state.selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    state.centre = Centre(dialog);
    // GetMenuState answers -1, here as a UINT, for an item that the menu does not have.
    state.sizeInSystemMenu = GetMenuState(GetSystemMenu(dialog, FALSE), SC_SIZE, MF_BYCOMMAND) != static_cast<UINT>(-1);
    // Posted last, so that the step has read everything before the dialog starts to close.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return true;
  }});
  // Not empty to begin with, so that the check further down shows that a refusal clears it.
  std::string chosen = "stale";
  WT_CHECK(!forms.ems.ChooseDevice(kThreeDevices, chosen));
  WT_CHECK(state.seen);
  WT_CHECK_EQ(state.caption, std::string("Choose Emulator"));
  WT_CHECK_EQ(state.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0ul);
  WT_CHECK((state.style & WS_SYSMENU) != 0);
  WT_CHECK((state.exStyle & WS_EX_DLGMODALFRAME) != 0);
  WT_CHECK(!state.sizeInSystemMenu);
  // 291 x 37 at 96 dpi: the button's extent and the padding.
  WT_CHECK_EQ(Show(state.client), Show(AutoSized(Scaled(208, 8, 75, 21), Scaled(208, 8, 75, 21))));
  WT_CHECK(state.owner == ui::WindowOf(forms.main));
  WT_CHECK(!state.ownerEnabled);
  WT_CHECK(state.focus == combo);
  WT_CHECK_EQ(state.entries, 3);
  WT_CHECK_EQ(state.selected, 0);
  const POINT mainCentre = Centre(ui::WindowOf(forms.main));
  WT_CHECK(std::abs(state.centre.x - mainCentre.x) <= 1 && std::abs(state.centre.y - mainCentre.y) <= 1);
  // The owner is usable again and the dialog hidden once the call is back; the state struct holds
  // how both were during the call.
  WT_CHECK(IsWindowEnabled(ui::WindowOf(forms.main)));
  WT_CHECK(!IsWindowVisible(dialog));

  // The low two bits hold the kind of combo box, and CBS_DROPDOWNLIST is 3, that is both of them.
  WT_CHECK_EQ(Style(combo) & 3ul, static_cast<DWORD>(CBS_DROPDOWNLIST));
  WT_CHECK_EQ(Show(ChildRect(ok)), Show(Scaled(208, 8, 75, 21)));
  WT_CHECK_EQ(Style(ok) & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  WT_CHECK_EQ(Text(ok), std::string("OK"));
  WT_CHECK_EQ(chosen, std::string());

  // Entries of an earlier showing stay.
  Script again({[&] {
    if (!ShownAndActive(dialog)) return false;
    state.entries = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return true;
  }});
  // Two entries join the three of the first showing, so the step counts 3 + 2 = 5.
  forms.ems.ChooseDevice({"a    device", "b    device"}, chosen);
  WT_CHECK_EQ(state.entries, 5);
}

// Each key goes to whichever control has the focus when its turn comes.
std::vector<Step> KeySteps(HWND dialog, const std::vector<WPARAM>& keys) {
  // The first step holds the keys back until the dialog can take them. Each key is a step of its
  // own, so that a Tab can move the focus from the list to OK before the Return after it looks up
  // where to go.
  std::vector<Step> steps{[dialog] { return ShownAndActive(dialog); }};
  for (const WPARAM key : keys) {
    steps.push_back([key] {
      PostKey(GetFocus(), key);
      return true;
    });
  }
  return steps;
}

WT_TEST(ChooserKeysChooseAnEntry) {
  struct Case {
    const char* name;
    std::vector<WPARAM> keys;
    std::string chosen;
  };
  // The list opens with entry 0 selected, so Enter alone chooses it; Down moves to 1 and End to 2.
  // Tab leaves the selection as it is, and Enter or Space then presses OK.
  const std::vector<Case> cases = {
      {"Enter right after opening", {VK_RETURN}, kThreeDevices[0]},
      {"Down, Enter", {VK_DOWN, VK_RETURN}, kThreeDevices[1]},
      {"End, Enter", {VK_END, VK_RETURN}, kThreeDevices[2]},
      {"Tab to OK, Enter", {VK_TAB, VK_RETURN}, kThreeDevices[0]},
      {"Down, Tab to OK, Space", {VK_DOWN, VK_TAB, VK_SPACE}, kThreeDevices[1]},
  };
  for (const Case& test : cases) {
    const Row row(test.name);
    // New forms for each row, since the chooser keeps its entries and a second row would find six
    // of them.
    Forms forms;
    forms.main.Show();
    // Has to exist before ChooseDevice is called, which returns only when the dialog has closed.
    const Script script(KeySteps(ui::WindowOf(forms.ems), test.keys));
    std::string chosen;
    WT_CHECK(forms.ems.ChooseDevice(kThreeDevices, chosen));
    WT_CHECK(script.Finished());
    WT_CHECK_EQ(chosen, test.chosen);
  }
}

// Whatever entry is selected, closing the chooser any way but OK is a refusal; Escape does
// nothing, since it has no Cancel button.
WT_TEST(ChooserClosedIsARefusal) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool escapeFirst;
  };
  const std::vector<Case> cases = {
      {"close box", WM_SYSCOMMAND, SC_CLOSE, false},
      {"WM_CLOSE", WM_CLOSE, 0, false},
      {"Escape, then the close box", WM_SYSCOMMAND, SC_CLOSE, true},
  };
  for (const Case& test : cases) {
    const Row row(test.name);
    Forms forms;
    forms.main.Show();
    HWND dialog = ui::WindowOf(forms.ems);
    // Down moves the selection from 0 to 1, so the refusal is tested with an entry picked on
    // purpose; the check of ItemIndex shows that the key arrived.
    std::vector<Step> steps = KeySteps(dialog, {VK_DOWN});
    // True from the start, so that the rows without Escape pass the check at the end.
    bool openAfterEscape = true;
    if (test.escapeFirst) {
      steps.push_back([] {
        PostKey(GetFocus(), VK_ESCAPE);
        return true;
      });
      // A step of its own, because the Escape was only posted by the one before and the modal loop
      // needs a turn to handle it.
      steps.push_back([&, dialog] {
        openAfterEscape = IsWindowVisible(dialog) != 0;
        return true;
      });
    }
    steps.push_back([&test, dialog] {
      PostMessageW(dialog, test.message, test.wParam, 0);
      return true;
    });
    const Script script(std::move(steps));
    std::string chosen = "stale";
    WT_CHECK(!forms.ems.ChooseDevice(kThreeDevices, chosen));
    WT_CHECK(script.Finished());
    WT_CHECK_EQ(chosen, std::string());
    WT_CHECK_EQ(forms.ems.EmsCmb.ItemIndex(), 1);
    WT_CHECK(openAfterEscape);
    WT_CHECK(IsWindowEnabled(ui::WindowOf(forms.main)));
  }
}

struct BoxState {
  bool seen = false;
  std::string caption;
  std::vector<std::string> texts;
  std::vector<std::string> buttons;
  bool errorIcon = false;
  // Starts as true, which the check refuses, so the box must really have been seen with the main
  // window disabled.
  bool mainEnabled = true;
  POINT centre{};
};

// Called for each child of the box, with the BoxState in lParam; TRUE asks for the next child.
// Texts are kept raw, so a button's mnemonic shows as an ampersand.
BOOL CALLBACK CollectBoxChild(HWND child, LPARAM lParam) {
  auto* state = reinterpret_cast<BoxState*>(lParam);
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (lstrcmpiW(name, L"Button") == 0) {
    state->buttons.push_back(Text(child));
  } else if (lstrcmpiW(name, L"Static") == 0) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    if (icon != nullptr && icon == LoadIconW(nullptr, IDI_ERROR)) state->errorIcon = true;
    // The Static that carries the icon normally has no text, and leaving empty ones out keeps
    // texts to the message alone.
    if (!Text(child).empty()) state->texts.push_back(Text(child));
  }
  return TRUE;
}

WT_TEST(ErrorBoxShowsTheTextWithTheErrorIconAndOk) {
  Forms forms;
  forms.main.Show();
  BoxState state;
  const Script script({[&] {
    HWND box = FindThreadWindow(L"#32770");
    if (box == nullptr) return false;
    state.seen = true;
    state.caption = Text(box);
    // Everything is read before the answer is posted, as the children go away with the box.
    EnumChildWindows(box, CollectBoxChild, reinterpret_cast<LPARAM>(&state));
    state.mainEnabled = IsWindowEnabled(ui::WindowOf(forms.main)) != 0;
    state.centre = Centre(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  }});
  // Blocks until the step above has answered the box.
  forms.main.ShowError("Failed to install APK.", {});
  WT_CHECK(state.seen);
  WT_CHECK_EQ(state.caption, std::string("Error"));
  WT_CHECK_EQ(Joined(state.texts), std::string("[Failed to install APK.]"));
  WT_CHECK_EQ(Joined(state.buttons), std::string("[OK]"));
  WT_CHECK(state.errorIcon);
  WT_CHECK(!state.mainEnabled);
  WT_CHECK(IsWindowEnabled(ui::WindowOf(forms.main)));
  // Centred on the screen, not over the main window.
  const int screenX = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int screenY = GetSystemMetrics(SM_CYSCREEN) / 2;
  WT_CHECK(std::abs(state.centre.x - screenX) <= 2 && std::abs(state.centre.y - screenY) <= 2);
}

// The question box: Yes and No, the default as asked (where data would be lost, No), the answer the
// button pressed, the explanation after a blank line.
WT_TEST(QuestionBoxHasYesAndNoWithTheDefaultAsAsked) {
  for (const bool yesIsDefault : {false, true}) {
    const Row row(yesIsDefault ? "Yes is the default" : "No is the default");
    Forms forms;
    forms.main.Show();
    BoxState state;
    std::string defaultButton;
    const Script script({[&] {
      HWND box = FindThreadWindow(L"#32770");
      if (box == nullptr) return false;
      state.seen = true;
      state.caption = Text(box);
      EnumChildWindows(box, CollectBoxChild, reinterpret_cast<LPARAM>(&state));
      // The default button is the one drawn as default; pressing it is what Enter does.
      HWND pressed = nullptr;
      for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        // The low four bits of a button's style are its type, and the other bits have to be masked
        // off before the comparison.
        if ((GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) {
          defaultButton = Text(child);
          pressed = child;
        }
      }
      if (pressed != nullptr) {
        // The answer comes from pressing the default button, so it has to equal yesIsDefault; a
        // box with the wrong default fails both that check and the one on the button's name.
        PostMessageW(pressed, BM_CLICK, 0, 0);
      } else {
        PostMessageW(box, WM_COMMAND, IDNO, 0);  // no default: end the box all the same
      }
      return true;
    }});
    const bool answer = forms.main.AskYesNo("Failed to install APK.", "Uninstall it?", yesIsDefault);
    WT_CHECK(state.seen);
    WT_CHECK_EQ(state.caption, std::string("Question"));
    WT_CHECK_EQ(Joined(state.texts), std::string("[Failed to install APK.\n\nUninstall it?]"));
    WT_CHECK_EQ(Joined(state.buttons), std::string("[&Yes][&No]"));
    WT_CHECK_EQ(defaultButton, std::string(yesIsDefault ? "&Yes" : "&No"));
    WT_CHECK_EQ(answer, yesIsDefault);
  }
}

WT_TEST(TimersRepeatUntilSwitchedOff) {
  ui::Timer first;
  ui::Timer second;
  int firstTicks = 0;
  int secondTicks = 0;
  first.SetInterval(10);
  first.SetOnTimer([&] {
    // Switches itself off inside its own handler, and no fourth tick may follow.
    if (++firstTicks == 3) first.SetEnabled(false);
  });
  second.SetInterval(15);
  second.SetOnTimer([&] { ++secondTicks; });
  WT_CHECK(!first.Enabled());
  first.SetEnabled(true);
  second.SetEnabled(true);
  WT_CHECK(first.Enabled());
  WT_CHECK_EQ(first.Interval(), 10);
  // The second timer keeps ticking long after the first one stopped itself.
  WT_CHECK(PumpUntil([&] { return secondTicks >= 12; }));
  // Twelve ticks of 15 ms are about 180 ms, against 30 ms for three of the first timer, so a tick
  // that came after the stop would show here.
  WT_CHECK_EQ(firstTicks, 3);
  WT_CHECK(!first.Enabled());
  second.SetEnabled(false);
  const int stoppedAt = secondTicks;
  // The count goes on from 3, so the handler's test for exactly 3 does not stop it again. The
  // three more ticks take about 30 ms, time enough for the second timer to tick if it were still
  // on.
  first.SetEnabled(true);
  WT_CHECK(PumpUntil([&] { return firstTicks >= 6; }));
  WT_CHECK_EQ(secondTicks, stoppedAt);
}

WT_TEST(IconComesFromPngBytes) {
  // Begins with the signature of a GIF, so bytes of another image format must be refused, as must
  // no bytes at all.
  const unsigned char notPng[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  WT_CHECK(!ui::Application::SetIconPng(notPng, sizeof notPng));
  WT_CHECK(!ui::Application::SetIconPng(nullptr, 0));
  const auto hasIcons = [](HWND form) {
    return SendMessageW(form, WM_GETICON, ICON_BIG, 0) != 0 && SendMessageW(form, WM_GETICON, ICON_SMALL, 0) != 0;
  };
  // Before the forms exist, as start-up sets it, and again while they do.
  WT_CHECK(ui::Application::SetIconPng(velmora::app::kIconPng.data(), velmora::app::kIconPng.size()));
  Forms forms;
  WT_CHECK(hasIcons(ui::WindowOf(forms.main)));
  // A dialog frame shows no icon.
  WT_CHECK_EQ(SendMessageW(ui::WindowOf(forms.ems), WM_GETICON, ICON_SMALL, 0), LRESULT{0});
  const auto before = SendMessageW(ui::WindowOf(forms.main), WM_GETICON, ICON_BIG, 0);
  WT_CHECK(ui::Application::SetIconPng(velmora::app::kIconPng.data(), velmora::app::kIconPng.size()));
  WT_CHECK(hasIcons(ui::WindowOf(forms.main)));
  // The same bytes must still give a new handle, which shows that the open form was handed the new
  // icon and did not just keep the old one.
  WT_CHECK(SendMessageW(ui::WindowOf(forms.main), WM_GETICON, ICON_BIG, 0) != before);
}

// Terminate from inside a timer's handler, while the chooser is up: the chooser returns a
// refusal, the rest of the handler runs with every later box and modal show returning at once,
// and the application's loop ends once the handler is back.
WT_TEST(TerminateEndsTheLoopsOnceTheHandlerReturns) {
  Forms forms;
  ui::Timer timer;
  timer.SetInterval(10);
  bool chooserSeen = false;
  bool chose = true;
  int laterModal = -1;
  bool handlerEnded = false;
  timer.SetOnTimer([&] {
    // First of all, because the chooser's modal loop dispatches timers too and would enter this
    // handler again every 10 ms.
    timer.SetEnabled(false);
    const Script script({[&] {
      if (!ShownAndActive(ui::WindowOf(forms.ems))) return false;
      chooserSeen = true;
      // Called two loops deep: the chooser's modal loop runs inside the handler, which the loop of
      // Run has dispatched.
      ui::Application::Terminate();
      return true;
    }});
    std::string chosen;
    chose = forms.ems.ChooseDevice(kThreeDevices, chosen);
    forms.main.ShowError("not shown", {});
    // Nothing is there to close this dialog, so the test would hang here if a modal show still
    // waited after Terminate.
    laterModal = forms.ems.ShowModal();
    handlerEnded = true;
  });
  timer.SetEnabled(true);
  // Dispatches the timer that starts everything above, and comes back only after the handler has
  // ended.
  ui::Application::Run();
  WT_CHECK(chooserSeen);
  WT_CHECK(!chose);
  WT_CHECK_EQ(laterModal, ui::mrCancel);
  WT_CHECK(handlerEnded);
  WT_CHECK(ui::Application::Terminated());
  WT_CHECK(FindThreadWindow(L"#32770") == nullptr);
  ui::Application::Run();  // returns at once
}

}  // namespace

int main(int argc, char** argv) {
  // Made before the tests run, because they and the forms use the Application's functions
  // throughout.
  velmora::ui::Application application(argc, argv);
  return velmora::winetest::RunAll(argc > 1 ? argv[1] : nullptr);
}
