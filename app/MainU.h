#pragma once
// The main window: the progress log, the two link labels and the two timers. It provides the
// host operations through which the install-and-launch sequence talks to the user, and hands the
// device choice on to the chooser dialog.
//
// Legend: OutMm the log (memo), MeLbl the author link and SitLbl the website link (labels),
// StrtTm the start timer, ClsTm the close timer and StepTm the timer that counts a long step's
// seconds.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "process/Runner.h"
#include "sdk/SdkTools.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Timer.h"
#include "workflow/DeviceChooser.h"
#include "workflow/Host.h"

namespace velmora::app {

class TMainForm : public ui::Form, public workflow::Host {
 public:
  // What the start timer runs; the install-and-launch sequence unless a test puts another. It is
  // given the program's arguments, or the file chosen in the Open dialog: one path at least.
  using Sequence = std::function<void(const std::vector<std::string>& apkPaths, const sdk::SdkTools& tools,
                                      process::Runner& runner, workflow::Host& host)>;

  // Asks the user for the APK, or the APKs of one app, when the program was started without an
  // argument; none when the user gave none.
  using AskApkPaths = std::function<std::vector<std::string>()>;

  // Runs FormCreate, as the form's creation does. The tools are those of the SDK the program lies
  // in; the chooser is only asked once the start timer has fired, so it may be created after this
  // form (as it must be, the first form being the main window). `askApkPath` is asked at that
  // time too, and only when there is no argument.
  TMainForm(sdk::SdkTools tools, workflow::DeviceChooser& chooser, AskApkPaths askApkPaths = &AskApkInOpenDialog);

  // The form layer's Open dialog, titled and filtered for APKs, opening in the user's downloads
  // folder (or home).
  static std::vector<std::string> AskApkInOpenDialog();

  void SetSequence(Sequence sequence) { sequence_ = std::move(sequence); }
  const sdk::SdkTools& Tools() const { return tools_; }

  void AppendLog(const std::string& text) override;
  void ShowError(const std::string& text, const std::string& explanation) override;
  bool AskYesNo(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                bool yesIsDefault) override;
  void ReplaceLastLog(const std::string& text) override;
  void BeginStep(const std::string& line) override;
  void EndStep() override;
  void EndApplication() override;
  void ArmClose(const std::string& keptLine) override;
  bool HoldClose() override;
  // The application has ended: its window was closed.
  bool Closed() override;
  // Asks the chooser dialog.
  std::optional<std::size_t> ChooseDevice(const std::vector<std::string>& lines) override;
  // Handles the window's messages meanwhile.
  bool Wait(int ms) override;

  ui::Memo OutMm{*this};
  ui::Label MeLbl{*this};
  ui::Label SitLbl{*this};
  ui::Timer ClsTm;
  ui::Timer StrtTm;
  ui::Timer StepTm;

 private:
  void FormCreate();
  void PlaceInCorner();
  void StrtTmTimer();
  void ClsTmTimer();
  void StepTmTimer();
  void FormUserInput();
  void MeLblClick();
  void SitLblClick();

  Sequence sequence_;
  AskApkPaths askApkPaths_;
  workflow::DeviceChooser& chooser_;
  sdk::SdkTools tools_;
  // The running step's line and start, while StepTm counts; the line the log keeps when the user
  // stops the close.
  std::string stepLine_;
  std::chrono::steady_clock::time_point stepStarted_;
  bool stepCounted_ = false;
  std::string keptLine_;
};

}  // namespace velmora::app
