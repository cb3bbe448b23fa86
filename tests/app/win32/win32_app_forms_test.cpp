// What only the Win32 build of the program's two forms has, beside their contract
// (tests/app/ProgramFormsContract.cpp) that every back end passes, driven by window messages under
// Wine: the windows' styles, colours, cursors and font, keys in the read-only log, and the
// chooser's dialog frame and owner.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Program.h"
#include "base/Utf16.h"
#include "sdk/SdkTools.h"
#include "tests/support/Forms.h"
#include "tests/support/win32/GuiScript.h"
#include "ui/Application.h"
#include "ui/win32/Native.h"

namespace {

namespace ui = velmora::ui;
using velmora::test::Forms;
using velmora::test::kThreeDevices;
using velmora::wingui::PostKey;
using velmora::wingui::PumpUntil;
using velmora::wingui::Script;
using velmora::wingui::Text;
using Entries = std::vector<std::string>;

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

TEST(Win32AppForms, MainWindowLayoutHasAFixedFrameAndTheLookOfTheDesign) {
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
TEST(Win32AppForms, LogIsReadOnlyAndKeepsTheWindowOpen) {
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
TEST(Win32AppForms, ChooserLayoutIsAFixedDialogOwnedByTheMainWindow) {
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
  EXPECT_EQ(forms.ems.ChooseDevice(kThreeDevices), std::nullopt);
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

}  // namespace
