// Property: whatever bytes are taken for an archive of APKs, looking into it fails with a sentence,
// or finds files that are entries of that archive each under a file name of its own that stays in
// the folder it is unpacked into, and expansion files that go only into the package's OBB folder.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Zip.h"
#include "workflow/ApkArchive.h"

namespace {

using velmora::workflow::ArchivedFile;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Lowered(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

bool OneLevel(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

void CheckFile(const velmora::base::ZipArchive& archive, const ArchivedFile& file, std::set<std::string>& names) {
  Check(file.entry < archive.Entries().size() && archive.Entries()[file.entry].name == file.name);
  Check(!file.name.starts_with('/') && file.name != ".." && !file.name.starts_with("../") &&
        !file.name.ends_with("/..") && file.name.find("/../") == std::string::npos);
  Check(OneLevel(file.fileName));
  Check(names.insert(Lowered(file.fileName)).second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  base::Result<base::ZipArchive> archive =
      base::ZipArchive::OpenInMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!archive) return 0;
  const base::Result<workflow::ArchiveContents> contents = workflow::LookIntoArchive(archive.Value());
  if (!contents) {
    Check(!contents.Why().empty() && contents.Why().find('\n') == std::string::npos);
    return 0;
  }
  const workflow::ArchiveKind kind = contents->kind;
  if (kind == workflow::ArchiveKind::Apk || kind == workflow::ArchiveKind::Aab) {
    Check(contents->apks.empty() && contents->standalones.empty() && contents->expansions.empty());
    return 0;
  }
  Check(!contents->apks.empty() || !contents->standalones.empty());
  std::set<std::string> names;
  for (const ArchivedFile& file : contents->apks) CheckFile(archive.Value(), file, names);
  for (const ArchivedFile& file : contents->standalones) CheckFile(archive.Value(), file, names);
  const std::string obbFolder = "/sdcard/Android/obb/" + contents->package + "/";
  for (const workflow::Expansion& expansion : contents->expansions) {
    CheckFile(archive.Value(), expansion.file, names);
    Check(!contents->package.empty() && contents->package.find('/') == std::string::npos);
    Check(expansion.devicePath.starts_with(obbFolder));
    Check(OneLevel(expansion.devicePath.substr(obbFolder.size())));
  }
  return 0;
}
