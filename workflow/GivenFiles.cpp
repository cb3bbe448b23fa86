#include "workflow/GivenFiles.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/Zip.h"
#include "workflow/ApkArchive.h"

namespace velmora::workflow {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The file's name without its folders, as the user sees it in a file manager.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithApk(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return end == ".apk";
}

// An archive that holds APKs or is an app bundle. An APK, a zip without APKs and a file that is no
// zip at all are left to aapt, which has always judged them.
bool HoldsApks(const base::ZipArchive& archive) {
  if (archive.Find("AndroidManifest.xml")) return false;
  if (archive.Find("BundleConfig.pb") || archive.Find("base/manifest/AndroidManifest.xml")) return true;
  for (const base::ZipEntry& entry : archive.Entries()) {
    if (!entry.directory && EndsWithApk(entry.name)) return true;
  }
  return false;
}

void Refuse(Host& host, const std::string& explanation) {
  host.AppendLog("  Error: APK file is not supported.");
  host.ShowError("APK file is not supported.", explanation);
}

void FailUnpacking(Host& host, const std::string& name, const std::string& why) {
  host.AppendLog("  Error: Unpacking failed.");
  host.ShowError("Failed to unpack " + Quoted(name) + ".", why);
}

// A failure's sentence as a box's paragraph: the file layer's begin in lower case and end without
// a full stop.
std::string Sentence(std::string why) {
  if (!why.empty() && why.front() >= 'a' && why.front() <= 'z') why.front() = static_cast<char>(why.front() - 32);
  if (!why.empty() && why.back() != '.') why += '.';
  return why;
}

std::string Counted(std::size_t count, const std::string& one, const std::string& several) {
  return std::to_string(count) + " " + (count == 1 ? one : several);
}

// Unpacks the archive's APKs and expansion files, one file at a time with the window answering
// between them.
std::optional<GivenFiles> Unpack(base::ZipArchive& archive, const ArchiveContents& contents, const std::string& name,
                                 Host& host) {
  std::vector<ArchivedFile> files = contents.apks;
  files.insert(files.end(), contents.standalones.begin(), contents.standalones.end());
  for (const Expansion& expansion : contents.expansions) files.push_back(expansion.file);
  std::uint64_t total = 0;
  for (const ArchivedFile& file : files) total += archive.Entries()[file.entry].size;
  if (total > kMaxUnpackedBytes) {
    FailUnpacking(host, name,
                  "Its files would unpack to " + std::to_string(total) + " bytes, more than the " +
                      std::to_string(kMaxUnpackedBytes) + " that Velmora unpacks from one archive.");
    return std::nullopt;
  }
  base::Result<base::TempFolder> folder = base::TempFolder::Create();
  if (!folder) {
    FailUnpacking(host, name, "No temporary folder could be made for its files. " + Sentence(folder.Why()));
    return std::nullopt;
  }

  GivenFiles given;
  host.BeginStep("> Unpacking " + name + "...");
  std::vector<std::string> paths;
  for (const ArchivedFile& file : files) {
    base::Result<std::vector<std::string>> unpacked = UnpackFiles(archive, {file}, folder.Value());
    if (!host.Wait(0) || host.Closed()) return std::nullopt;
    if (!unpacked) {
      host.EndStep();
      FailUnpacking(host, name, Sentence(unpacked.Why()));
      return std::nullopt;
    }
    paths.push_back(unpacked.Value().front());
  }
  host.EndStep();
  host.AppendLog("  " + Counted(contents.apks.size(), "APK file", "APK files") +
                 (contents.standalones.empty()
                      ? std::string()
                      : ", " + Counted(contents.standalones.size(), "standalone APK", "standalone APKs")) +
                 (contents.expansions.empty()
                      ? std::string()
                      : ", " + Counted(contents.expansions.size(), "expansion file", "expansion files")));
  for (std::size_t i = 0; i < contents.apks.size(); ++i) {
    given.apkPaths.push_back(paths[i]);
    given.shownNames.push_back(contents.apks[i].name);
  }
  std::size_t next = contents.apks.size();
  for (std::size_t i = 0; i < contents.standalones.size(); ++i) given.standalones.push_back(paths[next++]);
  for (const Expansion& expansion : contents.expansions) {
    given.deviceFiles.push_back({paths[next++], expansion.devicePath});
  }
  given.package = contents.package;
  given.folder = std::move(folder.Value());
  return given;
}

}  // namespace

std::optional<GivenFiles> OpenGivenFiles(const std::vector<std::string>& paths, Host& host) {
  std::optional<std::size_t> archiveAt;
  std::optional<base::ZipArchive> archive;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    base::Result<base::ZipArchive> opened = base::ZipArchive::Open(paths[i]);
    if (!opened || !HoldsApks(opened.Value())) continue;
    archiveAt = i;
    archive = std::move(opened.Value());
    break;
  }
  if (!archiveAt) return GivenFiles{paths, paths, {}, {}, {}, std::nullopt};

  const std::string name = FileNameOf(paths[*archiveAt]);
  if (paths.size() > 1) {
    Refuse(host, Quoted(name) +
                     " is an archive of APKs, which must be opened alone; or give the APK files of one app "
                     "together.");
    return std::nullopt;
  }
  base::Result<ArchiveContents> contents = LookIntoArchive(*archive);
  if (!contents) {
    Refuse(host, Sentence(contents.Why()));
    return std::nullopt;
  }
  if (contents->kind == ArchiveKind::Aab) {
    Refuse(host, Quoted(name) +
                     " is an app bundle, from which an app store makes the APKs for each device; no device "
                     "installs it as it is. Make a set of APKs from it with bundletool (bundletool build-apks "
                     "--bundle=" +
                     name + " --output=app.apks) and open that.");
    return std::nullopt;
  }
  if (contents->kind == ArchiveKind::Apk) return GivenFiles{paths, paths, {}, {}, {}, std::nullopt};
  // bundletool's universal mode: one whole APK for every device, installed as an APK is.
  if (contents->apks.empty() && contents->standalones.size() == 1) std::swap(contents->apks, contents->standalones);
  if (contents->apks.empty()) {
    Refuse(host,
           "It holds only whole APKs for devices older than Android 5.0 (its standalones/ folder), and no base "
           "APK (in splits/) from which to read the app.");
    return std::nullopt;
  }
  return Unpack(*archive, contents.Value(), name, host);
}

}  // namespace velmora::workflow
