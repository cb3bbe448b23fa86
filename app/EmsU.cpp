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
  SetCloseOnEscape(true);

  EmsCmb.SetName("EmsCmb");
  EmsCmb.SetBounds(8, 8, 194, 21);

  OkBtn.SetName("OkBtn");
  OkBtn.SetBounds(208, 8, 75, 21);
  OkBtn.SetCaption("OK");
  OkBtn.SetDefault(true);
  OkBtn.SetModalResult(ui::mrOk);
}

std::optional<std::size_t> TEmsForm::ChooseDevice(const std::vector<std::string>& lines) {
  const int first = EmsCmb.ItemCount();
  for (const std::string& line : lines) EmsCmb.AddItem(line);
  EmsCmb.SetItemIndex(0);
  if (ShowModal() != ui::mrOk) return std::nullopt;
  const int index = EmsCmb.ItemIndex() - first;
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

}  // namespace velmora::app
