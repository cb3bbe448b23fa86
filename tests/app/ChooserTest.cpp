// The device chooser dialog, offscreen: its layout, the keys a user presses, and the ways it
// refuses.

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/EmsU.h"
#include "app/MainU.h"
#include "app/Program.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/Application.h"
#include "ui/qt/Native.h"

using velmora::app::TEmsForm;
using velmora::test::WhenShown;
namespace ui = velmora::ui;

using Entries = std::vector<std::string>;

namespace {

// The tests expect a whole entry back, state and spaces included; the three differ, so the result
// tells which row was taken.
const Entries kThreeDevices{"emulator-5554    device", "R58M41ABCDE    device", "192.168.1.7:5555    device"};

// Scales each of the four values by itself, so the expected geometry follows the screen's scale
// instead of fixed pixels.
QRect Scaled(int left, int top, int width, int height) {
  return {ui::Scaled(left), ui::Scaled(top), ui::Scaled(width), ui::Scaled(height)};
}

}  // namespace

// Every test builds its own forms, so no list or selection carries over. ChooseDevice does not
// return until the dialog is done with, so the action that drives the dialog is handed to
// WhenShown before the call. Most tests then check a flag that tells whether the action ran.
class ChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void layout() {
    ui::Form mainWindow;  // made first, so the dialog is not the main window
    TEmsForm ems;
    QWidget* window = ui::WindowOf(ems);
    auto* combo = qobject_cast<QComboBox*>(ui::WidgetOf(ems.EmsCmb));
    auto* ok = qobject_cast<QPushButton*>(ui::WidgetOf(ems.OkBtn));
    // qobject_cast gives null for a widget of another class, so this also checks the widget types
    // before the pointers are used.
    QVERIFY(combo != nullptr && ok != nullptr);

    bool acted = false;
    QRect client;
    QWidget* focused = nullptr;
    WhenShown([&] { return window; }, [&](QWidget* shown) {
      // The action only records what it sees, and the checks come after the call: a failing
      // QCOMPARE in here would leave just the lambda. The size and the focus are taken before the
      // resize and the close can change them.
      acted = true;
      client = shown->rect();
      focused = QApplication::focusWidget();
      // The frame cannot resize a window whose minimum and maximum sizes are its size.
      shown->resize(500, 300);
      shown->close();
    });
    std::string result;
    ems.ChooseDevice(kThreeDevices, result);
    QVERIFY(acted);
    QCOMPARE(window->windowTitle(), QStringLiteral("Choose Emulator"));
    QCOMPARE(client.size(), QSize(ui::Scaled(291), ui::Scaled(37)));
    QCOMPARE(window->minimumSize(), client.size());
    QCOMPARE(window->maximumSize(), client.size());
    QCOMPARE(window->windowType(), Qt::Dialog);
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(combo->geometry(), Scaled(8, 8, 194, 21));
    QVERIFY(!combo->isEditable());
    // The button ends at 208 + 75 = 283, which leaves 8 up to the client width of 291, the same
    // margin as left of the list. In height, 8 + 21 + 8 gives 37.
    QCOMPARE(ok->geometry(), Scaled(208, 8, 75, 21));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(focused, combo);
  }

  void keys_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("chosen");
    // Return and keypad Enter are different key codes in Qt, so each has a row. The rows also fix
    // the starting point: the first entry is selected on opening, and one Down leads to the
    // second.
    QTest::newRow("Enter right after opening") << QList<int>{Qt::Key_Return}
                                               << QStringLiteral("emulator-5554    device");
    QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << QStringLiteral("emulator-5554    device");
    QTest::newRow("Down then Enter") << QList<int>{Qt::Key_Down, Qt::Key_Return}
                                     << QStringLiteral("R58M41ABCDE    device");
    QTest::newRow("Down twice then Enter") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                                           << QStringLiteral("192.168.1.7:5555    device");
  }

  void keys() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, chosen);
    ui::Form mainWindow;  // made first, so the dialog is not the main window
    TEmsForm ems;
    auto acted = WhenShown([&] { return ui::WindowOf(ems); }, [&](QWidget* shown) {
      // Keys go to the widget that has the focus, as a user's would, so the test also depends on
      // the dialog opening with its focus in the right place. The window itself is the fallback
      // when nothing has it.
      QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shown;
      for (int key : keys) QTest::keyClick(target, static_cast<Qt::Key>(key));
    });
    std::string result;
    QVERIFY(ems.ChooseDevice(kThreeDevices, result));
    QVERIFY(*acted);
    QCOMPARE(QString::fromStdString(result), chosen);
  }

  void okButtonClick() {
    ui::Form mainWindow;  // made first, so the dialog is not the main window
    TEmsForm ems;
    auto acted = WhenShown([&] { return ui::WindowOf(ems); }, [&](QWidget*) {
      QTest::mouseClick(ui::WidgetOf(ems.OkBtn), Qt::LeftButton);
    });
    std::string result;
    QVERIFY(ems.ChooseDevice(kThreeDevices, result));
    QVERIFY(*acted);
    // No row was picked before the click, so OK has to return the entry selected on opening.
    QCOMPARE(result, kThreeDevices[0]);
  }

  void closeBoxRefuses_data() {
    QTest::addColumn<int>("downs");
    QTest::newRow("first entry selected") << 0;
    QTest::newRow("second entry selected") << 1;
  }

  void closeBoxRefuses() {
    QFETCH(int, downs);
    ui::Form mainWindow;  // made first, so the dialog is not the main window
    TEmsForm ems;
    auto acted = WhenShown([&] { return ui::WindowOf(ems); }, [&](QWidget* shown) {
      for (int i = 0; i < downs; ++i) QTest::keyClick(ui::WidgetOf(ems.EmsCmb), Qt::Key_Down);
      shown->close();
    });
    // Filled beforehand so that the check below can tell a cleared result from one that was never
    // touched.
    std::string result = "left over";
    QVERIFY(!ems.ChooseDevice(kThreeDevices, result));
    QVERIFY(*acted);
    // With one Down the index is 1: the key did reach the list, and the selected entry is still
    // not returned when the dialog is closed.
    QCOMPARE(ems.EmsCmb.ItemIndex(), downs);
    QVERIFY(result.empty());
    // Closing the dialog must not end the program as closing the main window does, which is why
    // another form is made first.
    QVERIFY(!ui::Application::Terminated());
  }

  void entriesStayAcrossCalls() {
    ui::Form mainWindow;  // made first, so the dialog is not the main window
    TEmsForm ems;
    std::string result;
    WhenShown([&] { return ui::WindowOf(ems); }, [](QWidget* shown) { shown->close(); });
    ems.ChooseDevice({"a    device", "b    device"}, result);
    // The second showing needs an action of its own; this one accepts where the first refused.
    WhenShown([&] { return ui::WindowOf(ems); }, [&](QWidget*) {
      QTest::keyClick(ui::WidgetOf(ems.EmsCmb), Qt::Key_Return);
    });
    QVERIFY(ems.ChooseDevice({"c    device", "d    device"}, result));
    // The second call adds to the list instead of replacing it: 2 + 2 = 4 rows. Enter therefore
    // returns the first row, which came from the first call.
    QCOMPARE(ems.EmsCmb.ItemCount(), 4);
    QCOMPARE(result, std::string("a    device"));
  }

  void centredOverTheMainWindow() {
    velmora::app::ProgramForms forms(velmora::sdk::SdkTools("/sdk/"));
    velmora::app::TMainForm& mainForm = forms.mainForm;
    TEmsForm& ems = forms.emsForm;
    // The start timer is on from construction; left on, it could run the start sequence while the
    // dialog is open.
    mainForm.StrtTm.SetEnabled(false);
    mainForm.Show();
    // Moved before the dialog opens, so the dialog has to follow the window's present place.
    mainForm.MoveTo(40, 30);
    QRect dialog;
    auto acted = WhenShown([&] { return ui::WindowOf(ems); }, [&](QWidget* shown) {
      dialog = shown->frameGeometry();
      shown->close();
    });
    std::string result;
    // Through the main window, as the sequence asks it.
    QVERIFY(!mainForm.ChooseDevice(kThreeDevices, result));
    QVERIFY(*acted);
    // The distance is |dx| + |dy|, and the limit of 2 leaves room for centres rounded to whole
    // pixels: an offset of (1, 1) passes, (2, 1) fails.
    const QPoint offset = dialog.center() - ui::WindowOf(mainForm)->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, "the dialog is not centred over the main window");
    // The form is new, so the list holds just this call's three entries; they stay in it although
    // the dialog was refused.
    QCOMPARE(ems.EmsCmb.ItemCount(), 3);
  }

  void mainWindowClosedAlready() {
    velmora::app::ProgramForms forms(velmora::sdk::SdkTools("/sdk/"));
    velmora::app::TMainForm& mainForm = forms.mainForm;
    TEmsForm& ems = forms.emsForm;
    mainForm.StrtTm.SetEnabled(false);
    mainForm.Show();
    mainForm.Close();
    // Were it shown, it would be closed again: the check is that it never was.
    auto shown = WhenShown([&] { return ui::WindowOf(ems); }, [](QWidget* window) { window->close(); });
    std::string result;
    QVERIFY(!ems.ChooseDevice(kThreeDevices, result));
    // Here the flag has to stay false: with the main window gone, the call must refuse without
    // opening the dialog.
    QVERIFY(!*shown);
    QVERIFY(!ui::WindowOf(ems)->isVisible());
  }
};

VELMORA_GUI_TEST_MAIN(ChooserTest)
#include "ChooserTest.moc"
