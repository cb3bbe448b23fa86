#pragma once
// The device chooser: a small modal dialog in which the user picks one of several attached
// devices. Created hidden at start-up, shown only when more than one device is attached.
//
// Legend: EmsCmb the list of devices (combo box), OkBtn the OK button.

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

  // Adds `entries` to the list (entries of earlier calls stay), selects the first one and shows
  // the dialog modally. OK gives the selected entry; the close box, or a main window closed
  // already, is a refusal.
  bool ChooseDevice(const std::vector<std::string>& entries, std::string& chosen) override;

  ui::ComboBox EmsCmb{*this};
  ui::Button OkBtn{*this};
};

}  // namespace velmora::app
