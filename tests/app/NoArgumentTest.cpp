// The program started without an argument, as from a menu, offscreen: the main window asks for the
// APK when the start timer fires, the file chosen goes to the sequence as the argument would have,
// and Cancel ends the program with no box. Then the form layer's Open dialog itself.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "app/MainU.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/Application.h"
#include "workflow/DeviceChooser.h"

using velmora::app::TMainForm;
using velmora::test::RunBounded;
using velmora::test::WhenShown;
namespace ui = velmora::ui;

namespace {

class RefusingChooser final : public velmora::workflow::DeviceChooser {
 public:
  bool ChooseDevice(const std::vector<std::string>&, std::string&) override { return false; }
};
RefusingChooser g_noChoice;

velmora::sdk::SdkTools ProgramTools() {
  return velmora::sdk::SdkTools::FromExecutable(QCoreApplication::applicationFilePath().toStdString());
}

// What the sequence was given, if it ran; it ends the program, as its error paths may.
struct SequenceRecord {
  int runs = 0;
  std::string apkPath;

  TMainForm::Sequence Recorder() {
    return [this](const std::string& apk, const velmora::sdk::SdkTools&, velmora::process::Runner&,
                  velmora::workflow::Host& host) {
      ++runs;
      apkPath = apk;
      host.EndApplication();
    };
  }
};

// Every message box that opens while it lives, answered so that nothing waits on it.
class BoxWatch {
 public:
  BoxWatch() {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr || !box->isVisible()) continue;
        texts.push_back(box->text());
        box->done(QMessageBox::Ok);
      }
    });
    poll_.start();
  }
  QStringList texts;

 private:
  QTimer poll_;
};

QFileDialog* ShownFileDialog() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

// Types `name` into the dialog's file name field and presses Enter.
void TypeName(QFileDialog* dialog, const QString& name) {
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QTest::keyClicks(field, name);
  QTest::keyClick(field, Qt::Key_Return);
  // Where the completer's list took the first Enter, it has closed.
  if (dialog->isVisible()) QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

class NoArgumentTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCOMPARE(ui::Application::ParamCount(), 0); }

  void chosenFileRunsTheSequence() {
    const std::string chosen = "/home/user/Downloads/my game ✓.apk";
    int asked = 0;
    bool timerOffWhenAsked = false;
    TMainForm* formSeen = nullptr;
    TMainForm form(ProgramTools(), g_noChoice, [&]() -> std::optional<std::string> {
      ++asked;
      timerOffWhenAsked = formSeen != nullptr && !formSeen->StrtTm.Enabled();
      return chosen;
    });
    formSeen = &form;
    SequenceRecord sequence;
    form.SetSequence(sequence.Recorder());
    const BoxWatch boxes;
    QVERIFY2(RunBounded(20000), "the event loop did not end");
    QCOMPARE(asked, 1);
    QVERIFY(timerOffWhenAsked);
    QCOMPARE(sequence.runs, 1);
    QCOMPARE(sequence.apkPath, chosen);
    QCOMPARE(boxes.texts, QStringList());
  }

  void cancelEndsTheProgramWithoutABox() {
    int asked = 0;
    TMainForm form(ProgramTools(), g_noChoice, [&]() -> std::optional<std::string> {
      ++asked;
      return std::nullopt;
    });
    SequenceRecord sequence;
    form.SetSequence(sequence.Recorder());
    const BoxWatch boxes;
    QVERIFY2(RunBounded(20000), "the event loop did not end");
    QCOMPARE(asked, 1);
    QCOMPARE(sequence.runs, 0);
    QVERIFY(ui::Application::Terminated());
    QCOMPARE(boxes.texts, QStringList());
  }

  // The form layer's dialog as the program asks it, driven as a user would: it opens in the
  // downloads folder, or in the home folder while there is none, each time, whatever folder the
  // last file was chosen in.
  void openDialogOpensInDownloadsOrHome() {
    // A scratch home: the dialog's folder comes from it, and Qt's dialog writes its own state
    // below the configuration folder.
    const QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    const QString downloads = home.path() + QStringLiteral("/Downloads");
    const QString other = home.path() + QStringLiteral("/other ✓");
    QVERIFY(QDir().mkpath(other));
    const QString elsewhere = other + QStringLiteral("/other.apk");
    const QString apk = downloads + QStringLiteral("/my game.apk");

    QString opened;
    auto cancelled = WhenShown(ShownFileDialog, [&](QWidget* window) {
      opened = qobject_cast<QFileDialog*>(window)->directory().absolutePath();
      QTest::keyClick(window, Qt::Key_Escape);
    });
    QVERIFY(!TMainForm::AskApkInOpenDialog().has_value());
    QVERIFY(*cancelled);
    QCOMPARE(opened, home.path());

    QVERIFY(QDir().mkpath(downloads));
    for (const QString& path : {elsewhere, apk}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto chosenElsewhere = WhenShown(ShownFileDialog, [&](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      opened = dialog->directory().absolutePath();
      dialog->setDirectory(other);
      TypeName(dialog, QStringLiteral("other.apk"));
    });
    const std::optional<std::string> chosen = TMainForm::AskApkInOpenDialog();
    QVERIFY(*chosenElsewhere);
    QCOMPARE(opened, downloads);
    QVERIFY(chosen.has_value());
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(*chosen)), elsewhere);

    // The whole start: the timer, the dialog, the sequence.
    TMainForm form(ProgramTools(), g_noChoice);
    SequenceRecord sequence;
    form.SetSequence(sequence.Recorder());
    QString title;
    QStringList filters;
    QString selectedFilter;
    auto typed = WhenShown(ShownFileDialog, [&](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      selectedFilter = dialog->selectedNameFilter();
      opened = dialog->directory().absolutePath();
      TypeName(dialog, QStringLiteral("my game.apk"));
    });
    QVERIFY2(RunBounded(20000), "the event loop did not end");
    QVERIFY(*typed);
    QCOMPARE(title, QStringLiteral("Choose an APK to install"));
    QCOMPARE(filters, QStringList({QStringLiteral("Android packages (*.apk)"), QStringLiteral("All files (*)")}));
    QCOMPARE(selectedFilter, filters.value(0));
    QCOMPARE(opened, downloads);
    QCOMPARE(sequence.runs, 1);
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(sequence.apkPath)), apk);
  }
};

// The form layer's application object gets the program's name only: started without an argument.
int main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  int programOnlyCount = 1;
  char* programOnly[] = {argv[0], nullptr};
  velmora::ui::Application application(programOnlyCount, programOnly);
  NoArgumentTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "NoArgumentTest.moc"
