// The main window, offscreen: its settings, the host operations, the two timers and the link
// labels, also while a read-to-end tool call is running.

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MainU.h"
#include "workflow/DeviceChooser.h"
#include "process/Process.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/qt/Native.h"

using velmora::app::TMainForm;
using velmora::test::RunBounded;
using velmora::test::WhenShown;
namespace ui = velmora::ui;

using Lines = std::vector<std::string>;
// Lets a QVariant hold the vector, which QTest's data columns and QFETCH need.
Q_DECLARE_METATYPE(Lines)

class UrlRecorder : public QObject {
  Q_OBJECT

 public slots:
  // QDesktopServices calls this slot by its name, given as "open" in setUrlHandler, so the name
  // and the QUrl parameter must stay. The address is stored before `onOpen` runs; an empty
  // std::function would throw when called, hence the test.
  void open(const QUrl& url) {
    urls.append(url);
    if (onOpen) onOpen();
  }

 public:
  QList<QUrl> urls;
  std::function<void()> onOpen;
};

namespace {

// Refuses at once, without a dialog and without touching the result, so no test here can be held
// up by a device choice.
class RefusingChooser final : public velmora::workflow::DeviceChooser {
 public:
  bool ChooseDevice(const std::vector<std::string>&, std::string&) override { return false; }
};
// At namespace scope it outlives every form the tests hand it to.
RefusingChooser g_noChoice;

// The root is worked out from the test program's own path, as FromExecutable does for any program:
// the parent of the folder it lies in.
velmora::sdk::SdkTools ProgramTools() {
  return velmora::sdk::SdkTools::FromExecutable(QCoreApplication::applicationFilePath().toStdString());
}

QRect Scaled(int left, int top, int width, int height) {
  return {ui::Scaled(left), ui::Scaled(top), ui::Scaled(width), ui::Scaled(height)};
}

}  // namespace

// Each test makes its own form, whose start timer is on from construction. Before events are
// processed, a test therefore either switches StrtTm off or puts its own function in place of the
// start sequence with SetSequence; createdState needs neither, as it processes no events. Modal
// boxes and event loops block the test function, so whatever acts on them is set up before the
// call that blocks.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void settings() {
    TMainForm form(ProgramTools(), g_noChoice);
    form.StrtTm.SetEnabled(false);
    form.Show();
    QWidget* window = ui::WindowOf(form);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QCOMPARE(window->windowTitle(), QStringLiteral("Velmora 1.0"));
    // The log ends at 8 + 385 = 393 and the site label at 316 + 77 = 393, both 8 short of the
    // width of 401. The labels end at 95 + 13 = 108, again 8 short of the height of 116.
    QCOMPARE(window->size(), QSize(ui::Scaled(401), ui::Scaled(116)));
    QCOMPARE(window->minimumSize(), window->size());
    QCOMPARE(window->maximumSize(), window->size());
    QCOMPARE(window->windowType(), Qt::Window);
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    auto* log = qobject_cast<QPlainTextEdit*>(ui::WidgetOf(form.OutMm));
    QVERIFY(log != nullptr);
    QCOMPARE(log->geometry(), Scaled(8, 8, 385, 81));
    QVERIFY(log->isReadOnly());
    QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The focus arrives with window events some time after Show, so it is polled for up to five
    // seconds. The cast gives both sides the one type the comparison needs.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(log), 5000);

    auto* me = qobject_cast<QLabel*>(ui::WidgetOf(form.MeLbl));
    auto* site = qobject_cast<QLabel*>(ui::WidgetOf(form.SitLbl));
    QVERIFY(me != nullptr && site != nullptr);
    QCOMPARE(me->geometry(), Scaled(8, 95, 107, 13));
    QCOMPARE(site->geometry(), Scaled(316, 95, 77, 13));
    QCOMPARE(me->text(), QStringLiteral("By Tavrin"));
    QCOMPARE(site->text(), QStringLiteral("velmora.dev"));
    QVERIFY(site->alignment().testFlag(Qt::AlignRight));
    for (QLabel* label : {me, site}) {
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
      QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    }

    QCOMPARE(form.StrtTm.Interval(), 500);
    // The close timer has its interval from the start but stays off until ArmClose; the test of
    // the three seconds below counts on this value.
    QCOMPARE(form.ClsTm.Interval(), 3000);
    QVERIFY(!form.ClsTm.Enabled());
  }

  void createdState() {
    TMainForm form(ProgramTools(), g_noChoice);
    QVERIFY(form.StrtTm.Enabled());
    QVERIFY(!form.ClsTm.Enabled());
    // The outer bottom-right corner on the work area's width and height.
    const ui::Rect area = ui::WorkArea();
    // Checked on a form that was never shown: the place is set during construction. On a work area
    // 1920 wide, a form 401 wide overall would have its left edge at 1519.
    QCOMPARE(form.Left() + form.Width(), area.width);
    QCOMPARE(form.Top() + form.Height(), area.height);
  }

  void appendLog_data() {
    QTest::addColumn<Lines>("appended");
    QTest::addColumn<Lines>("shown");
    QTest::newRow("progress lines") << Lines{"> Analysing APK file...", "  Error: APK file is not supported."}
                                    << Lines{"> Analysing APK file...", "  Error: APK file is not supported."};
    // One appended text may hold several lines: "\r\n" splits it in two without leaving a stray
    // "\r", and the tab is kept.
    QTest::newRow("answer with line breaks")
        << Lines{"> Loading list of attached devices...", "List of devices attached\r\nemulator-5554\tdevice"}
        << Lines{"> Loading list of attached devices...", "List of devices attached", "emulator-5554\tdevice"};
    // An empty text still takes a line of its own, so a tool that answered nothing shows up as a
    // blank line.
    QTest::newRow("empty answer") << Lines{"> Loading list of attached devices...", "", "  Error: Launching adb failed."}
                                  << Lines{"> Loading list of attached devices...", "", "  Error: Launching adb failed."};
  }

  void appendLog() {
    QFETCH(Lines, appended);
    QFETCH(Lines, shown);
    TMainForm form(ProgramTools(), g_noChoice);
    form.StrtTm.SetEnabled(false);
    for (const std::string& text : appended) form.AppendLog(text);
    QCOMPARE(form.OutMm.Lines(), shown);
  }

  // Started with an argument (here the test function's name), nobody is asked for the APK.
  void startTimerRunsTheSequenceOnce() {
    int asked = 0;
    // Stands in for asking the user for an APK and counts its calls; "asked.apk" would show up in
    // `apkSeen` if its answer were used.
    TMainForm form(ProgramTools(), g_noChoice, [&]() -> std::optional<std::string> {
      ++asked;
      return "asked.apk";
    });
    int runs = 0;
    bool timerOffDuringRun = false;
    std::string apkSeen = "unset";
    std::string rootSeen;
    form.SetSequence([&](const std::string& apkPath, const velmora::sdk::SdkTools& tools,
                         velmora::process::Runner&, velmora::workflow::Host& host) {
      ++runs;
      // The timer must be off before the sequence starts, not after it: a sequence that processes
      // events for longer than the 500 ms interval would otherwise be started again from within
      // itself.
      timerOffDuringRun = !form.StrtTm.Enabled();
      apkSeen = apkPath;
      rootSeen = tools.SdkRoot();
      host.AppendLog("> test sequence");
    });
    form.Show();
    // Show alone must not run the sequence; it waits for the timer, and so for the event loop that
    // the next line runs.
    QVERIFY(runs == 0);
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
    QVERIFY(timerOffDuringRun);
    // A precondition of the next check: run without an argument, the test fails here and not with
    // a puzzling path.
    QVERIFY(ui::Application::ParamCount() > 0);
    QCOMPARE(apkSeen, ui::Application::ParamStr(1));
    QCOMPARE(asked, 0);
    QCOMPARE(rootSeen, form.Tools().SdkRoot());
    QCOMPARE(form.OutMm.Lines(), Lines{"> test sequence"});
    // More than two intervals of 500 ms, so a timer that was still on would have raised the count.
    QTest::qWait(1200);
    QCOMPARE(runs, 1);
  }

  void armCloseEndsTheProgramAfterThreeSeconds() {
    TMainForm form(ProgramTools(), g_noChoice);
    QElapsedTimer sinceArmed;
    bool visibleAfterOneSecond = false;
    form.SetSequence([&](const std::string&, const velmora::sdk::SdkTools&, velmora::process::Runner&,
                         velmora::workflow::Host& host) {
      host.ArmClose();
      // Started just after arming, so the clock can read a little less than the timer's 3000 ms;
      // the check for 2900 below allows for that.
      sinceArmed.start();
      // Fires inside the loop that RunBounded runs, so the locals it refers to are still alive. It
      // shows that the window stays open for a while instead of closing at once.
      QTimer::singleShot(1000, [&] { visibleAfterOneSecond = form.Visible(); });
    });
    // The start timer's 500 ms and the close timer's 3000 ms add up to about 3.5 seconds, far
    // below the limit, so reaching the limit means the loop did not end by itself.
    QVERIFY2(RunBounded(20000), "the event loop did not end");
    // The clock is valid only if the sequence ran; the elapsed time below means nothing otherwise.
    QVERIFY(sinceArmed.isValid());
    QVERIFY(visibleAfterOneSecond);
    QVERIFY(sinceArmed.elapsed() >= 2900);
    QVERIFY(!form.Visible());
    QVERIFY(!form.ClsTm.Enabled());
    QVERIFY(ui::Application::Terminated());
  }

  void endApplicationEndsTheLoopAfterTheHandler() {
    TMainForm form(ProgramTools(), g_noChoice);
    bool handlerFinished = false;
    form.SetSequence([&](const std::string&, const velmora::sdk::SdkTools&, velmora::process::Runner&,
                         velmora::workflow::Host& host) {
      host.EndApplication();
      // EndApplication returns to its caller, so a sequence may go on to report an error. That
      // call has to come back without a box: nobody is there to answer it, and the handler would
      // not reach its last line.
      host.ShowError("not shown once the application has ended", {});
      handlerFinished = true;
    });
    QVERIFY2(RunBounded(20000), "the event loop did not end");
    QVERIFY(handlerFinished);
    QVERIFY(ui::Application::Terminated());
  }

  void showErrorIsAnErrorBox() {
    TMainForm form(ProgramTools(), g_noChoice);
    form.StrtTm.SetEnabled(false);
    form.Show();
    QString text;
    // The box does not exist until ShowError makes it, so it is looked up as the active modal
    // widget instead of being named beforehand.
    auto acted = WhenShown([] { return QApplication::activeModalWidget(); }, [&](QWidget* window) {
      if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->icon() == QMessageBox::Critical) {
        text = box->text();
        box->button(QMessageBox::Ok)->click();
      } else {
        // Some other modal window is closed so that ShowError can return; `text` then stays empty
        // and the comparison below fails.
        window->close();
      }
    });
    form.ShowError("Failed to launch adb.", {});
    QVERIFY(*acted);
    QCOMPARE(text, QStringLiteral("Failed to launch adb."));
    QVERIFY(form.Visible());
  }

  void linkLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QUrl>("address");
    QTest::newRow("author") << QStringLiteral("MeLbl") << QUrl(QStringLiteral("mailto:tavrin@velmora.dev"));
    QTest::newRow("web site") << QStringLiteral("SitLbl") << QUrl(QStringLiteral("https://velmora.dev/"));
  }

  void linkLabels() {
    QFETCH(QString, label);
    QFETCH(QUrl, address);
    UrlRecorder recorder;
    // While the handlers are set, the addresses go to the recorder and no mail program or browser
    // is opened.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    TMainForm form(ProgramTools(), g_noChoice);
    form.StrtTm.SetEnabled(false);
    form.Show();
    // Finds the label by its Qt object name, so the names in the data rows must match those the
    // form gives its widgets.
    auto* widget = ui::WindowOf(form)->findChild<QLabel*>(label);
    QVERIFY(widget != nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    // Unset before the comparison, because a failing QCOMPARE leaves the function at once and
    // would skip these calls.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls, QList<QUrl>{address});
  }

  // The runner hands control to the form layer between reads, so a click made while a tool is
  // still writing is handled before the call returns.
  void linkClickDuringReadToEnd() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
    TMainForm form(ProgramTools(), g_noChoice);
    form.StrtTm.SetEnabled(false);
    form.Show();
    bool inCall = false;
    bool openedDuringCall = false;
    // Notes whether the call was still running when the link opened. A click handled only after
    // RunCaptured returned would find `inCall` false again.
    recorder.onOpen = [&] { openedDuringCall = inCall; };
    // Due after 300 ms, while the shell below still sleeps for its one second. The timer can fire
    // in that time only if the runner lets events through.
    QTimer::singleShot(300, [&] { QTest::mouseClick(ui::WidgetOf(form.MeLbl), Qt::LeftButton); });

    const velmora::base::Command slowTool{"/bin/sh", {{"-c", false}, {"sleep 1; echo x", false}}};
    velmora::process::SetMessagePump(&ui::Application::ProcessMessages);  // as the program's start-up does
    inCall = true;
    const std::string output = velmora::process::RunCaptured(slowTool, 10000, velmora::process::ReadMode::ToEnd);
    inCall = false;
    // The pump is a setting of the process module, not of this form, so it is taken out again for
    // whatever runs next.
    velmora::process::SetMessagePump(nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

    // echo ends its output with a line break, and the captured text keeps it.
    QCOMPARE(output, std::string("x\n"));
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:tavrin@velmora.dev"))});
    QVERIFY(openedDuringCall);
  }
};

// The .moc file included below holds the meta-object code for the Q_OBJECT classes declared in
// this source; without it the program would not link.
VELMORA_GUI_TEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
