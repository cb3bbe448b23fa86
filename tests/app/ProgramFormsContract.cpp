// The program's two forms on the form layer, the same on every back end: the chooser's choices and
// refusals, what the user sees of the main window and the chooser, and the main window's start
// with and without an argument. Compiled, as FormLayerContract.cpp is, into the Qt test program
// and the Win32 one.
//
// Each case runs in a process of its own: the application's end cannot be undone.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/EmsU.h"
#include "app/MainU.h"
#include "app/Program.h"
#include "process/Process.h"
#include "sdk/SdkTools.h"
#include "tests/support/Forms.h"
#include "tests/support/RowName.h"
#include "tests/support/ScriptedChild.h"
#include "tests/ui/FormLayerDriver.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Timer.h"

namespace velmora::ui::contract {
namespace {

using app::TMainForm;
using test::Answering;
using test::Forms;
using test::kThreeDevices;
using test::RowName;
using test::RunBounded;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// The chooser

struct ChoiceRow {
  const char* name;
  std::vector<Key> keys;  // none: the OK button clicked
  std::size_t chosen;
};

void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }

class ChooserChoice : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(ChooserChoice, GivesTheIndexOfTheLineSelected) {
  const ChoiceRow& row = GetParam();
  Forms forms;
  forms.main.Show();
  std::vector<Step> steps;
  for (const Key key : row.keys) steps.push_back(Press(key));
  if (row.keys.empty()) steps.push_back(Click(forms.ems.OkBtn));
  const auto acted = WhenShown(forms.ems, std::move(steps));
  EXPECT_EQ(forms.ems.ChooseDevice(kThreeDevices), std::optional<std::size_t>(row.chosen));
  EXPECT_TRUE(*acted);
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

// Whatever entry is selected, closing the chooser by its close box or by Escape is a refusal.
struct RefusalRow {
  const char* name;
  int downs;
  bool byEscape;
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class ChooserRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(ChooserRefusal, ClosedIsARefusal) {
  const RefusalRow& row = GetParam();
  Forms forms;
  forms.main.Show();
  std::vector<Step> steps;
  for (int i = 0; i < row.downs; ++i) steps.push_back(Press(Key::Down));
  steps.push_back(row.byEscape ? Press(Key::Escape) : CloseByCloseBox(forms.ems));
  const auto acted = WhenShown(forms.ems, std::move(steps));
  EXPECT_EQ(forms.ems.ChooseDevice(kThreeDevices), std::nullopt);
  EXPECT_TRUE(*acted);
  EXPECT_FALSE(forms.ems.Visible());
  EXPECT_EQ(forms.ems.EmsCmb.ItemIndex(), row.downs);
  EXPECT_FALSE(Application::Terminated());
  EXPECT_TRUE(forms.main.Visible());
}

INSTANTIATE_TEST_SUITE_P(Rows, ChooserRefusal,
                         ::testing::Values(RefusalRow{"first entry selected", 0, false},
                                           RefusalRow{"second entry selected", 1, false},
                                           RefusalRow{"Escape, first entry selected", 0, true},
                                           RefusalRow{"Escape, second entry selected", 1, true}),
                         RowName<RefusalRow>);

// The lines of an earlier showing stay above the new ones and the list's first line is selected:
// the index counts from the first new line, and a line of an earlier showing is none of them.
TEST(Chooser, LinesOfEarlierShowingsStayAndTheIndexCountsFromTheNewOnes) {
  Forms forms;
  forms.main.Show();
  const Lines two = {"a    device", "b    device"};
  WhenShown(forms.ems, {CloseByCloseBox(forms.ems)});
  forms.ems.ChooseDevice(kThreeDevices);
  const auto lastTaken = WhenShown(forms.ems, {Press(Key::End), Press(Key::Enter)});
  EXPECT_EQ(forms.ems.ChooseDevice(two), std::optional<std::size_t>(1));
  EXPECT_TRUE(*lastTaken);
  EXPECT_EQ(forms.ems.EmsCmb.ItemCount(), 5);
  const auto firstTaken = WhenShown(forms.ems, {Click(forms.ems.OkBtn)});
  EXPECT_EQ(forms.ems.ChooseDevice(two), std::nullopt);
  EXPECT_TRUE(*firstTaken);
  EXPECT_EQ(forms.ems.EmsCmb.ItemCount(), 7);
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
  // Through the main window, as the sequence asks it.
  EXPECT_EQ(forms.main.ChooseDevice(kThreeDevices), std::nullopt);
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
  EXPECT_EQ(forms.ems.ChooseDevice(kThreeDevices), std::nullopt);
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
  // Placed by its creation: the outer corner on the work area's.
  const ui::Rect area = WorkArea();
  EXPECT_EQ(forms.main.Left() + forms.main.Width(), area.left + area.width);
  EXPECT_EQ(forms.main.Top() + forms.main.Height(), area.top + area.height);
  forms.main.Show();
  ASSERT_TRUE(PumpUntil([&] { return HasFocus(forms.main.OutMm); }));  // the log has the focus
  EXPECT_EQ(forms.main.Caption(), "Velmora 1.0");
  EXPECT_FALSE(Resizable(forms.main));
  EXPECT_EQ(forms.main.Left() + forms.main.Width(), area.left + area.width);
  EXPECT_EQ(forms.main.Top() + forms.main.Height(), area.top + area.height);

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
  forms.ems.ChooseDevice(kThreeDevices);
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
  form.SetSequence([&](const std::vector<std::string>& apkPaths, const sdk::SdkTools& tools, process::Runner&,
                       workflow::Host& host) {
    ++runs;
    timerOffDuringRun = !form.StrtTm.Enabled();
    apkSeen = apkPaths.front();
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
  form.SetSequence([&](const std::vector<std::string>&, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
    host.ArmClose("> Kept.");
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

// A click or a key in the window while the close is armed: the user wants to read the log.
class KeepingTheWindow : public ::testing::TestWithParam<bool> {};

TEST_P(KeepingTheWindow, AClickOrAKeyStopsTheClose) {
  const bool byKey = GetParam();
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), Answering("game.apk")};
  TMainForm& form = program.mainForm;
  form.Show();
  std::chrono::steady_clock::time_point armedAt;
  form.SetSequence([&](const std::vector<std::string>&, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
    host.AppendLog("> Done. Closing in 3 s.");
    host.ArmClose("> Done. The window stays open.");
    armedAt = std::chrono::steady_clock::now();
    if (byKey) {
      KeyLater(form.OutMm);
    } else {
      ClickLater(form.OutMm);
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return armedAt != std::chrono::steady_clock::time_point{} && !form.ClsTm.Enabled(); }));
  // Past the close's three seconds the window is still there, and says why.
  PumpUntil([&] { return std::chrono::steady_clock::now() - armedAt > std::chrono::milliseconds(3500); });
  EXPECT_TRUE(form.Visible());
  EXPECT_FALSE(Application::Terminated());
  EXPECT_EQ(form.OutMm.Lines(), Lines{"> Done. The window stays open."});
  form.Close();
  EXPECT_TRUE(Application::Terminated());
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeepingTheWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) { return row.param ? "Key" : "Click"; });

// A step that takes a while counts its seconds in place from 2 s on; its line is given back as it
// was once the tool has answered.
TEST(MainWindow, ALongStepCountsItsSecondsThenReadsAsBefore) {
  const std::string child = test::TestChild();
  ASSERT_FALSE(child.empty()) << "VELMORA_TESTCHILD must name the scripted child";
  const app::RunnerPump pump;
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), Answering("game.apk")};
  TMainForm& form = program.mainForm;
  std::vector<std::string> seen;
  Timer look;
  look.SetInterval(50);
  look.SetOnTimer([&] {
    const Lines lines = form.OutMm.Lines();
    if (!lines.empty() && (seen.empty() || seen.back() != lines.back())) seen.push_back(lines.back());
  });
  std::vector<std::string> after;
  form.SetSequence(
      [&](const std::vector<std::string>&, const sdk::SdkTools&, process::Runner& runner, workflow::Host& host) {
        look.SetEnabled(true);
        host.BeginStep("> Working...");
        runner.RunCaptured({child, {{"sleep", false}, {"4500", false}}}, 30000, process::ReadMode::ToEnd);
        host.EndStep();
        look.SetEnabled(false);
        after = form.OutMm.Lines();
        host.EndApplication();
      });
  EXPECT_TRUE(RunBounded(20000)) << "the loop did not end";
  EXPECT_EQ(after, Lines{"> Working..."});
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(Lines(seen.begin(), seen.begin() + 3), (Lines{"> Working...", "> Working... 2 s", "> Working... 3 s"}));
  // Then at most the fourth second, just before the tool ended.
  EXPECT_LE(seen.size(), 4u);
  if (seen.size() == 4) {
    EXPECT_EQ(seen[3], "> Working... 4 s");
  }
}

// Closing the window while a tool runs cancels: the tool is ended at once, and the sequence hears
// that the window is closed.
TEST(MainWindow, ClosingWhileAToolRunsEndsTheToolAtOnce) {
  const std::string child = test::TestChild();
  ASSERT_FALSE(child.empty()) << "VELMORA_TESTCHILD must name the scripted child";
  const app::RunnerPump pump;
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), Answering("game.apk")};
  TMainForm& form = program.mainForm;
  std::optional<process::Captured> call;
  bool closedBefore = true;
  bool closedAfter = false;
  std::chrono::milliseconds took{};
  form.SetSequence(
      [&](const std::vector<std::string>&, const sdk::SdkTools&, process::Runner& runner, workflow::Host& host) {
        closedBefore = host.Closed();
        const auto started = std::chrono::steady_clock::now();
        WhenShown(form, {CloseByCloseBox(form)});
        call = runner.Capture({child, {{"text", false}, {"partial", false}, {"sleep", false}, {"20000", false}}}, 30000,
                              process::ReadMode::ToEnd);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        closedAfter = host.Closed();
      });
  EXPECT_TRUE(RunBounded(25000)) << "the loop did not end";
  ASSERT_TRUE(call.has_value());
  EXPECT_FALSE(closedBefore);
  EXPECT_TRUE(closedAfter);
  EXPECT_EQ(call->end, process::CaptureEnd::Cancelled);
  EXPECT_EQ(call->output, "");
  EXPECT_LT(took.count(), 15000) << "the tool would have run for 20 s";
}

TEST(MainWindow, EndApplicationEndsTheLoopAfterTheHandler) {
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), Answering("game.apk")};
  bool handlerFinished = false;
  std::shared_ptr<Box> box;
  program.mainForm.SetSequence(
      [&](const std::vector<std::string>&, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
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
// timer fires, the files chosen go to the sequence as the arguments would have, and Cancel ends
// the program with no box.
TEST(MainWindow, WithoutAnArgumentTheFileChosenRunsTheSequence) {
  ASSERT_EQ(Application::ParamCount(), 0) << "the case needs a test program started without an argument";
  const std::vector<std::string> chosen = {"/home/user/Downloads/my game \xE2\x9C\x93.apk",
                                           "/home/user/Downloads/config.en.apk"};
  int asked = 0;
  bool timerOffWhenAsked = false;
  TMainForm* formSeen = nullptr;
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), [&]() {
                              ++asked;
                              timerOffWhenAsked = formSeen != nullptr && !formSeen->StrtTm.Enabled();
                              return chosen;
                            }};
  formSeen = &program.mainForm;
  int runs = 0;
  std::vector<std::string> apkSeen;
  program.mainForm.SetSequence(
      [&](const std::vector<std::string>& apks, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
        ++runs;
        apkSeen = apks;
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
  app::ProgramForms program{sdk::SdkTools::FromExecutable(Application::ExeName()), [&]() {
                              ++asked;
                              return std::vector<std::string>{};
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
  const std::string child = test::TestChild();
  ASSERT_FALSE(child.empty()) << "VELMORA_TESTCHILD must name the scripted child";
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
