#include "ProgramDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

#include "app/EmsU.h"
#include "app/MainU.h"
#include "app/Program.h"
#include "sdk/SdkTools.h"
#include "ui/Application.h"
#include "workflow/Sequence.h"

namespace velmora::test {

// The sequence's own lines: progress and errors, without the tools' answers between them.
std::vector<std::string> Milestones(const std::vector<std::string>& log) {
  std::vector<std::string> found;
  for (const std::string& line : log) {
    if (line.rfind("> ", 0) == 0 || line.rfind("  Error: ", 0) == 0) found.push_back(line);
  }
  return found;
}

std::vector<std::string> ThenStarted(std::vector<std::string> stages, const std::string& component,
                                     const std::string& serial) {
  stages.push_back("> Started " + component + " on " + serial + ". Closing in 3 s.");
  return stages;
}

Pick PickEntry(std::string entry) {
  return [entry = std::move(entry)](const std::vector<std::string>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == entry) return static_cast<int>(i);
    }
    return -1;
  };
}

// Runs the real main window and chooser on `apk` with the world's SDK, answering every error box
// with OK and the chooser with `pick`, until the program ends by itself or the sequence has
// stopped without arming the close timer.
ProgramRun DriveProgram(SimulatedWorld& world, const std::string& apk, Pick pick, int closeAfterMs, bool answerYes,
                        const workflow::EmulatorWait& emulatorWait, const std::function<bool()>& closeWhen) {
  return DriveProgram(world, std::vector<std::string>{apk}, std::move(pick), closeAfterMs, answerYes, emulatorWait,
                      closeWhen);
}

ProgramRun DriveProgram(SimulatedWorld& world, const std::vector<std::string>& apks, Pick pick, int closeAfterMs,
                        bool answerYes, const workflow::EmulatorWait& emulatorWait,
                        const std::function<bool()>& closeWhen) {
  world.ExportAdbEnvironment();
  const app::RunnerPump pump;
  // The APKs stand in for the program's arguments, or for the files chosen in the Open dialog
  // where the test program has no argument; the rest is the program's own.
  app::ProgramForms forms{sdk::SdkTools(world.SdkRoot()), [&apks] { return apks; }};
  app::TMainForm& mainForm = forms.mainForm;
  ProgramRun run;
  bool sequenceDone = false;
  mainForm.SetSequence(
      [&](const std::vector<std::string>&, const sdk::SdkTools& tools, process::Runner& runner, workflow::Host& host) {
        workflow::InstallAndLaunch(apks, tools, runner, host, emulatorWait);
        sequenceDone = true;
      });

  QTimer modals;
  modals.setInterval(20);
  QObject::connect(&modals, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QAbstractButton* agree = nullptr;
      QAbstractButton* cancel = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        (box->buttonRole(button) == QMessageBox::RejectRole ? cancel : agree) = button;
      }
      if (agree != nullptr && cancel != nullptr) {
        run.questions.push_back(box->text().toStdString() + " | " + box->informativeText().toStdString() + " <" +
                                agree->text().toStdString() + "|" + cancel->text().toStdString() + ">" +
                                (box->defaultButton() == cancel ? " [default No]" : " [default Yes]"));
        (answerYes ? agree : cancel)->click();
        return;
      }
      run.boxes.push_back(box->text().toStdString());
      run.explanations.push_back(box->informativeText().toStdString());
      box->button(QMessageBox::Ok)->click();
      return;
    }
    if (auto* combo = modal->findChild<QComboBox*>()) {
      for (int i = 0; i < combo->count(); ++i) run.offered.push_back(combo->itemText(i).toStdString());
      const int index = pick ? pick(run.offered) : 0;
      if (index < 0) {
        modal->close();
        return;
      }
      for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
      QTest::keyClick(combo, Qt::Key_Return);
    }
  });
  modals.start();

  // A stopped sequence leaves the window open for the user; the test closes it instead.
  QTimer watchdog;
  watchdog.setInterval(50);
  const auto started = std::chrono::steady_clock::now();
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (closeWhen && mainForm.Visible() && closeWhen()) mainForm.Close();
    const bool waitingForClose = mainForm.ClsTm.Enabled();
    if ((sequenceDone && !waitingForClose) || std::chrono::steady_clock::now() - started > std::chrono::seconds(90)) {
      ui::Application::Terminate();
    }
  });
  watchdog.start();

  QTimer closer;
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [&] { mainForm.Close(); });
  if (closeAfterMs >= 0) closer.start(closeAfterMs);

  ui::Application::Run();
  run.closedByItself = sequenceDone && !mainForm.Visible() && !mainForm.ClsTm.Enabled();
  run.sequenceEnded = sequenceDone;
  run.log = mainForm.OutMm.Lines();
  return run;
}

}  // namespace velmora::test
