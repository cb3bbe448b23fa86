#include "app/EmsU.h"

namespace velmora::app {

TEmsForm::TEmsForm() {
  SetCaption("Choose Emulator");
  SetBorderStyle(ui::BorderStyle::Dialog);
  SetPosition(ui::FormPosition::MainFormCenter);
  SetFont("Tahoma", 11);
  SetClientSize(291, 37);
  SetPadding(8);
  SetAutoSize(true);

  EmsCmb.SetName("EmsCmb");
  EmsCmb.SetBounds(8, 8, 194, 21);

  OkBtn.SetName("OkBtn");
  OkBtn.SetBounds(208, 8, 75, 21);
  OkBtn.SetCaption("OK");
  OkBtn.SetDefault(true);
  OkBtn.SetModalResult(ui::mrOk);
}

bool TEmsForm::ChooseDevice(const std::vector<std::string>& entries, std::string& chosen) {
  chosen.clear();
  for (const std::string& entry : entries) EmsCmb.AddItem(entry);
  EmsCmb.SetItemIndex(0);
  if (ShowModal() != ui::mrOk || EmsCmb.ItemIndex() < 0) return false;
  chosen = EmsCmb.Text();
  return true;
}

}  // namespace velmora::app
