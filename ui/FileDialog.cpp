#include "ui/FileDialog.h"

#include <utility>

namespace velmora::ui {

// One file is the several-file dialog held to one: each back end has the one dialog.
std::optional<std::string> AskOpenFile(const OpenFileRequest& request) {
  OpenFileRequest one = request;
  one.several = false;
  std::vector<std::string> chosen = AskOpenFiles(one);
  if (chosen.empty()) return std::nullopt;
  return std::move(chosen.front());
}

}  // namespace velmora::ui
