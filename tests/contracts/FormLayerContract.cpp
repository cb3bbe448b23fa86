// The form layer's contract and the program's two forms on it, the same on every back end: the
// log's lines, timers and timed waits, modal results, the error box and the question box, the
// application's end, the chooser's choices and refusals, what the user sees of the main window and
// the chooser, and the main window's start with and without an argument.
// Written against the headers only (ui/, app/) and FormDriver.h; compiled into the Qt test program
// (tests/ui) and the Win32 one under Wine (tests/win32-ui). What only one back end has (a widget's
// palette, a window's style bits) is tested beside it there.
//
// Each case runs in a process of its own: the application's end cannot be undone.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FormDriver.h"
#include "app/EmsU.h"
#include "app/MainU.h"
#include "app/Program.h"
#include "process/Process.h"
#include "sdk/SdkTools.h"
#include "tests/support/RowName.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/MessageBox.h"
#include "ui/Screen.h"
#include "ui/Timer.h"

namespace velmora::ui::contract {
namespace {

using app::TEmsForm;
using app::TMainForm;
using Lines = std::vector<std::string>;

const Lines kThreeDevices{"emulator-5554    device", "R58M41ABCDE    device", "192.168.1.7:5555    device"};

// The program's two forms as start-up makes them, the start timer off and a sequence that does
// nothing unless a test puts one.
struct Forms {
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName())};
  TMainForm& main = program.mainForm;
  TEmsForm& ems = program.emsForm;
  Forms() {
    main.StrtTm.SetEnabled(false);
    main.SetSequence([](auto&&...) {});
  }
};

// What the main window asks for the APK where the test program has no argument (as it has none
// when CTest runs one of its cases): a file, without showing the Open dialog.
TMainForm::AskApkPath Answering(std::string apk, int* asked = nullptr) {
  return [apk = std::move(apk), asked]() -> std::optional<std::string> {
    if (asked != nullptr) ++*asked;
    return apk;
  };
}

// A bound on Application::Run: a loop that never ends fails the test instead. True when the loop
// ended by itself.
bool RunBounded(int milliseconds) {
  bool cutShort = false;
  Timer guard;
  guard.SetInterval(milliseconds);
  guard.SetOnTimer([&] {
    guard.SetEnabled(false);
    cutShort = true;
    Application::Terminate();
  });
  guard.SetEnabled(true);
  Application::Run();
  return !cutShort;
}

using test::RowName;

// ---------------------------------------------------------------------------------------------
// The log

struct LinesRow {
  const char* name;
  Lines appended;
  Lines shown;
};

void PrintTo(const LinesRow& row, std::ostream* out) { *out << row.name; }

class MemoLines : public ::testing::TestWithParam<LinesRow> {};

TEST_P(MemoLines, EachBreakStartsALine) {
  Form form;
  Memo memo(form);
  for (const std::string& text : GetParam().appended) memo.AppendLine(text);
  EXPECT_EQ(memo.Lines(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MemoLines,
    ::testing::ValuesIn(std::vector<LinesRow>{
        LinesRow{"nothing", {}, {}},
        LinesRow{"one line", {"> Installing APK file..."}, {"> Installing APK file..."}},
        LinesRow{"one empty line", {""}, {""}},
        LinesRow{"two empty lines", {"", ""}, {"", ""}},
        LinesRow{"two lines", {"one", "two"}, {"one", "two"}},
        LinesRow{"CRLF, CR and LF each break", {"a\r\nb\rc\nd", "e"}, {"a", "b", "c", "d", "e"}},
        LinesRow{"LF CR is two breaks", {"a\n\rb"}, {"a", "", "b"}},
        LinesRow{"empty text first is an empty line", {"", "a"}, {"", "a"}},
        LinesRow{"empty text between", {"a", "", "b"}, {"a", "", "b"}},
        LinesRow{
            "a final break leaves an empty line", {"List of devices attached\r\n"}, {"List of devices attached", ""}},
        LinesRow{"a final break, then more",
                 {"List of devices attached\r\n", "next"},
                 {"List of devices attached", "", "next"}},
        LinesRow{"a tool's answer with a tab",
                 {"> Loading list of attached devices...", "List of devices attached\r\nemulator-5554\tdevice"},
                 {"> Loading list of attached devices...", "List of devices attached", "emulator-5554\tdevice"}},
        LinesRow{"not ASCII",
                 {"Ger\xC3\xA4t \xE2\x9C\x93 \xE7\xAB\xAF\xE6\x9C\xAB \xF0\x9F\x98\x80"},
                 {"Ger\xC3\xA4t \xE2\x9C\x93 \xE7\xAB\xAF\xE6\x9C\xAB \xF0\x9F\x98\x80"}},
    }),
    RowName<LinesRow>);

// The last line replaced in place, as the wait for an emulator shows its seconds.
struct ReplaceRow {
  const char* name;
  Lines appended;
  Lines replacements;
  Lines shown;
};

void PrintTo(const ReplaceRow& row, std::ostream* out) { *out << row.name; }

class MemoLastLine : public ::testing::TestWithParam<ReplaceRow> {};

TEST_P(MemoLastLine, IsReplacedInPlace) {
  const ReplaceRow& row = GetParam();
  Form form;
  Memo memo(form);
  memo.SetBounds(8, 8, 120, 60);
  form.Show();
  for (const std::string& text : row.appended) memo.AppendLine(text);
  for (const std::string& text : row.replacements) memo.ReplaceLastLine(text);
  EXPECT_EQ(memo.Lines(), row.shown);
  memo.AppendLine("next");
  Lines more = row.shown;
  more.push_back("next");
  EXPECT_EQ(memo.Lines(), more);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MemoLastLine,
    ::testing::ValuesIn(std::vector<ReplaceRow>{
        ReplaceRow{"only the last line",
                   {"> Starting emulator Pixel_7...", "> Waiting... 0 s"},
                   {"> Waiting... 1 s", "> Waiting... 2 s"},
                   {"> Starting emulator Pixel_7...", "> Waiting... 2 s"}},
        ReplaceRow{"an empty memo gets the line", {}, {"x"}, {"x"}},
        ReplaceRow{"the empty line after a final break",
                   {"List of devices attached\r\n"},
                   {"x"},
                   {"List of devices attached", "x"}},
        ReplaceRow{"breaks in the text add lines", {"a", "b"}, {"c\r\nd"}, {"a", "c", "d"}},
        ReplaceRow{
            "a line too long for the view is replaced whole", {"a", std::string(300, 'w')}, {"short"}, {"a", "short"}},
    }),
    RowName<ReplaceRow>);

TEST(FormLayer, LongLogIsKeptWholeAndShowsItsEnd) {
  Form form;
  Memo memo(form);
  memo.SetBounds(8, 8, 385, 81);
  memo.SetReadOnly(true);
  memo.SetVerticalScrollBar(true);
  const std::string line(60, 'a');
  constexpr int kLines = 2000;  // 120 000 characters, beyond an edit control's default limit
  // Most of it while the window is hidden, where nothing is drawn; the last lines while it shows.
  for (int k = 0; k < kLines - 10; ++k) memo.AppendLine(line + std::to_string(k));
  form.Show();
  ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));
  for (int k = kLines - 10; k < kLines; ++k) memo.AppendLine(line + std::to_string(k));
  const Lines lines = memo.Lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  EXPECT_EQ(lines.back(), line + std::to_string(kLines - 1));
  EXPECT_TRUE(PumpUntil([&] { return LastLineInView(memo); }, 5000));
}

// ---------------------------------------------------------------------------------------------
// Timers, controls and modal shows

TEST(FormLayer, TimersRepeatUntilSwitchedOff) {
  Timer first;
  Timer second;
  int firstTicks = 0;
  int secondTicks = 0;
  first.SetInterval(10);
  first.SetOnTimer([&] {
    if (++firstTicks == 3) first.SetEnabled(false);
  });
  second.SetInterval(15);
  second.SetOnTimer([&] { ++secondTicks; });
  EXPECT_FALSE(first.Enabled());
  first.SetEnabled(true);
  second.SetEnabled(true);
  EXPECT_TRUE(first.Enabled());
  EXPECT_EQ(first.Interval(), 10);
  // The second timer keeps ticking long after the first one stopped itself.
  EXPECT_TRUE(PumpUntil([&] { return secondTicks >= 12; }));
  EXPECT_EQ(firstTicks, 3);
  EXPECT_FALSE(first.Enabled());
  second.SetEnabled(false);
  const int stoppedAt = secondTicks;
  first.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return firstTicks >= 6; }));
  EXPECT_EQ(secondTicks, stoppedAt);
}

// Timers fire during the wait; it lasts its time unless the application ends meanwhile, and
// after the end it returns at once.
TEST(FormLayer, HandleMessagesForKeepsTheWindowAnswering) {
  using Clock = std::chrono::steady_clock;
  Timer ticks;
  ticks.SetInterval(20);
  int fired = 0;
  ticks.SetOnTimer([&] { ++fired; });
  ticks.SetEnabled(true);
  auto start = Clock::now();
  Application::HandleMessagesFor(300);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));
  EXPECT_GE(fired, 3);

  Timer end;
  end.SetInterval(50);
  end.SetOnTimer([&] { Application::Terminate(); });
  end.SetEnabled(true);
  start = Clock::now();
  Application::HandleMessagesFor(20000);
  EXPECT_TRUE(Application::Terminated());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15)) << "the wait went on after the end";
  const int before = fired;
  Application::HandleMessagesFor(20000);
  EXPECT_EQ(fired, before);  // returned at once: no message was handled
}

TEST(FormLayer, LabelRunsItsHandlerOnALeftClick) {
  Form form;
  Label label(form);
  label.SetBounds(8, 8, 100, 13);
  label.SetCaption("link");
  int clicks = 0;
  label.SetOnClick([&] { ++clicks; });
  form.Show();
  ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));
  RightClick(label);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(clicks, 0);
  ClickNow(label);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }, 1000));
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(clicks, 1);
}

TEST(FormLayer, ModalResultIsTheButtonsOrCancelWhenClosed) {
  Form owner;
  Form dialog;
  dialog.SetBorderStyle(BorderStyle::Dialog);
  Button ok(dialog);
  ok.SetBounds(8, 8, 75, 21);
  ok.SetCaption("OK");
  ok.SetModalResult(mrOk);
  bool clicked = false;
  ok.SetOnClick([&] { clicked = true; });
  owner.Show();

  auto acted = WhenShown(dialog, {Click(ok)});
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_TRUE(*acted);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(dialog.Visible());

  acted = WhenShown(dialog, {CloseByCloseBox(dialog)});
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_TRUE(*acted);
  EXPECT_FALSE(Application::Terminated());
}

// AutoSize: the client area reaches the furthest control's right and bottom edges plus the
// padding; the user cannot resize the form. (Wider than the narrowest window that Windows allows a
// title bar, about 110 pixels.)
TEST(FormLayer, LayoutOfAnAutoSizedFormFitsItsControlsAndPadding) {
  Form form;
  form.SetClientSize(50, 50);
  form.SetPadding(8);
  form.SetAutoSize(true);
  Button button(form);
  button.SetBounds(8, 8, 175, 21);
  form.Show();
  const Rect client = ClientArea(form);
  EXPECT_EQ(client.width, Scaled(8 + 175 + 8));
  EXPECT_EQ(client.height, Scaled(8 + 21 + 8));
  EXPECT_FALSE(Resizable(form));
}

// ---------------------------------------------------------------------------------------------
// The error box and the question box

TEST(FormLayer, ErrorBoxShowsTheTextWithTheErrorIconAndOk) {
  for (const std::string& explanation : {std::string(), std::string("The device has too little free storage.")}) {
    SCOPED_TRACE(explanation.empty() ? "one paragraph" : "with an explanation");
    Forms forms;
    forms.main.Show();
    const auto box = WhenBoxShown(Answer::Ok);
    forms.main.ShowError("Failed to install APK.", explanation);
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->caption, "Error");
    EXPECT_EQ(box->text, explanation.empty() ? "Failed to install APK." : "Failed to install APK.\n\n" + explanation);
    EXPECT_EQ(box->buttons, Lines{"OK"});
    EXPECT_EQ(box->icon, Box::Icon::Error);
    EXPECT_TRUE(box->blocksTheProgram);
    // Centred on the screen, not over the main window.
    EXPECT_GE(box->offCentre, 0);
    EXPECT_LE(box->offCentre, 2);
    EXPECT_TRUE(forms.main.Visible());
  }
}

// The question box: Yes and No, the default as asked (where data would be lost, No) and Enter
// taking it; the answer is the button pressed.
struct QuestionRow {
  const char* name;
  bool yesIsDefault;
  Answer press;
  bool answer;
};

void PrintTo(const QuestionRow& row, std::ostream* out) { *out << row.name; }

class QuestionBox : public ::testing::TestWithParam<QuestionRow> {};

TEST_P(QuestionBox, HasYesAndNoWithTheDefaultAsAsked) {
  const QuestionRow& row = GetParam();
  Forms forms;
  forms.main.Show();
  const auto box = WhenBoxShown(row.press);
  EXPECT_EQ(forms.main.AskYesNo("Failed to install APK.", "Uninstall it?", row.yesIsDefault), row.answer);
  EXPECT_TRUE(box->seen);
  EXPECT_EQ(box->caption, "Question");
  EXPECT_EQ(box->text, "Failed to install APK.\n\nUninstall it?");
  EXPECT_EQ(box->buttons, (Lines{"No", "Yes"}));
  EXPECT_EQ(box->defaultButton, row.yesIsDefault ? "Yes" : "No");
  EXPECT_EQ(box->icon, Box::Icon::Warning);
  EXPECT_TRUE(box->blocksTheProgram);
}

INSTANTIATE_TEST_SUITE_P(Rows, QuestionBox,
                         ::testing::Values(QuestionRow{"No is the default, Enter", false, Answer::Enter, false},
                                           QuestionRow{"Yes is the default, Enter", true, Answer::Enter, true},
                                           QuestionRow{"Yes pressed", false, Answer::Yes, true},
                                           QuestionRow{"No pressed", true, Answer::No, false}),
                         RowName<QuestionRow>);

// ---------------------------------------------------------------------------------------------
// The application's end

TEST(FormLayer, ClosingTheMainFormEndsTheApplication) {
  Form mainForm;
  Form dialog;
  mainForm.Show();
  mainForm.Close();
  EXPECT_TRUE(Application::Terminated());
  // A modal show after the end returns at once, never shown; so does the loop.
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_FALSE(dialog.Visible());
  Application::Run();
}

TEST(FormLayer, TerminateEndsAnOpenModalShow) {
  Form mainForm;
  Form dialog;
  mainForm.Show();
  auto acted = WhenShown(dialog, {[] { Application::Terminate(); }});
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_TRUE(*acted);
  EXPECT_FALSE(dialog.Visible());
}

TEST(FormLayer, BoxesAfterTheEndReturnAtOnce) {
  Form mainForm;
  mainForm.Show();
  Application::Terminate();
  const auto box = WhenBoxShown(Answer::Ok);
  ShowErrorBox("never seen");
  EXPECT_FALSE(AskYesNoBox("never seen", "", true));
  PumpUntil([] { return false; }, 100);
  EXPECT_FALSE(box->seen);
}

// Terminate from inside a timer's handler, while the chooser is up: the chooser returns a
// refusal, the rest of the handler runs with every later box and modal show returning at once,
// and the application's loop ends once the handler is back.
TEST(FormLayer, TerminateEndsTheLoopsOnceTheHandlerReturns) {
  Forms forms;
  Timer timer;
  timer.SetInterval(10);
  std::shared_ptr<bool> chooserSeen;
  bool chose = true;
  int laterModal = -1;
  bool handlerEnded = false;
  std::shared_ptr<Box> box;
  timer.SetOnTimer([&] {
    timer.SetEnabled(false);
    chooserSeen = WhenShown(forms.ems, {[] { Application::Terminate(); }});
    std::string chosen;
    chose = forms.ems.ChooseDevice(kThreeDevices, chosen);
    box = WhenBoxShown(Answer::Ok);
    forms.main.ShowError("not shown", {});
    laterModal = forms.ems.ShowModal();
    handlerEnded = true;
  });
  timer.SetEnabled(true);
  EXPECT_TRUE(RunBounded(20000));
  ASSERT_TRUE(chooserSeen != nullptr);
  EXPECT_TRUE(*chooserSeen);
  EXPECT_FALSE(chose);
  EXPECT_EQ(laterModal, mrCancel);
  EXPECT_TRUE(handlerEnded);
  EXPECT_TRUE(Application::Terminated());
  ASSERT_TRUE(box != nullptr);
  EXPECT_FALSE(box->seen);
  Application::Run();  // returns at once
}

// ---------------------------------------------------------------------------------------------
// The chooser

struct ChoiceRow {
  const char* name;
  std::vector<Key> keys;  // none: the OK button clicked
  int chosen;
};

void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }

class ChooserChoice : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(ChooserChoice, GivesTheEntrySelected) {
  const ChoiceRow& row = GetParam();
  Forms forms;
  forms.main.Show();
  std::vector<Step> steps;
  for (const Key key : row.keys) steps.push_back(Press(key));
  if (row.keys.empty()) steps.push_back(Click(forms.ems.OkBtn));
  const auto acted = WhenShown(forms.ems, std::move(steps));
  std::string chosen;
  EXPECT_TRUE(forms.ems.ChooseDevice(kThreeDevices, chosen));
  EXPECT_TRUE(*acted);
  EXPECT_EQ(chosen, kThreeDevices[static_cast<std::size_t>(row.chosen)]);
  EXPECT_FALSE(forms.ems.Visible());
}

INSTANTIATE_TEST_SUITE_P(Rows, ChooserChoice,
                         ::testing::Values(ChoiceRow{"Enter right after opening", {Key::Enter}, 0},
                                           ChoiceRow{"keypad Enter", {Key::KeypadEnter}, 0},
                                           ChoiceRow{"OK clicked", {}, 0},
                                           ChoiceRow{"Down, Enter", {Key::Down, Key::Enter}, 1},
                                           ChoiceRow{"Down twice, Enter", {Key::Down, Key::Down, Key::Enter}, 2},
                                           ChoiceRow{"End, Enter", {Key::End, Key::Enter}, 2},
                                           ChoiceRow{"Tab to OK, Enter", {Key::Tab, Key::Enter}, 0},
                                           ChoiceRow{"Down, Tab to OK, Space", {Key::Down, Key::Tab, Key::Space}, 1}),
                         RowName<ChoiceRow>);

// Whatever entry is selected, closing the chooser by its close box is a refusal; Escape does
// nothing, since it has no Cancel button.
struct RefusalRow {
  const char* name;
  int downs;
  bool escapeFirst;
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class ChooserRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(ChooserRefusal, ClosedIsARefusal) {
  const RefusalRow& row = GetParam();
  Forms forms;
  forms.main.Show();
  std::vector<Step> steps;
  for (int i = 0; i < row.downs; ++i) steps.push_back(Press(Key::Down));
  bool openAfterEscape = true;
  if (row.escapeFirst) {
    steps.push_back(Press(Key::Escape));
    steps.push_back([&] { openAfterEscape = forms.ems.Visible(); });
  }
  steps.push_back(CloseByCloseBox(forms.ems));
  const auto acted = WhenShown(forms.ems, std::move(steps));
  std::string chosen = "stale";
  EXPECT_FALSE(forms.ems.ChooseDevice(kThreeDevices, chosen));
  EXPECT_TRUE(*acted);
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(forms.ems.EmsCmb.ItemIndex(), row.downs);
  EXPECT_TRUE(openAfterEscape);
  EXPECT_FALSE(Application::Terminated());
  EXPECT_TRUE(forms.main.Visible());
}

INSTANTIATE_TEST_SUITE_P(Rows, ChooserRefusal,
                         ::testing::Values(RefusalRow{"first entry selected", 0, false},
                                           RefusalRow{"second entry selected", 1, false},
                                           RefusalRow{"Escape, then the close box", 1, true}),
                         RowName<RefusalRow>);

TEST(Chooser, EntriesOfEarlierShowingsStay) {
  Forms forms;
  forms.main.Show();
  std::string chosen;
  WhenShown(forms.ems, {CloseByCloseBox(forms.ems)});
  forms.ems.ChooseDevice(kThreeDevices, chosen);
  WhenShown(forms.ems, {Press(Key::Enter)});
  EXPECT_TRUE(forms.ems.ChooseDevice({"a    device", "b    device"}, chosen));
  EXPECT_EQ(forms.ems.EmsCmb.ItemCount(), 5);
  EXPECT_EQ(chosen, kThreeDevices[0]);
}

TEST(Chooser, CentredOverTheMainWindowWhereverItIs) {
  Forms forms;
  forms.main.Show();
  forms.main.MoveTo(40, 30);
  int dx = -1;
  int dy = -1;
  const auto acted = WhenShown(
      forms.ems,
      {[&] {
         dx = std::abs((forms.ems.Left() + forms.ems.Width() / 2) - (forms.main.Left() + forms.main.Width() / 2));
         dy = std::abs((forms.ems.Top() + forms.ems.Height() / 2) - (forms.main.Top() + forms.main.Height() / 2));
       },
       CloseByCloseBox(forms.ems)});
  std::string chosen;
  // Through the main window, as the sequence asks it.
  EXPECT_FALSE(forms.main.ChooseDevice(kThreeDevices, chosen));
  EXPECT_TRUE(*acted);
  EXPECT_LE(dx, 2);
  EXPECT_LE(dy, 2);
  EXPECT_EQ(forms.ems.EmsCmb.ItemCount(), 3);
}

TEST(Chooser, RefusesWithoutShowingOnceTheMainWindowIsClosed) {
  Forms forms;
  forms.main.Show();
  forms.main.Close();
  // Were it shown, it would be closed again: the check is that it never was.
  const auto shown = WhenShown(forms.ems, {CloseByCloseBox(forms.ems)});
  std::string chosen;
  EXPECT_FALSE(forms.ems.ChooseDevice(kThreeDevices, chosen));
  PumpUntil([] { return false; }, 100);
  EXPECT_FALSE(*shown);
  EXPECT_FALSE(forms.ems.Visible());
}

// ---------------------------------------------------------------------------------------------
// What the user sees of the two windows

// Each control lies inside the client area, clear of its edges, and no two overlap.
void ExpectInsideAndApart(const Rect& client, const std::vector<std::pair<const char*, Rect>>& controls) {
  for (const auto& [name, r] : controls) {
    SCOPED_TRACE(name);
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    EXPECT_GE(r.left, Scaled(4));
    EXPECT_GE(r.top, Scaled(4));
    EXPECT_LE(r.right(), client.width - Scaled(4));
    EXPECT_LE(r.bottom(), client.height - Scaled(4));
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const Rect& a = controls[i].second;
      const Rect& b = controls[j].second;
      const bool apart = a.right() <= b.left || b.right() <= a.left || a.bottom() <= b.top || b.bottom() <= a.top;
      EXPECT_TRUE(apart) << controls[i].first << " overlaps " << controls[j].first;
    }
  }
}

TEST(MainWindow, LayoutShowsTheLogAboveTheTwoLinksInAFixedWindow) {
  Forms forms;
  // Placed by its creation: the outer corner on the work area's size, its origin not added.
  const ui::Rect area = WorkArea();
  EXPECT_EQ(forms.main.Left() + forms.main.Width(), area.width);
  EXPECT_EQ(forms.main.Top() + forms.main.Height(), area.height);
  forms.main.Show();
  ASSERT_TRUE(PumpUntil([&] { return HasFocus(forms.main.OutMm); }));  // the log has the focus
  EXPECT_EQ(forms.main.Caption(), "Velmora 1.0");
  EXPECT_FALSE(Resizable(forms.main));
  EXPECT_EQ(forms.main.Left() + forms.main.Width(), area.width);
  EXPECT_EQ(forms.main.Top() + forms.main.Height(), area.height);

  const Rect client = ClientArea(forms.main);
  const Rect log = Bounds(forms.main.OutMm);
  const Rect author = Bounds(forms.main.MeLbl);
  const Rect site = Bounds(forms.main.SitLbl);
  ExpectInsideAndApart(client, {{"log", log}, {"author link", author}, {"site link", site}});
  // The log fills the width; the links are below it, the author's at the left, the site's at the
  // right, each wide enough for its text.
  EXPECT_GE(log.width, client.width - Scaled(20));
  EXPECT_GE(log.height, Scaled(60));
  EXPECT_GE(author.top, log.bottom());
  EXPECT_GE(site.top, log.bottom());
  EXPECT_NEAR(author.left, log.left, 1);
  EXPECT_NEAR(site.right(), log.right(), 1);
  EXPECT_EQ(ShownText(forms.main.MeLbl), "By Tavrin");
  EXPECT_EQ(ShownText(forms.main.SitLbl), "velmora.dev");
  EXPECT_EQ(forms.main.OutMm.Lines(), Lines{});
}

TEST(MainWindow, TimersAtCreationStartTheSequenceAndNotTheClose) {
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName())};
  EXPECT_TRUE(program.mainForm.StrtTm.Enabled());
  EXPECT_FALSE(program.mainForm.ClsTm.Enabled());
}

TEST(Chooser, LayoutShowsTheEntriesWithTheFirstSelectedAndOkBesideThem) {
  Forms forms;
  forms.main.Show();
  Rect client;
  Rect list;
  Rect ok;
  bool resizable = true;
  bool listFocused = false;
  int selected = -2;
  std::string selectedText;
  std::string okText;
  int entries = 0;
  const auto acted = WhenShown(forms.ems, {[&] {
                                             client = ClientArea(forms.ems);
                                             list = Bounds(forms.ems.EmsCmb);
                                             ok = Bounds(forms.ems.OkBtn);
                                             resizable = Resizable(forms.ems);
                                             listFocused = HasFocus(forms.ems.EmsCmb);
                                             entries = forms.ems.EmsCmb.ItemCount();
                                             selected = forms.ems.EmsCmb.ItemIndex();
                                             selectedText = forms.ems.EmsCmb.Text();
                                             okText = ShownText(forms.ems.OkBtn);
                                           },
                                           CloseByCloseBox(forms.ems)});
  std::string chosen;
  forms.ems.ChooseDevice(kThreeDevices, chosen);
  ASSERT_TRUE(*acted);
  EXPECT_EQ(forms.ems.Caption(), "Choose Emulator");
  EXPECT_FALSE(resizable);
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(selectedText, kThreeDevices[0]);
  EXPECT_TRUE(listFocused);
  EXPECT_EQ(okText, "OK");
  ExpectInsideAndApart(client, {{"device list", list}, {"OK", ok}});
  // OK at the right of the list, on its line; the list wide enough for an entry.
  EXPECT_GE(ok.left, list.right());
  EXPECT_LT(ok.top, list.bottom());
  EXPECT_GT(ok.bottom(), list.top);
  EXPECT_GE(list.width, 2 * ok.width);
}

// ---------------------------------------------------------------------------------------------
// The main window's behaviour

// With an argument it goes to the sequence as it is; without one, the file the user chooses
// does, and nobody is asked where there is an argument.
TEST(MainWindow, StartTimerRunsTheSequenceOnce) {
  int asked = 0;
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), Answering("asked.apk", &asked)};
  TMainForm& form = program.mainForm;
  int runs = 0;
  bool timerOffDuringRun = false;
  std::string apkSeen = "unset";
  std::string rootSeen;
  form.SetSequence([&](const std::string& apkPath, const sdk::SdkTools& tools, process::Runner&, workflow::Host& host) {
    ++runs;
    timerOffDuringRun = !form.StrtTm.Enabled();
    apkSeen = apkPath;
    rootSeen = tools.SdkRoot();
    host.AppendLog("> test sequence");
  });
  form.Show();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(PumpUntil([&] { return runs == 1; }));
  EXPECT_TRUE(timerOffDuringRun);
  const bool argument = Application::ParamCount() > 0;
  EXPECT_EQ(apkSeen, argument ? Application::ParamStr(1) : "asked.apk");
  EXPECT_EQ(asked, argument ? 0 : 1);
  EXPECT_EQ(rootSeen, form.Tools().SdkRoot());
  EXPECT_EQ(form.OutMm.Lines(), Lines{"> test sequence"});
  PumpUntil([] { return false; }, 1200);
  EXPECT_EQ(runs, 1);
}

TEST(MainWindow, ArmCloseEndsTheProgramAfterThreeSeconds) {
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), Answering("game.apk")};
  TMainForm& form = program.mainForm;
  std::chrono::steady_clock::time_point armedAt;
  bool armed = false;
  bool visibleAfterOneSecond = false;
  Timer oneSecond;
  oneSecond.SetInterval(1000);
  oneSecond.SetOnTimer([&] {
    oneSecond.SetEnabled(false);
    visibleAfterOneSecond = form.Visible();
  });
  form.SetSequence([&](const std::string&, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
    host.ArmClose();
    armed = true;
    armedAt = std::chrono::steady_clock::now();
    oneSecond.SetEnabled(true);
  });
  EXPECT_TRUE(RunBounded(20000)) << "the loop did not end";
  EXPECT_TRUE(armed);
  EXPECT_TRUE(visibleAfterOneSecond);
  EXPECT_GE(std::chrono::steady_clock::now() - armedAt, std::chrono::milliseconds(2900));
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.ClsTm.Enabled());
  EXPECT_TRUE(Application::Terminated());
}

TEST(MainWindow, EndApplicationEndsTheLoopAfterTheHandler) {
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), Answering("game.apk")};
  bool handlerFinished = false;
  std::shared_ptr<Box> box;
  program.mainForm.SetSequence([&](const std::string&, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
    host.EndApplication();
    box = WhenBoxShown(Answer::Ok);
    host.ShowError("not shown once the application has ended", {});
    handlerFinished = true;
  });
  EXPECT_TRUE(RunBounded(20000)) << "the loop did not end";
  EXPECT_TRUE(handlerFinished);
  ASSERT_TRUE(box != nullptr);
  EXPECT_FALSE(box->seen);
  EXPECT_TRUE(Application::Terminated());
}

// Started without an argument, as from a menu: the main window asks for the APK when the start
// timer fires, the file chosen goes to the sequence as the argument would have, and Cancel ends
// the program with no box.
TEST(MainWindow, WithoutAnArgumentTheFileChosenRunsTheSequence) {
  ASSERT_EQ(Application::ParamCount(), 0) << "the case needs a test program started without an argument";
  const std::string chosen = "/home/user/Downloads/my game \xE2\x9C\x93.apk";
  int asked = 0;
  bool timerOffWhenAsked = false;
  TMainForm* formSeen = nullptr;
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), [&]() -> std::optional<std::string> {
                              ++asked;
                              timerOffWhenAsked = formSeen != nullptr && !formSeen->StrtTm.Enabled();
                              return chosen;
                            }};
  formSeen = &program.mainForm;
  int runs = 0;
  std::string apkSeen;
  program.mainForm.SetSequence(
      [&](const std::string& apk, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
        ++runs;
        apkSeen = apk;
        host.EndApplication();
      });
  const auto box = WhenBoxShown(Answer::Ok);
  EXPECT_TRUE(RunBounded(20000)) << "the loop did not end";
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(timerOffWhenAsked);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(apkSeen, chosen);
  EXPECT_FALSE(box->seen);
}

TEST(MainWindow, WithoutAnArgumentCancelEndsTheProgramWithoutABox) {
  ASSERT_EQ(Application::ParamCount(), 0) << "the case needs a test program started without an argument";
  int asked = 0;
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), [&]() -> std::optional<std::string> {
                              ++asked;
                              return std::nullopt;
                            }};
  int runs = 0;
  program.mainForm.SetSequence([&](auto&&...) { ++runs; });
  const auto box = WhenBoxShown(Answer::Ok);
  EXPECT_TRUE(RunBounded(20000)) << "the loop did not end";
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(Application::Terminated());
  EXPECT_FALSE(box->seen);
}

// While a tool runs, in either read mode, waiting messages are handled through the pump that the
// program's start-up installs: a link clicked then is served before the tool's answer is back.
TEST(MainWindow, MessagesAreHandledWhileAToolRuns) {
  const char* child = std::getenv("VELMORA_TESTCHILD");
  ASSERT_NE(child, nullptr) << "VELMORA_TESTCHILD must name the scripted child";
  const app::RunnerPump pump;
  for (const process::ReadMode mode : {process::ReadMode::ToEnd, process::ReadMode::UntilAnswer}) {
    SCOPED_TRACE(mode == process::ReadMode::ToEnd ? "read to end" : "until answer");
    Form form;
    Label label(form);
    label.SetBounds(8, 8, 107, 13);
    bool capturing = false;
    bool clickedDuringCapture = false;
    label.SetOnClick([&] { clickedDuringCapture = capturing; });
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));
    ClickLater(label);
    capturing = true;
    const std::string answer = process::RunCaptured(
        {child, {{"sleep", false}, {"500", false}, {"text", false}, {"ready", false}}}, 30000, mode);
    capturing = false;
    EXPECT_EQ(answer, "ready\n");
    EXPECT_TRUE(clickedDuringCapture);
  }
}

}  // namespace
}  // namespace velmora::ui::contract
