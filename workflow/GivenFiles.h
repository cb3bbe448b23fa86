#pragma once
// The files given for one run, as the install needs them: APKs stay where they are; an archive of
// APKs (.apks, .xapk, a zip of APKs) is unpacked into a private temporary folder that lives as
// long as the run, and an XAPK's expansion files with it.

#include <optional>
#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "workflow/Host.h"
#include "workflow/Launch.h"

namespace velmora::workflow {

struct GivenFiles {
  std::vector<std::string> apkPaths;       // what aapt reads and adb installs
  std::vector<std::string> shownNames;     // each APK as the user knows it, for messages
  std::vector<DeviceFile> deviceFiles;     // copied to the device after the install
  std::vector<std::string> standalones;    // an .apks\' APKs for devices before Android 5.0
  std::string package;                     // the package that an archive's manifest names, if any
  std::optional<base::TempFolder> folder;  // where an archive was unpacked; removed with this
};

// Looks at each of `paths` (existing files): a file that is not a zip archive, an APK, or a zip
// that holds no APK is given on as it is, so aapt judges it as before. An archive of APKs must
// be the only file given; its APKs and expansion files are unpacked, the window answering between
// files, under the step "> Unpacking NAME...". None when the user has been told why not (an
// error line and a box) or the window was closed meanwhile.
std::optional<GivenFiles> OpenGivenFiles(const std::vector<std::string>& paths, Host& host);

}  // namespace velmora::workflow
