#include "app/MainU.h"

#include "app/About.h"
#include "ui/Application.h"
#include "ui/Desktop.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/Screen.h"
#include "workflow/Sequence.h"

namespace velmora::app {
namespace {

constexpr const char* kOpenDialogTitle = "Choose an APK to install";
// A step's line counts its seconds from this long on: a quick step keeps its line still.
constexpr std::chrono::milliseconds kCountAfter{2000};

}  // namespace

TMainForm::TMainForm(sdk::SdkTools tools, workflow::DeviceChooser& chooser, AskApkPaths askApkPaths)
    : sequence_([](const std::vector<std::string>& apkPaths, const sdk::SdkTools& sdkTools, process::Runner& runner,
                   workflow::Host& host) { workflow::InstallAndLaunch(apkPaths, sdkTools, runner, host); }),
      askApkPaths_(std::move(askApkPaths)),
      chooser_(chooser),
      tools_(std::move(tools)) {
  SetCaption(std::string(kProgramCaption));
  SetBorderStyle(ui::BorderStyle::Single);
  SetFont("Tahoma", 11);
  SetClientSize(401, 116);
  SetPadding(8);
  SetAutoSize(true);

  OutMm.SetName("OutMm");
  OutMm.SetBounds(8, 8, 385, 81);
  OutMm.SetReadOnly(true);
  OutMm.SetVerticalScrollBar(true);

  MeLbl.SetName("MeLbl");
  MeLbl.SetBounds(8, 95, 107, 13);
  MeLbl.SetCursor(ui::Cursor::HandPoint);
  MeLbl.SetCaption(std::string(kAuthorCredit));
  MeLbl.SetOnClick([this] { MeLblClick(); });

  SitLbl.SetName("SitLbl");
  SitLbl.SetBounds(316, 95, 77, 13);
  SitLbl.SetCursor(ui::Cursor::HandPoint);
  SitLbl.SetAlignment(ui::Alignment::Right);
  SitLbl.SetCaption(std::string(kSiteHost));
  SitLbl.SetOnClick([this] { SitLblClick(); });

  ClsTm.SetInterval(3000);
  ClsTm.SetOnTimer([this] { ClsTmTimer(); });

  // Four looks a second keep the count within a quarter second of the clock.
  StepTm.SetInterval(250);
  StepTm.SetOnTimer([this] { StepTmTimer(); });

  StrtTm.SetInterval(500);
  StrtTm.SetOnTimer([this] { StrtTmTimer(); });
  StrtTm.SetEnabled(true);

  FormCreate();
}

void TMainForm::FormCreate() {
  MeLbl.SetFontColor(ui::kBlue);
  SitLbl.SetFontColor(ui::kBlue);
  PlaceInCorner();
  // Where the window manager frames the window only after it is shown, the outer size grows
  // then; placing again keeps the outer corner on the work area's corner.
  SetOnFrameChange([this] { PlaceInCorner(); });
  SetOnUserInput([this] { FormUserInput(); });
}

// The work area's origin counts: a panel at the left or the top moves the area's right and bottom
// edges with it.
void TMainForm::PlaceInCorner() {
  const ui::Rect area = ui::WorkArea();
  MoveTo(area.left + area.width - Width(), area.top + area.height - Height());
}

// Started with no argument (from a menu, or by opening the program's file) the user is asked for
// the APK; an empty argument is still one, and is reported as not found. Several arguments are
// the APKs of one app: a base and its splits.
void TMainForm::StrtTmTimer() {
  StrtTm.SetEnabled(false);
  std::vector<std::string> apkPaths;
  for (int i = 1; i <= ui::Application::ParamCount(); ++i) apkPaths.push_back(ui::Application::ParamStr(i));
  if (apkPaths.empty()) {
    apkPaths = askApkPaths_();
    if (apkPaths.empty()) {
      EndApplication();
      return;
    }
  }
  sequence_(apkPaths, tools_, process::SystemRunner(), *this);
}

std::vector<std::string> TMainForm::AskApkInOpenDialog() {
  return ui::AskOpenFiles({kOpenDialogTitle,
                           {{"Android packages", {"*.apk", "*.apks", "*.xapk", "*.apkm"}}, {"All files", {}}},
                           ui::DownloadsOrHomeFolder(),
                           true});
}

void TMainForm::ClsTmTimer() {
  ClsTm.SetEnabled(false);
  Close();
}

void TMainForm::StepTmTimer() {
  const auto elapsed = std::chrono::steady_clock::now() - stepStarted_;
  if (elapsed < kCountAfter) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  OutMm.ReplaceLastLine(stepLine_ + " " + std::to_string(seconds) + " s");
  stepCounted_ = true;
}

// A click or a key while the close is armed: the user wants to read; the window stays.
void TMainForm::FormUserInput() {
  if (!ClsTm.Enabled()) return;
  ClsTm.SetEnabled(false);
  OutMm.ReplaceLastLine(keptLine_);
}

void TMainForm::MeLblClick() { ui::OpenAddress("mailto:" + std::string(kAuthorAddress)); }

void TMainForm::SitLblClick() { ui::OpenAddress(std::string(kSiteAddress)); }

void TMainForm::AppendLog(const std::string& text) { OutMm.AppendLine(text); }

void TMainForm::ShowError(const std::string& text, const std::string& explanation) {
  ui::ShowErrorBox(text, explanation);
}

bool TMainForm::AskYesNo(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                         bool yesIsDefault) {
  return ui::AskYesNoBox(text, explanation, agreeButton, yesIsDefault);
}
void TMainForm::ReplaceLastLog(const std::string& text) { OutMm.ReplaceLastLine(text); }

void TMainForm::EndApplication() { ui::Application::Terminate(); }

void TMainForm::BeginStep(const std::string& line) {
  OutMm.AppendLine(line);
  stepLine_ = line;
  stepStarted_ = std::chrono::steady_clock::now();
  stepCounted_ = false;
  StepTm.SetEnabled(true);
}

void TMainForm::EndStep() {
  StepTm.SetEnabled(false);
  if (stepCounted_) OutMm.ReplaceLastLine(stepLine_);
  stepCounted_ = false;
}

void TMainForm::ArmClose(const std::string& keptLine) {
  keptLine_ = keptLine;
  ClsTm.SetEnabled(true);
}

bool TMainForm::HoldClose() {
  const bool armed = ClsTm.Enabled();
  ClsTm.SetEnabled(false);
  return armed;
}

bool TMainForm::Closed() { return ui::Application::Terminated(); }

bool TMainForm::Wait(int ms) {
  ui::Application::HandleMessagesFor(ms);
  return !ui::Application::Terminated();
}

std::optional<std::size_t> TMainForm::ChooseDevice(const std::vector<std::string>& lines) {
  return chooser_.ChooseDevice(lines);
}

}  // namespace velmora::app
