// What only the Qt build of the program's two forms has, beside their contract
// (tests/app/ProgramFormsContract.cpp), offscreen: the frames Qt is asked for, the log's
// scroll bar, the links' colour and cursor, the addresses the links open, and the Open dialog the
// program asks for its APK in when it has no argument.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/Program.h"
#include "sdk/SdkTools.h"
#include "tests/support/Files.h"
#include "tests/support/Forms.h"
#include "tests/support/RowName.h"
#include "tests/ui/qt/QtUrlRecorder.h"
#include "ui/Application.h"
#include "ui/qt/Native.h"

namespace velmora::app {
namespace {

namespace ui = velmora::ui;

using test::Forms;
using test::RunBounded;

// A frame with the close box only: neither minimise nor maximise.
void ExpectCloseBoxOnly(const QWidget* window) {
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST(QtAppForms, MainWindowIsAPlainWindowWithALogAndBlueLinks) {
  Forms forms;
  forms.main.Show();
  QWidget* window = ui::WindowOf(forms.main);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->windowType(), Qt::Window);
  ExpectCloseBoxOnly(window);

  auto* log = qobject_cast<QPlainTextEdit*>(ui::WidgetOf(forms.main.OutMm));
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isReadOnly());
  EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  auto* me = qobject_cast<QLabel*>(ui::WidgetOf(forms.main.MeLbl));
  auto* site = qobject_cast<QLabel*>(ui::WidgetOf(forms.main.SitLbl));
  ASSERT_TRUE(me != nullptr && site != nullptr);
  EXPECT_TRUE(me->alignment().testFlag(Qt::AlignLeft));
  EXPECT_TRUE(site->alignment().testFlag(Qt::AlignRight));
  for (QLabel* label : {me, site}) {
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
  }
}

TEST(QtAppForms, ChooserIsADialogWithAListToPickFromAndADefaultOk) {
  Forms forms;
  QWidget* window = ui::WindowOf(forms.ems);
  EXPECT_EQ(window->windowType(), Qt::Dialog);
  ExpectCloseBoxOnly(window);
  auto* combo = qobject_cast<QComboBox*>(ui::WidgetOf(forms.ems.EmsCmb));
  auto* ok = qobject_cast<QPushButton*>(ui::WidgetOf(forms.ems.OkBtn));
  ASSERT_TRUE(combo != nullptr && ok != nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_TRUE(ok->isDefault());
}

struct LinkRow {
  const char* name;
  const char* label;  // the label's object name
  const char* address;
};

void PrintTo(const LinkRow& row, std::ostream* out) { *out << row.name; }

class QtAppLinks : public ::testing::TestWithParam<LinkRow> {};

TEST_P(QtAppLinks, OpenTheirAddress) {
  test::QtUrlRecorder recorder({QStringLiteral("mailto"), QStringLiteral("https")});
  Forms forms;
  forms.main.Show();
  auto* widget = ui::WindowOf(forms.main)->findChild<QLabel*>(QString::fromLatin1(GetParam().label));
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton);
  EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(QString::fromLatin1(GetParam().address))});
}

INSTANTIATE_TEST_SUITE_P(Rows, QtAppLinks,
                         ::testing::Values(LinkRow{"the author's address", "MeLbl", "mailto:tavrin@velmora.dev"},
                                           LinkRow{"the site", "SitLbl", "https://velmora.dev/"}),
                         test::RowName<LinkRow>);

// Runs `act` on the Open dialog once it is up; the flag tells whether it did (within 10 s).
std::shared_ptr<bool> WhenFileDialogShown(std::function<void(QFileDialog*)> act) {
  auto acted = std::make_shared<bool>(false);
  auto* poll = new QTimer(QCoreApplication::instance());
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, clock, act, acted] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if ((dialog == nullptr || !dialog->isVisible()) && clock->elapsed() < 10000) return;
    poll->stop();
    poll->deleteLater();
    if (dialog != nullptr) {
      *acted = true;
      act(dialog);
    }
  });
  poll->start();
  return acted;
}

// Types `name` into the dialog's file name field and presses Enter.
void TypeName(QFileDialog* dialog, const QString& name) {
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QTest::keyClicks(field, name);
  QTest::keyClick(field, Qt::Key_Return);
  // Where the completer's list took the first Enter, it has closed.
  if (dialog->isVisible()) QTest::keyClick(field, Qt::Key_Return);
}

// The form layer's dialog as the program asks it, driven as a user would: it opens in the
// downloads folder, or in the home folder while there is none, each time, whatever folder the last
// file was chosen in; then the whole start without an argument: the timer, the dialog, the
// sequence.
TEST(QtAppForms, WithoutAnArgumentTheOpenDialogOpensInDownloadsOrHome) {
  ASSERT_EQ(ui::Application::ParamCount(), 0) << "the case needs a test program started without an argument";
  // A scratch home: the dialog's folder comes from it, and Qt's dialog writes its own state below
  // the configuration folder.
  const test::ScratchFolder scratch("home");
  const QString home = QString::fromStdString(scratch.Text());
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
  const QString downloads = home + QStringLiteral("/Downloads");
  const QString other = home + QStringLiteral("/other \u2713");
  ASSERT_TRUE(QDir().mkpath(other));
  const QString elsewhere = other + QStringLiteral("/other.apk");
  const QString apk = downloads + QStringLiteral("/my game.apk");

  QString opened;
  QSize size;
  QSize room;
  auto cancelled = WhenFileDialogShown([&](QFileDialog* dialog) {
    opened = dialog->directory().absolutePath();
    size = dialog->frameGeometry().size();
    room = dialog->screen()->availableGeometry().size();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_TRUE(TMainForm::AskApkInOpenDialog().empty());
  EXPECT_TRUE(*cancelled);
  EXPECT_EQ(opened, home);
  // Tall enough for its side bar, never larger than the screen: the offscreen one has room for
  // the dialog's height, not for its whole width (xvfb-open-dialog.sh checks both).
  EXPECT_GE(size.height(), 520);
  EXPECT_LE(size.width(), room.width());
  EXPECT_LE(size.height(), room.height());

  ASSERT_TRUE(QDir().mkpath(downloads));
  for (const QString& path : {elsewhere, apk}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  auto chosenElsewhere = WhenFileDialogShown([&](QFileDialog* dialog) {
    opened = dialog->directory().absolutePath();
    dialog->setDirectory(other);
    TypeName(dialog, QStringLiteral("other.apk"));
  });
  const std::vector<std::string> chosen = TMainForm::AskApkInOpenDialog();
  EXPECT_TRUE(*chosenElsewhere);
  EXPECT_EQ(opened, downloads);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(chosen.front())), elsewhere);

  // The APKs of one app, picked together: each reaches the program, in the order typed.
  const QString split = other + QStringLiteral("/config.en.apk");
  {
    QFile file(split);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  auto chosenTwo = WhenFileDialogShown([&](QFileDialog* dialog) {
    dialog->setDirectory(other);
    // Set, not typed: the completer's list, filled from a thread, would take the Enter at a time
    // of its own choosing.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    field->setText(QStringLiteral("\"other.apk\" \"config.en.apk\""));
    QTest::keyClick(field, Qt::Key_Return);
    if (dialog->isVisible()) dialog->reject();  // a failure, not a wait without end
  });
  const std::vector<std::string> two = TMainForm::AskApkInOpenDialog();
  EXPECT_TRUE(*chosenTwo);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(two[0])), elsewhere);
  EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(two[1])), split);

  ProgramForms program{sdk::SdkTools::FromExecutable(QCoreApplication::applicationFilePath().toStdString())};
  int runs = 0;
  std::string apkSeen;
  program.mainForm.SetSequence(
      [&](const std::vector<std::string>& paths, const sdk::SdkTools&, process::Runner&, workflow::Host& host) {
        ++runs;
        apkSeen = paths.front();
        host.EndApplication();
      });
  QString title;
  QStringList filters;
  QString selectedFilter;
  auto typed = WhenFileDialogShown([&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    selectedFilter = dialog->selectedNameFilter();
    opened = dialog->directory().absolutePath();
    TypeName(dialog, QStringLiteral("my game.apk"));
  });
  EXPECT_TRUE(RunBounded(20000)) << "the event loop did not end";
  EXPECT_TRUE(*typed);
  EXPECT_EQ(title, QStringLiteral("Choose an APK to install"));
  EXPECT_EQ(filters, QStringList({QStringLiteral("Android packages (*.apk *.apks *.xapk *.apkm)"),
                                  QStringLiteral("All files (*)")}));
  EXPECT_EQ(selectedFilter, filters.value(0));
  EXPECT_EQ(opened, downloads);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(apkSeen)), apk);
}

}  // namespace
}  // namespace velmora::app
