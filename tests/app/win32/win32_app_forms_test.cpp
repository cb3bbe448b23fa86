// What only the Win32 back end of the form layer and the program's two forms have, beside the
// contract (tests/contracts/*Contract.cpp) that every back end passes, driven by window
// messages under Wine: the windows' styles, colours, cursors and font, keys in the read-only log,
// the labels' press and release, the chooser's dialog frame and owner, and the window icon.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GuiScript.h"
#include "app/Icon.h"
#include "app/Program.h"
#include "base/Utf16.h"
#include "sdk/SdkTools.h"
#include "ui/Application.h"
#include "ui/win32/Native.h"

namespace {

namespace ui = velmora::ui;
using velmora::app::TEmsForm;
using velmora::app::TMainForm;
using velmora::wingui::PostKey;
using velmora::wingui::PumpUntil;
using velmora::wingui::Script;
using velmora::wingui::Text;
using Entries = std::vector<std::string>;

const Entries kThreeDevices{"emulator-5554    device", "R58M41ABCDE    device", "192.168.1.7:5555    device"};

// The program's two forms as start-up makes them, with a sequence that does nothing.
struct Forms {
  velmora::app::ProgramForms program{velmora::sdk::SdkTools::FromExecutable(ui::Application::ExeName())};
  TMainForm& main = program.mainForm;
  TEmsForm& ems = program.emsForm;
  Forms() {
    main.StrtTm.SetEnabled(false);
    main.SetSequence([](auto&&...) {});
  }
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ExStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

// The colours a form gives a control to paint with, as WM_CTLCOLORSTATIC answers them.
struct Painted {
  COLORREF text;
  COLORREF background;
};

Painted PaintColours(HWND control) {
  HDC dc = CreateCompatibleDC(nullptr);
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  const Painted painted{GetTextColor(dc), GetBkColor(dc)};
  DeleteDC(dc);
  return painted;
}

std::string Joined(const Entries& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += "[" + line + "]";
  return joined;
}

bool ShownAndActive(HWND hwnd) { return IsWindowVisible(hwnd) && GetActiveWindow() == hwnd; }

TEST(Forms, MainWindowLayoutHasAFixedFrameAndTheLookOfTheDesign) {
  Forms forms;
  HWND main = ui::WindowOf(forms.main);
  HWND memo = ui::WindowOf(forms.main.OutMm);
  HWND me = ui::WindowOf(forms.main.MeLbl);
  HWND site = ui::WindowOf(forms.main.SitLbl);

  EXPECT_EQ(Text(main), std::string("Velmora 1.0"));
  EXPECT_EQ(Style(main) & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE((Style(main) & WS_SYSMENU) != 0);
  EXPECT_EQ(Style(main) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0ul);
  EXPECT_TRUE(GetWindow(main, GW_OWNER) == nullptr);
  RecordProperty("logical_dpi", ui::Scaled(96));

  constexpr DWORD kLogStyle = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;
  EXPECT_EQ(Style(memo) & kLogStyle, kLogStyle);
  EXPECT_EQ(PaintColours(memo).background, GetSysColor(COLOR_WINDOW));
  for (HWND label : {me, site}) {
    EXPECT_TRUE((Style(label) & SS_NOTIFY) != 0);
    EXPECT_EQ(PaintColours(label).text, RGB(0, 0, 255));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(GetCursor() == LoadCursorW(nullptr, IDC_HAND));
  }
  EXPECT_EQ(Style(me) & SS_TYPEMASK, static_cast<DWORD>(SS_LEFT));
  EXPECT_EQ(Style(site) & SS_TYPEMASK, static_cast<DWORD>(SS_RIGHT));

  // The design's font, at the design's size on this screen.
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(velmora::base::Narrow(font.lfFaceName), std::string("Tahoma"));
  EXPECT_EQ(font.lfHeight, static_cast<LONG>(-ui::Scaled(11)));
}

// Keys in the read-only log: nothing typed, Escape does not close the main window (which would
// end the program), Tab stays on the only control.
TEST(Forms, LogIsReadOnlyAndKeepsTheWindowOpen) {
  Forms forms;
  HWND main = ui::WindowOf(forms.main);
  HWND memo = ui::WindowOf(forms.main.OutMm);
  forms.main.AppendLog("> Analysing APK file...");
  forms.main.Show();
  EXPECT_TRUE(PumpUntil([&] { return ShownAndActive(main) && GetFocus() == memo; }));
  for (const WPARAM key : {WPARAM{'X'}, WPARAM{VK_RETURN}, WPARAM{VK_BACK}, WPARAM{VK_ESCAPE}, WPARAM{VK_TAB}}) {
    PostKey(memo, key);
    if (key == 'X') PostMessageW(memo, WM_CHAR, L'x', 0);
  }
  PostMessageW(memo, WM_PASTE, 0, 0);
  ui::Application::ProcessMessages();
  ui::Application::ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(!ui::Application::Terminated());
  EXPECT_TRUE(GetFocus() == memo);
  EXPECT_EQ(Joined(forms.main.OutMm.Lines()), std::string("[> Analysing APK file...]"));
}

TEST(Forms, LabelClicksOnReleaseOverIt) {
  struct Case {
    const char* name;
    std::vector<UINT> messages;
    POINT releaseAt;
    int clicks;
  };
  const std::vector<Case> cases = {
      {"press and release on it", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {5, 5}, 1},
      {"released elsewhere", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {500, 5}, 0},
      {"release without a press", {WM_LBUTTONUP}, {5, 5}, 0},
      {"two clicks", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}, {5, 5}, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ui::Form form;
    ui::Label label(form);
    label.SetBounds(8, 95, 107, 13);
    label.SetCaption("By Tavrin");
    int clicks = 0;
    label.SetOnClick([&] { ++clicks; });
    form.Show();
    HWND hwnd = ui::WindowOf(label);
    for (const UINT message : test.messages) {
      const POINT at = message == WM_LBUTTONUP ? test.releaseAt : POINT{5, 5};
      PostMessageW(hwnd, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(at.x, at.y));
    }
    ui::Application::ProcessMessages();
    EXPECT_EQ(clicks, test.clicks);
    EXPECT_TRUE(GetCapture() != hwnd);
  }
}

// What the chooser's frame is while it is up, checked from inside its modal loop.
struct ChooserState {
  bool seen = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND owner = nullptr;
  bool ownerEnabled = true;
  bool sizeInSystemMenu = true;
};

// A dialog frame with the close box only, owned by the main window, which is disabled while it
// is up; WM_CLOSE, as the window manager sends it, is a refusal as the close box is.
TEST(Forms, ChooserLayoutIsAFixedDialogOwnedByTheMainWindow) {
  Forms forms;
  forms.main.Show();
  HWND dialog = ui::WindowOf(forms.ems);
  HWND combo = ui::WindowOf(forms.ems.EmsCmb);
  HWND ok = ui::WindowOf(forms.ems.OkBtn);
  ChooserState state;
  Script script({[&] {
    if (!ShownAndActive(dialog)) return false;
    state.seen = true;
    state.style = Style(dialog);
    state.exStyle = ExStyle(dialog);
    state.owner = GetWindow(dialog, GW_OWNER);
    state.ownerEnabled = IsWindowEnabled(ui::WindowOf(forms.main)) != 0;
    state.sizeInSystemMenu = GetMenuState(GetSystemMenu(dialog, FALSE), SC_SIZE, MF_BYCOMMAND) != static_cast<UINT>(-1);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return true;
  }});
  std::string chosen = "stale";
  EXPECT_FALSE(forms.ems.ChooseDevice(kThreeDevices, chosen));
  EXPECT_EQ(chosen, std::string());
  EXPECT_TRUE(state.seen);
  EXPECT_EQ(state.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0ul);
  EXPECT_TRUE((state.style & WS_SYSMENU) != 0);
  EXPECT_TRUE((state.exStyle & WS_EX_DLGMODALFRAME) != 0);
  EXPECT_FALSE(state.sizeInSystemMenu);
  EXPECT_TRUE(state.owner == ui::WindowOf(forms.main));
  EXPECT_FALSE(state.ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(ui::WindowOf(forms.main)));
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(Style(combo) & 3ul, static_cast<DWORD>(CBS_DROPDOWNLIST));
  EXPECT_EQ(Style(ok) & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
}

TEST(Forms, IconComesFromPngBytes) {
  const unsigned char notPng[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_TRUE(!ui::Application::SetIconPng(notPng, sizeof notPng));
  EXPECT_TRUE(!ui::Application::SetIconPng(nullptr, 0));
  const auto hasIcons = [](HWND form) {
    return SendMessageW(form, WM_GETICON, ICON_BIG, 0) != 0 && SendMessageW(form, WM_GETICON, ICON_SMALL, 0) != 0;
  };
  // Before the forms exist, as start-up sets it, and again while they do.
  EXPECT_TRUE(ui::Application::SetIconPng(velmora::app::kIconPng.data(), velmora::app::kIconPng.size()));
  Forms forms;
  EXPECT_TRUE(hasIcons(ui::WindowOf(forms.main)));
  // A dialog frame shows no icon.
  EXPECT_EQ(SendMessageW(ui::WindowOf(forms.ems), WM_GETICON, ICON_SMALL, 0), LRESULT{0});
  const auto before = SendMessageW(ui::WindowOf(forms.main), WM_GETICON, ICON_BIG, 0);
  EXPECT_TRUE(ui::Application::SetIconPng(velmora::app::kIconPng.data(), velmora::app::kIconPng.size()));
  EXPECT_TRUE(hasIcons(ui::WindowOf(forms.main)));
  EXPECT_TRUE(SendMessageW(ui::WindowOf(forms.main), WM_GETICON, ICON_BIG, 0) != before);
}

}  // namespace
