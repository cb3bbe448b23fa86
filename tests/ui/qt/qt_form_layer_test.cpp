// What only the Qt back end of the form layer has, beside the contract
// (tests/ui/FormLayerContract.cpp) that every back end passes: the widgets behind the log
// and the boxes, outside text shown as plain text, sizes at the logical resolution, Escape in the
// question box, and addresses handed to the desktop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"
#include "tests/ui/FormLayerDriver.h"
#include "tests/ui/qt/QtUrlRecorder.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Desktop.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/MessageBox.h"
#include "ui/qt/Native.h"

namespace velmora::ui {
namespace {

using Lines = std::vector<std::string>;

// Runs `act` on the modal box once it is up (bounded, as the contract's driver is).
void WhenModalBox(std::function<void(QMessageBox*)> act) {
  auto* poll = new QTimer(QCoreApplication::instance());
  auto tries = std::make_shared<int>(0);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if ((box == nullptr || !box->isVisible()) && ++*tries < 1000) return;
    poll->stop();
    poll->deleteLater();
    if (box != nullptr) act(box);
  });
  poll->start();
}

// Each line of the log is one block of the text widget.
struct BlocksRow {
  const char* name;
  Lines appended;
  int blocks;
};

void PrintTo(const BlocksRow& row, std::ostream* out) { *out << row.name; }

class QtLogLines : public ::testing::TestWithParam<BlocksRow> {};

TEST_P(QtLogLines, EachIsOneBlock) {
  Form form;
  Memo memo(form);
  for (const std::string& text : GetParam().appended) memo.AppendLine(text);
  auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(memo));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->document()->blockCount(), GetParam().blocks);
  EXPECT_EQ(memo.Lines().size(), static_cast<std::size_t>(GetParam().blocks));
}

INSTANTIATE_TEST_SUITE_P(Rows, QtLogLines,
                         ::testing::ValuesIn(std::vector<BlocksRow>{
                             {"one line", {"> Installing APK file..."}, 1},
                             {"CRLF, CR and LF", {"a\nb\r\nc\rd"}, 4},
                             {"an empty line first", {"", "a"}, 2},
                             {"a final break", {"List of devices attached\r\n", "next"}, 3},
                         }),
                         test::RowName<BlocksRow>);

// Run also at 144 dpi with Qt's own scaling off, where a design pixel is one and a half screen
// pixels.
TEST(QtFormLayer, DesignSizesFollowTheLogicalDpi) {
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
    EXPECT_EQ(dpi, qEnvironmentVariable("QT_FONT_DPI").toDouble());
  }
  Form form;
  form.SetClientSize(200, 100);
  form.SetFont("Tahoma", 11);
  Button button(form);
  button.SetBounds(8, 8, 75, 21);
  const auto scaled = [dpi](int pixels) { return qRound(pixels * dpi / 96.0); };
  EXPECT_EQ(WindowOf(form)->size(), QSize(scaled(200), scaled(100)));
  EXPECT_EQ(WidgetOf(button)->geometry(), QRect(scaled(8), scaled(8), scaled(75), scaled(21)));
  EXPECT_EQ(WindowOf(form)->font().pixelSize(), scaled(11));
}

// What the box's label and a form's label show is the text itself, not markup read from it.
struct OutsideTextRow {
  const char* name;
  const char* text;
};

void PrintTo(const OutsideTextRow& row, std::ostream* out) { *out << row.name; }

class QtOutsideText : public ::testing::TestWithParam<OutsideTextRow> {};

TEST_P(QtOutsideText, IsShownAsItIs) {
  const QString text = QString::fromUtf8(GetParam().text);
  bool found = false;
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  WhenModalBox([&](QMessageBox* box) {
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      found = true;
      shown = label->text();
      format = label->textFormat();
    }
    box->close();
  });
  ShowErrorBox(text.toStdString());
  EXPECT_TRUE(found) << "no message label in the box";
  EXPECT_EQ(shown, text);
  EXPECT_EQ(format, Qt::PlainText);

  Form form;
  Label label(form);
  label.SetCaption(text.toStdString());
  auto* widget = qobject_cast<QLabel*>(WidgetOf(label));
  EXPECT_EQ(widget->text(), text);
  EXPECT_EQ(widget->textFormat(), Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(Rows, QtOutsideText,
                         ::testing::Values(OutsideTextRow{"markup", "\"/tmp/<b>x</b>.apk\" not found."},
                                           OutsideTextRow{"an entity", "\"/tmp/a&lt;b.apk\" not found."}),
                         test::RowName<OutsideTextRow>);

// The explanation is a second, plain paragraph; Escape answers Cancel.
TEST(QtFormLayer, QuestionBoxExplanationIsPlainAndEscapeIsCancel) {
  Qt::TextFormat format = Qt::AutoText;
  QString informative;
  WhenModalBox([&](QMessageBox* box) {
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      format = label->textFormat();
    }
    informative = box->informativeText();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_FALSE(AskYesNoBox("Failed to install APK.", "Uninstall <b>it</b>?", "Install Anyway", true));
  EXPECT_EQ(informative, QStringLiteral("Uninstall <b>it</b>?"));
  EXPECT_EQ(format, Qt::PlainText);
}

// The boxes are wide enough to read whatever their first paragraph, and a long explanation wraps
// in lines of at least 50 average characters, not in a narrow column; no box is wider than the
// screen.
struct BoxWidthRow {
  const char* name;
  bool question;
  std::string explanation;
};

void PrintTo(const BoxWidthRow& row, std::ostream* out) { *out << row.name; }

class QtBoxWidth : public ::testing::TestWithParam<BoxWidthRow> {};

TEST_P(QtBoxWidth, AtLeastFiftyCharactersWide) {
  const BoxWidthRow& row = GetParam();
  int boxWidth = 0;
  int textWidth = 0;
  int character = 0;
  int lines = 0;
  int screenWidth = 0;
  WhenModalBox([&](QMessageBox* box) {
    const char* name = row.explanation.empty() ? "qt_msgbox_label" : "qt_msgbox_informativelabel";
    if (auto* label = box->findChild<QLabel*>(QString::fromLatin1(name))) {
      character = label->fontMetrics().averageCharWidth();
      textWidth = label->width();
      lines = label->height() / label->fontMetrics().lineSpacing();
    }
    boxWidth = box->frameGeometry().width();
    screenWidth = box->screen()->availableGeometry().width();
    box->close();
  });
  if (row.question) {
    AskYesNoBox("Failed to install APK.", row.explanation, "Install Anyway", true);
  } else {
    ShowErrorBox("Failed to install APK.", row.explanation);
  }
  ASSERT_GT(character, 0) << "no text label in the box";
  EXPECT_GE(boxWidth, 50 * character);
  EXPECT_GE(textWidth, 50 * character);
  EXPECT_LE(boxWidth, screenWidth);
  // At most one line more than the text needs at 50 characters a line.
  const int length = static_cast<int>(row.explanation.size());
  EXPECT_LE(lines, length / 50 + 2);
}

const std::string kLongExplanation =
    "The app on the device is signed with a different key than this APK. Uninstall the app from the "
    "device and install this APK? The app's data on the device will be lost.";

INSTANTIATE_TEST_SUITE_P(Rows, QtBoxWidth,
                         ::testing::Values(BoxWidthRow{"error box, one paragraph", false, ""},
                                           BoxWidthRow{"error box, long explanation", false, kLongExplanation},
                                           BoxWidthRow{"question box, short explanation", true, "Install it anyway?"},
                                           BoxWidthRow{"question box, long explanation", true, kLongExplanation}),
                         test::RowName<BoxWidthRow>);

TEST(QtFormLayer, OpenAddressHandsItToTheDesktop) {
  test::QtUrlRecorder recorder({QStringLiteral("mailto")});
  EXPECT_TRUE(OpenAddress("mailto:someone@example.org"));
  EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:someone@example.org"))});
}

}  // namespace
}  // namespace velmora::ui
