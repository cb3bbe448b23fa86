#pragma once
// The Open dialog: the user picks one existing file, or several.

#include <optional>
#include <string>
#include <vector>

namespace velmora::ui {

// One entry of the dialog's file-type list, shown as "name (patterns)". No patterns: every file.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.apk"
};

struct OpenFileRequest {
  std::string title;
  std::vector<FileFilter> filters;  // the first is chosen when the dialog opens
  std::string folder;               // where it opens; empty: the platform's choice
  bool several = false;             // whether the user may pick several files of one folder
};

// Shows the platform's Open dialog (the desktop's own where the platform offers one), modal over
// every window of the program, for one file that exists. Returns its full path as UTF-8, or
// nothing when the user cancelled, the dialog could not be shown or the application has ended
// (then at once). The dialog opens where the request says each time: nothing of an earlier call
// is remembered here.
std::optional<std::string> AskOpenFile(const OpenFileRequest& request);

// The same for the request as it stands, `several` included: the full paths of the files chosen,
// in the dialog's order, or none as above.
std::vector<std::string> AskOpenFiles(const OpenFileRequest& request);

// The user's downloads folder where it exists, else the home folder; empty when neither is known.
std::string DownloadsOrHomeFolder();

}  // namespace velmora::ui
