// What only the Qt build of the program's two forms has, beside the form layer's contract
// (tests/contracts/FormLayerContract.cpp), offscreen: the frames Qt is asked for, the log's
// scroll bar, the links' colour and cursor, and the addresses the links open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <string>

#include "app/Program.h"
#include "sdk/SdkTools.h"
#include "ui/qt/Native.h"

namespace velmora::app {
namespace {

namespace ui = velmora::ui;

// The program's two forms as start-up makes them, the start timer off.
struct Forms {
  ProgramForms program{sdk::SdkTools::FromExecutable(QCoreApplication::applicationFilePath().toStdString())};
  TMainForm& main = program.mainForm;
  TEmsForm& ems = program.emsForm;
  Forms() { main.StrtTm.SetEnabled(false); }
};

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

class UrlRecorder : public QObject {
  Q_OBJECT

 public slots:
  void open(const QUrl& url) { urls.append(url); }

 public:
  QList<QUrl> urls;
};

TEST(QtAppForms, LinksOpenTheAuthorsAddressAndTheSite) {
  const struct {
    const char* label;
    QUrl address;
  } links[] = {{"MeLbl", QUrl(QStringLiteral("mailto:tavrin@velmora.dev"))},
               {"SitLbl", QUrl(QStringLiteral("https://velmora.dev/"))}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.label);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    Forms forms;
    forms.main.Show();
    auto* widget = ui::WindowOf(forms.main)->findChild<QLabel*>(QString::fromLatin1(link.label));
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(recorder.urls, QList<QUrl>{link.address});
  }
}

}  // namespace
}  // namespace velmora::app

#include "qt_app_forms_test.moc"
