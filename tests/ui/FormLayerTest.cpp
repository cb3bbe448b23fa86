// The form layer on Qt: what the forms rely on beyond setting properties.

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <string>
#include <vector>

#include "tests/ui/GuiTestSupport.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Desktop.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/MessageBox.h"
#include "ui/Timer.h"
#include "ui/qt/Native.h"

using velmora::test::WhenShown;
namespace ui = velmora::ui;

using Lines = std::vector<std::string>;
Q_DECLARE_METATYPE(Lines)

class UrlRecorder : public QObject {
  Q_OBJECT

 public slots:
  void open(const QUrl& url) { urls.append(url); }

 public:
  QList<QUrl> urls;
};

class FormLayerTest : public QObject {
  Q_OBJECT

 private slots:
  void memoLines_data() {
    QTest::addColumn<Lines>("appended");
    QTest::addColumn<Lines>("shown");
    QTest::newRow("one line") << Lines{"> Installing APK file..."} << Lines{"> Installing APK file..."};
    QTest::newRow("LF, CRLF and CR each break") << Lines{"a\nb\r\nc\rd"} << Lines{"a", "b", "c", "d"};
    QTest::newRow("empty text first is an empty line") << Lines{"", "a"} << Lines{"", "a"};
    QTest::newRow("empty text between") << Lines{"a", "", "b"} << Lines{"a", "", "b"};
    QTest::newRow("a final break leaves an empty line")
        << Lines{"List of devices attached\r\n", "next"} << Lines{"List of devices attached", "", "next"};
    QTest::newRow("UTF-8 kept") << Lines{"Gerät ✓"} << Lines{"Gerät ✓"};
  }

  void memoLines() {
    QFETCH(Lines, appended);
    QFETCH(Lines, shown);
    ui::Form form;
    ui::Memo memo(form);
    for (const std::string& text : appended) memo.AppendLine(text);
    QCOMPARE(memo.Lines(), shown);
    auto* edit = qobject_cast<QPlainTextEdit*>(ui::WidgetOf(memo));
    QVERIFY(edit != nullptr);
    QCOMPARE(edit->document()->blockCount(), static_cast<int>(shown.size()));
  }

  // The last line replaced in place, as the wait for an emulator shows its seconds.
  void memoReplacesItsLastLine_data() {
    QTest::addColumn<Lines>("appended");
    QTest::addColumn<Lines>("replacements");
    QTest::addColumn<Lines>("shown");
    QTest::newRow("only the last line")
        << Lines{"> Starting emulator Pixel_7...", "> Waiting... 0 s"} << Lines{"> Waiting... 1 s", "> Waiting... 2 s"}
        << Lines{"> Starting emulator Pixel_7...", "> Waiting... 2 s"};
    QTest::newRow("an empty memo gets the line") << Lines{} << Lines{"x"} << Lines{"x"};
    QTest::newRow("the empty line after a final break")
        << Lines{"List of devices attached\r\n"} << Lines{"x"} << Lines{"List of devices attached", "x"};
    QTest::newRow("breaks in the text add lines") << Lines{"a", "b"} << Lines{"c\r\nd"} << Lines{"a", "c", "d"};
    QTest::newRow("a line too long for the view is replaced whole")
        << Lines{"a", std::string(300, 'w')} << Lines{"short"} << Lines{"a", "short"};
  }

  void memoReplacesItsLastLine() {
    QFETCH(Lines, appended);
    QFETCH(Lines, replacements);
    QFETCH(Lines, shown);
    ui::Form form;
    ui::Memo memo(form);
    memo.SetBounds(8, 8, 120, 60);
    form.Show();
    for (const std::string& text : appended) memo.AppendLine(text);
    for (const std::string& text : replacements) memo.ReplaceLastLine(text);
    QCOMPARE(memo.Lines(), shown);
    memo.AppendLine("next");
    shown.push_back("next");
    QCOMPARE(memo.Lines(), shown);
  }

  // Timers fire during the wait; it lasts its time unless the application ends meanwhile, and
  // after the end it returns at once.
  void handleMessagesForKeepsTheWindowAnswering() {
    ui::Timer ticks;
    ticks.SetInterval(20);
    int fired = 0;
    ticks.SetOnTimer([&] { ++fired; });
    ticks.SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    ui::Application::HandleMessagesFor(300);
    QVERIFY(clock.elapsed() >= 290);
    QVERIFY(fired >= 3);

    ui::Timer end;
    end.SetInterval(50);
    end.SetOnTimer([&] { ui::Application::Terminate(); });
    end.SetEnabled(true);
    clock.restart();
    ui::Application::HandleMessagesFor(20000);
    QVERIFY(ui::Application::Terminated());
    QVERIFY2(clock.elapsed() < 15000, "the wait went on after the end");
    const int before = fired;
    ui::Application::HandleMessagesFor(20000);
    QCOMPARE(fired, before);  // returned at once: no message was handled
  }

  void memoKeepsTheLastLineInView() {
    ui::Form form;
    ui::Memo memo(form);
    memo.SetBounds(8, 8, 200, 60);
    form.Show();
    for (int i = 0; i < 50; ++i) memo.AppendLine("line " + std::to_string(i));
    auto* edit = qobject_cast<QPlainTextEdit*>(ui::WidgetOf(memo));
    QTRY_VERIFY_WITH_TIMEOUT(edit->verticalScrollBar()->maximum() > 0, 5000);
    QCOMPARE(edit->verticalScrollBar()->value(), edit->verticalScrollBar()->maximum());
  }

  void autoSizeFitsControlsAndPadding() {
    ui::Form form;
    form.SetClientSize(50, 50);
    form.SetPadding(8);
    form.SetAutoSize(true);
    ui::Button button(form);
    button.SetBounds(8, 8, 75, 21);
    form.Show();
    const QWidget* window = ui::WindowOf(form);
    QCOMPARE(window->size(), QSize(ui::Scaled(91), ui::Scaled(37)));
    QCOMPARE(window->minimumSize(), window->maximumSize());
  }

  // Run also at 144 dpi, where a design pixel is one and a half screen pixels.
  void designSizesFollowTheLogicalDpi() {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    if (qEnvironmentVariableIsSet("QT_FONT_DPI")) QCOMPARE(dpi, qEnvironmentVariable("QT_FONT_DPI").toDouble());
    ui::Form form;
    form.SetClientSize(200, 100);
    form.SetFont("Tahoma", 11);
    ui::Button button(form);
    button.SetBounds(8, 8, 75, 21);
    const auto scaled = [dpi](int pixels) { return qRound(pixels * dpi / 96.0); };
    QCOMPARE(ui::WindowOf(form)->size(), QSize(scaled(200), scaled(100)));
    QCOMPARE(ui::WidgetOf(button)->geometry(), QRect(scaled(8), scaled(8), scaled(75), scaled(21)));
    QCOMPARE(ui::WindowOf(form)->font().pixelSize(), scaled(11));
  }

  void modalResults() {
    ui::Form owner;
    ui::Form dialog;
    dialog.SetBorderStyle(ui::BorderStyle::Dialog);
    ui::Button ok(dialog);
    ok.SetModalResult(ui::mrOk);
    bool clicked = false;
    ok.SetOnClick([&] { clicked = true; });

    auto acted = WhenShown([&] { return ui::WindowOf(dialog); }, [&](QWidget*) {
      QTest::mouseClick(qobject_cast<QPushButton*>(ui::WidgetOf(ok)), Qt::LeftButton);
    });
    QCOMPARE(dialog.ShowModal(), ui::mrOk);
    QVERIFY(*acted);
    QVERIFY(clicked);
    QVERIFY(!dialog.Visible());

    acted = WhenShown([&] { return ui::WindowOf(dialog); }, [](QWidget* window) { window->close(); });
    QCOMPARE(dialog.ShowModal(), ui::mrCancel);
    QVERIFY(*acted);
    QVERIFY(!ui::Application::Terminated());
  }

  void closingTheMainFormEndsTheApplication() {
    ui::Form mainForm;
    ui::Form dialog;
    mainForm.Show();
    mainForm.Close();
    QVERIFY(ui::Application::Terminated());
    // A modal show after the end returns at once, never shown.
    QCOMPARE(dialog.ShowModal(), ui::mrCancel);
    ui::Application::Run();
  }

  void terminateEndsAnOpenModalShow() {
    ui::Form mainForm;
    ui::Form dialog;
    auto acted = WhenShown([&] { return ui::WindowOf(dialog); }, [](QWidget*) { ui::Application::Terminate(); });
    QCOMPARE(dialog.ShowModal(), ui::mrCancel);
    QVERIFY(*acted);
    QVERIFY(!dialog.Visible());
  }

  void labelClick() {
    ui::Form form;
    ui::Label label(form);
    label.SetBounds(8, 8, 100, 13);
    label.SetCaption("link");
    int clicks = 0;
    label.SetOnClick([&] { ++clicks; });
    form.Show();
    QWidget* widget = ui::WidgetOf(label);
    QTest::mouseClick(widget, Qt::RightButton);
    QCOMPARE(clicks, 0);
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(clicks, 1);
  }

  void timerRunsUntilSwitchedOff() {
    ui::Timer timer;
    timer.SetInterval(20);
    int fired = 0;
    timer.SetOnTimer([&] {
      if (++fired == 3) timer.SetEnabled(false);
    });
    QVERIFY(!timer.Enabled());
    timer.SetEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(fired, 3, 5000);
    QVERIFY(!timer.Enabled());
    QTest::qWait(200);
    QCOMPARE(fired, 3);
  }

  void errorBox() {
    struct Seen {
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      QString text;
      qsizetype buttons = 0;
      QMessageBox::StandardButtons standard;
      Qt::WindowModality modality = Qt::NonModal;
      int offCentre = -1;
    } seen;
    WhenShown([] { return QApplication::activeModalWidget(); }, [&](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box == nullptr) {
        window->close();
        return;
      }
      seen = {box->icon(), box->text(), box->buttons().size(), box->standardButtons(), box->windowModality(),
              (box->frameGeometry().center() - box->screen()->geometry().center()).manhattanLength()};
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    ui::ShowErrorBox("Failed to install APK.");
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.text, QStringLiteral("Failed to install APK."));
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.standard, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QVERIFY2(seen.offCentre >= 0 && seen.offCentre <= 2, "not centred on the screen");
  }

  // The question box: Yes and No, the default as asked, Enter takes the default, the answer is the
  // button pressed; the explanation is a second, plain paragraph.
  void questionBox_data() {
    QTest::addColumn<bool>("yesIsDefault");
    QTest::addColumn<int>("press");  // 0: Enter, 1: Yes, 2: No, 3: Escape
    QTest::addColumn<bool>("answer");
    QTest::newRow("No is the default, Enter") << false << 0 << false;
    QTest::newRow("Yes is the default, Enter") << true << 0 << true;
    QTest::newRow("Yes pressed") << false << 1 << true;
    QTest::newRow("No pressed") << true << 2 << false;
    QTest::newRow("Escape") << true << 3 << false;
  }

  void questionBox() {
    QFETCH(bool, yesIsDefault);
    QFETCH(int, press);
    QFETCH(bool, answer);
    struct Seen {
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      QString text;
      QString informative;
      Qt::TextFormat informativeFormat = Qt::AutoText;
      QMessageBox::StandardButtons standard;
      bool yesIsDefault = false;
    } seen;
    WhenShown([] { return QApplication::activeModalWidget(); }, [&](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box == nullptr) {
        window->close();
        return;
      }
      auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
      seen = {box->icon(),
              box->text(),
              box->informativeText(),
              informative != nullptr ? informative->textFormat() : Qt::AutoText,
              box->standardButtons(),
              box->defaultButton() == box->button(QMessageBox::Yes)};
      if (press == 0) QTest::keyClick(box, Qt::Key_Return);
      if (press == 1) QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
      if (press == 2) QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
      if (press == 3) QTest::keyClick(box, Qt::Key_Escape);
    });
    const bool got = ui::AskYesNoBox("Failed to install APK.", "Uninstall <b>it</b>?", yesIsDefault);
    QCOMPARE(got, answer);
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.text, QStringLiteral("Failed to install APK."));
    QCOMPARE(seen.informative, QStringLiteral("Uninstall <b>it</b>?"));
    QCOMPARE(seen.informativeFormat, Qt::PlainText);
    QCOMPARE(seen.standard, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    QCOMPARE(seen.yesIsDefault, yesIsDefault);
  }

  // What the box's label and a form's label show is the text itself, not markup read from it.
  void outsideTextShownAsItIs_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("tags") << QStringLiteral("\"/tmp/<b>x</b>.apk\" not found.");
    QTest::newRow("entity") << QStringLiteral("\"/tmp/a&lt;b.apk\" not found.");
  }

  void outsideTextShownAsItIs() {
    QFETCH(QString, text);
    struct Shown {
      bool found = false;
      QString text;
      Qt::TextFormat format = Qt::AutoText;
    } shown;
    WhenShown([] { return QApplication::activeModalWidget(); }, [&](QWidget* window) {
      if (auto* label = window->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        shown = {true, label->text(), label->textFormat()};
      }
      window->close();
    });
    ui::ShowErrorBox(text.toStdString());
    QVERIFY2(shown.found, "no message label in the box");
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.format, Qt::PlainText);

    ui::Form form;
    ui::Label label(form);
    label.SetCaption(text.toStdString());
    auto* widget = qobject_cast<QLabel*>(ui::WidgetOf(label));
    QCOMPARE(widget->text(), text);
    QCOMPARE(widget->textFormat(), Qt::PlainText);
  }

  void errorBoxAfterTheEndReturnsAtOnce() {
    ui::Application::Terminate();
    bool shown = false;
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    ui::ShowErrorBox("never seen");
    QTest::qWait(50);
    QVERIFY(!shown);
  }

  void openAddress() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
    QVERIFY(ui::OpenAddress("mailto:someone@example.org"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:someone@example.org"))});
  }
};

VELMORA_GUI_TEST_MAIN(FormLayerTest)
#include "FormLayerTest.moc"
