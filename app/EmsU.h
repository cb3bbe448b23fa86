#pragma once
// The device chooser: a small modal dialog in which the user picks one of several attached
// devices. Created hidden at start-up, shown only when more than one device is attached.
//
// Legend: EmsCmb the list of devices (combo box), OkBtn the OK button.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/Form.h"
#include "workflow/DeviceChooser.h"

namespace velmora::app {

class TEmsForm : public ui::Form, public workflow::DeviceChooser {
 public:
  TEmsForm();

  // Adds `lines` to the list (lines of earlier calls stay, above them), selects the list's first
  // one and shows the dialog modally. OK gives the index in `lines` of the selected line; the close
  // box, a main window closed already, or a line of an earlier call selected (it is none of
  // `lines`) is a refusal.
  std::optional<std::size_t> ChooseDevice(const std::vector<std::string>& lines) override;

  ui::ComboBox EmsCmb{*this};
  ui::Button OkBtn{*this};
};

}  // namespace velmora::app
