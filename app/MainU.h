#pragma once
// The main window: the progress log, the two link labels and the two timers. It provides the
// host operations through which the install-and-launch sequence talks to the user, and hands the
// device choice on to the chooser dialog.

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
#include "workflow/Host.h"

namespace velmora::app {

class TMainForm : public ui::Form, public workflow::Host {
 public:
  // What the start timer runs; the install-and-launch sequence unless a test puts another.
  using Sequence =
      std::function<void(const std::string& apkPath, const sdk::SdkTools& tools, process::Runner& runner,
                         workflow::Host& host)>;

  // Runs FormCreate, as the form's creation does.
  TMainForm();

  void SetSequence(Sequence sequence) { sequence_ = std::move(sequence); }
  void SetDeviceChooser(workflow::DeviceChooser* chooser) { chooser_ = chooser; }
  const sdk::SdkTools& Tools() const { return *tools_; }

  void AppendLog(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void EndApplication() override;
  void ArmClose() override;
  // Asks the chooser dialog; without one there is no choice.
  bool ChooseDevice(const std::vector<std::string>& entries, std::string& chosen) override;

  ui::Memo OutMm{*this};
  ui::Label MeLbl{*this};
  ui::Label SitLbl{*this};
  ui::Timer ClsTm;
  ui::Timer StrtTm;

 private:
  void FormCreate();
  void PlaceInCorner();
  void StrtTmTimer();
  void ClsTmTimer();
  void MeLblClick();
  void SitLblClick();

  Sequence sequence_;
  workflow::DeviceChooser* chooser_ = nullptr;
  std::optional<sdk::SdkTools> tools_;
};

}  // namespace velmora::app
