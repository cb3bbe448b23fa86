// The form layer's contract, the same on every back end: the log's lines, timers and timed waits,
// modal results, the error box and the question box, and the application's end. The program's
// two forms on the layer are in ProgramFormsContract.cpp.
// Written against the headers only (ui/, app/) and FormLayerDriver.h; linked into the Qt test
// program (ui/qt) and the Win32 one under Wine (ui/win32). What only one back end has (a widget's
// palette, a window's style bits) is tested beside it there.
//
// Each case runs in a process of its own: the application's end cannot be undone.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/EmsU.h"
#include "app/MainU.h"
#include "tests/support/Forms.h"
#include "tests/support/RowName.h"
#include "tests/ui/FormLayerDriver.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/MessageBox.h"
#include "ui/Timer.h"

namespace velmora::ui::contract {
namespace {

using test::Forms;
using test::kThreeDevices;
using test::RowName;
using test::RunBounded;
using Lines = std::vector<std::string>;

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

struct ErrorRow {
  const char* name;
  std::string explanation;
};

void PrintTo(const ErrorRow& row, std::ostream* out) { *out << row.name; }

class ErrorBox : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(ErrorBox, ShowsTheTextWithTheErrorIconAndOk) {
  const std::string& explanation = GetParam().explanation;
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

INSTANTIATE_TEST_SUITE_P(Rows, ErrorBox,
                         ::testing::Values(ErrorRow{"one paragraph", ""},
                                           ErrorRow{"with an explanation", "The device has too little free storage."}),
                         RowName<ErrorRow>);

// The question box: a button that says what it does and Cancel, the default as asked (where data
// would be lost, Cancel) and Enter taking it; Escape is Cancel whatever the default; the answer is
// the button pressed.
struct QuestionRow {
  const char* name;
  bool agreeIsDefault;
  Answer press;
  bool answer;
};

void PrintTo(const QuestionRow& row, std::ostream* out) { *out << row.name; }

class QuestionBox : public ::testing::TestWithParam<QuestionRow> {};

TEST_P(QuestionBox, HasTheAgreeingButtonAndCancelWithTheDefaultAsAsked) {
  const QuestionRow& row = GetParam();
  Forms forms;
  forms.main.Show();
  const auto box = WhenBoxShown(row.press);
  EXPECT_EQ(forms.main.AskYesNo("Failed to install APK.", "Uninstall it?", "Uninstall and Install", row.agreeIsDefault),
            row.answer);
  EXPECT_TRUE(box->seen);
  EXPECT_EQ(box->caption, "Question");
  EXPECT_EQ(box->text, "Failed to install APK.\n\nUninstall it?");
  EXPECT_EQ(box->buttons, (Lines{"Cancel", "Uninstall and Install"}));
  EXPECT_EQ(box->defaultButton, row.agreeIsDefault ? "Uninstall and Install" : "Cancel");
  EXPECT_EQ(box->icon, Box::Icon::Warning);
  EXPECT_TRUE(box->blocksTheProgram);
}

INSTANTIATE_TEST_SUITE_P(Rows, QuestionBox,
                         ::testing::Values(QuestionRow{"Cancel is the default, Enter", false, Answer::Enter, false},
                                           QuestionRow{"agreeing is the default, Enter", true, Answer::Enter, true},
                                           QuestionRow{"agreeing pressed", false, Answer::Agree, true},
                                           QuestionRow{"Cancel pressed", true, Answer::Cancel, false},
                                           QuestionRow{"agreeing is the default, Escape", true, Answer::Escape, false}),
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
  EXPECT_FALSE(AskYesNoBox("never seen", "", "Install Anyway", true));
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
    chose = forms.ems.ChooseDevice(kThreeDevices).has_value();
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

}  // namespace
}  // namespace velmora::ui::contract
