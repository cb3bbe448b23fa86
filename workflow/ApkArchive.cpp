#include "workflow/ApkArchive.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "base/Json.h"

namespace velmora::workflow {
namespace {

using base::Failure;
using base::JsonValue;
using base::Result;
using base::ZipArchive;
using base::ZipEntry;

constexpr std::string_view kZipStart = "PK\x03\x04";
constexpr std::size_t kShownNameBytes = 160;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A C1 control character (U+0080 to U+009F) in UTF-8 starts at `at`.
bool IsC1At(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// A name from the archive as a sentence shows it: in quotes, a control character as an escape, so
// that a hostile name cannot break the line it is shown on, and a long name cut.
std::string Shown(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t end = std::min(name.size(), kShownNameBytes);
  while (end < name.size() && end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  std::string out = "\"";
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (IsControl(c)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (IsC1At(name, i)) {
      const auto code = static_cast<unsigned char>(name[++i]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + (end < name.size() ? "...\"" : "\"");
}

bool HasControl(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsControl(static_cast<unsigned char>(name[i])) || IsC1At(name, i)) return true;
  }
  return false;
}

bool ClimbsOut(std::string_view name) {
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (name.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

// Why an entry's name could lead out of the folder it is unpacked into, on either platform; none
// when it cannot. A backslash and a colon are separators and drives on Windows.
std::optional<std::string> WhyUnsafe(std::string_view name) {
  if (name.empty()) return "The archive has an entry without a name.";
  const std::string entry = "The entry " + Shown(name);
  if (HasControl(name)) return entry + " has a control character in its name.";
  if (name.find('\\') != std::string_view::npos) return entry + " has a backslash in its name.";
  if (name.find(':') != std::string_view::npos) {
    return entry + " has a colon in its name, which Windows takes for a drive or a stream.";
  }
  if (name.front() == '/') return entry + " has an absolute path for its name.";
  if (ClimbsOut(name)) return entry + " has a name that climbs out of its folder (\"..\").";
  return std::nullopt;
}

// Every entry's name is safe, and none is given twice: which of two entries of one name a reader
// takes is up to the reader.
Result<void> CheckNames(const std::vector<ZipEntry>& entries) {
  std::set<std::string_view> names;
  for (const ZipEntry& entry : entries) {
    if (std::optional<std::string> why = WhyUnsafe(entry.name)) return Failure{*why};
    if (!names.insert(entry.name).second)
      return Failure{"The archive has two entries named " + Shown(entry.name) + "."};
  }
  return {};
}

bool IsApkName(std::string_view name) { return Lowered(name).ends_with(".apk"); }

std::string_view BaseName(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

ArchivedFile FileAt(const std::vector<ZipEntry>& entries, std::size_t index) {
  return {index, entries[index].name, {}};
}

// The .apk entries directly in `folder` ("" for the root, "splits/"), or in any folder below it.
enum class Depth { Directly, Anywhere };
std::vector<ArchivedFile> ApksIn(const std::vector<ZipEntry>& entries, std::string_view folder, Depth depth) {
  std::vector<ArchivedFile> apks;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = entries[i].name;
    if (!name.starts_with(folder) || entries[i].directory || !IsApkName(name)) continue;
    if (depth == Depth::Directly && name.find('/', folder.size()) != std::string_view::npos) continue;
    apks.push_back(FileAt(entries, i));
  }
  return apks;
}

// Letters, digits and "_" in segments separated by dots, each beginning with a letter; at least
// two segments, as Android asks of an app's package.
bool IsPackageName(std::string_view name) {
  std::size_t segments = 0;
  for (std::size_t start = 0; start <= name.size(); ++segments) {
    const std::size_t dot = std::min(name.find('.', start), name.size());
    const std::string_view segment = name.substr(start, dot - start);
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto rest = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; };
    if (segment.empty() || !letter(segment.front()) || !std::all_of(segment.begin(), segment.end(), rest)) {
      return false;
    }
    start = dot + 1;
  }
  return segments >= 2;
}

// ---- The XAPK's manifest.json ----

constexpr std::string_view kManifestJson = "manifest.json";

Failure ManifestFailure(const std::string& words) { return {"The archive's manifest.json " + words + "."}; }

Result<JsonValue> ReadManifestJson(ZipArchive& archive, std::size_t index) {
  if (archive.Entries()[index].size > kMaxManifestJsonBytes) {
    return ManifestFailure("is larger than " + std::to_string(kMaxManifestJsonBytes) + " bytes");
  }
  Result<std::string> text = archive.Read(index, kMaxManifestJsonBytes);
  if (!text) return Failure{text.Why()};
  Result<JsonValue> json = base::ReadJson(text.Value());
  if (!json) return ManifestFailure("is " + json.Why());
  if (json->kind != JsonValue::Kind::Object) return ManifestFailure("is not a JSON object");
  return json;
}

// The manifest's list `key`; null when it has none.
Result<const JsonValue*> ManifestList(const JsonValue& manifest, std::string_view key) {
  const JsonValue* list = manifest.Member(key);
  if (list != nullptr && list->kind != JsonValue::Kind::Array) {
    return ManifestFailure("has a \"" + std::string(key) + "\" that is not a list");
  }
  return list;
}

// The entry that an item of the manifest's list `key` names as its "file"; `what` it is in words.
Result<std::size_t> ListedEntry(const ZipArchive& archive, const JsonValue& item, std::string_view key,
                                std::string_view what) {
  const std::string* file = item.StringMember("file");
  if (file == nullptr) return ManifestFailure("has an item of \"" + std::string(key) + "\" without a \"file\"");
  const std::optional<std::size_t> index = archive.Find(*file);
  if (!index || archive.Entries()[*index].directory) {
    return ManifestFailure("lists the " + std::string(what) + " " + Shown(*file) +
                           ", which is not a file in the archive");
  }
  return *index;
}

Result<std::vector<ArchivedFile>> XapkApks(const ZipArchive& archive, const JsonValue& manifest) {
  const Result<const JsonValue*> list = ManifestList(manifest, "split_apks");
  if (!list) return Failure{list.Why()};
  // Older XAPKs list nothing: their APKs are at the root.
  if (list.Value() == nullptr) return ApksIn(archive.Entries(), "", Depth::Directly);
  std::vector<ArchivedFile> apks;
  std::set<std::size_t> listed;
  for (const JsonValue& item : list.Value()->items) {
    const Result<std::size_t> index = ListedEntry(archive, item, "split_apks", "APK");
    if (!index) return Failure{index.Why()};
    if (!listed.insert(index.Value()).second) {
      return ManifestFailure("lists the APK " + Shown(archive.Entries()[index.Value()].name) + " twice");
    }
    apks.push_back(FileAt(archive.Entries(), index.Value()));
  }
  return apks;
}

// Where on the device an expansion file of `package` at `path` (relative to the storage's root)
// goes: a file directly in the package's OBB folder, of a name that no tool on either end reads as
// anything but a name. None when `path` is anything else.
std::optional<std::string> ObbDevicePath(std::string_view path, const std::string& package) {
  const std::string folder = "Android/obb/" + package + "/";
  if (!path.starts_with(folder)) return std::nullopt;
  const std::string_view file = path.substr(folder.size());
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  };
  if (file.empty() || file == "." || file == ".." || !std::all_of(file.begin(), file.end(), plain)) return std::nullopt;
  return "/sdcard/" + std::string(path);
}

Result<std::vector<Expansion>> XapkExpansions(const ZipArchive& archive, const JsonValue& manifest,
                                              const std::string& package) {
  const Result<const JsonValue*> list = ManifestList(manifest, "expansions");
  if (!list) return Failure{list.Why()};
  std::vector<Expansion> expansions;
  if (list.Value() == nullptr) return expansions;
  std::set<std::string> devicePaths;
  for (const JsonValue& item : list.Value()->items) {
    const Result<std::size_t> index = ListedEntry(archive, item, "expansions", "expansion file");
    if (!index) return Failure{index.Why()};
    const std::string& name = archive.Entries()[index.Value()].name;
    const JsonValue* installPath = item.Member("install_path");
    if (installPath != nullptr && installPath->kind != JsonValue::Kind::String) {
      return ManifestFailure("gives the expansion file " + Shown(name) + " an \"install_path\" that is not a string");
    }
    const std::string& path = installPath != nullptr ? installPath->text : name;
    std::optional<std::string> devicePath = ObbDevicePath(path, package);
    if (!devicePath) {
      return ManifestFailure("puts the expansion file " + Shown(name) + " at " + Shown(path) +
                             ", which is not a file directly in Android/obb/" + package + "/");
    }
    if (!devicePaths.insert(*devicePath).second) {
      return ManifestFailure("puts two expansion files at " + Shown(path));
    }
    expansions.push_back({FileAt(archive.Entries(), index.Value()), std::move(*devicePath)});
  }
  return expansions;
}

Result<ArchiveContents> XapkContents(ZipArchive& archive, std::size_t manifestIndex) {
  const Result<JsonValue> manifest = ReadManifestJson(archive, manifestIndex);
  if (!manifest) return Failure{manifest.Why()};
  ArchiveContents contents;
  contents.kind = ArchiveKind::Xapk;
  const std::string* package = manifest->StringMember("package_name");
  if (package == nullptr) return ManifestFailure("names no package (\"package_name\")");
  if (!IsPackageName(*package)) {
    return ManifestFailure("names the package " + Shown(*package) + ", which is not a valid Android package name");
  }
  contents.package = *package;
  Result<std::vector<ArchivedFile>> apks = XapkApks(archive, manifest.Value());
  if (!apks) return Failure{apks.Why()};
  contents.apks = std::move(apks).Value();
  Result<std::vector<Expansion>> expansions = XapkExpansions(archive, manifest.Value(), contents.package);
  if (!expansions) return Failure{expansions.Why()};
  contents.expansions = std::move(expansions).Value();
  return contents;
}

// ---- Which kind, and what it holds ----

Result<ArchiveContents> ContentsByKind(ZipArchive& archive) {
  const std::vector<ZipEntry>& entries = archive.Entries();
  std::vector<ArchivedFile> anywhere = ApksIn(entries, "", Depth::Anywhere);
  const std::optional<std::size_t> manifest = archive.Find(kManifestJson);
  if (manifest && !anywhere.empty()) return XapkContents(archive, *manifest);
  ArchiveContents contents;
  if (archive.Find("toc.pb")) {
    contents.kind = ArchiveKind::Apks;
    contents.apks = ApksIn(entries, "splits/", Depth::Directly);
    contents.standalones = ApksIn(entries, "standalones/", Depth::Directly);
    if (const std::optional<std::size_t> universal = archive.Find("universal.apk")) {
      contents.standalones.push_back(FileAt(entries, *universal));
    }
    return contents;
  }
  if (anywhere.empty()) return Failure{"It is a zip archive, but neither an APK nor an archive of APKs."};
  contents.kind = ArchiveKind::ZipOfApks;
  contents.apks = std::move(anywhere);
  return contents;
}

Result<void> CheckApks(ZipArchive& archive, const std::vector<ArchivedFile>& apks) {
  for (const ArchivedFile& apk : apks) {
    const Result<std::string> start = archive.ReadStart(apk.entry, kZipStart.size());
    if (!start) return Failure{start.Why()};
    if (start.Value() != kZipStart) {
      return Failure{"The entry " + Shown(apk.name) + " is not an APK: it does not begin as a zip archive does."};
    }
  }
  return {};
}

bool IsWindowsDevice(std::string_view fileName) {
  // Windows takes these for devices whatever follows the first dot, and drops spaces before it.
  std::string stem = Lowered(fileName.substr(0, fileName.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const std::set<std::string, std::less<>> kDevices = {
      "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
      "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  return kDevices.contains(stem);
}

// The entry's base name as a file name on either platform: the characters that Windows refuses
// and that an entry's name may hold as "_"; a dot or space at its end, which Windows drops, and a
// device's name kept by an "_".
std::string PortableFileName(std::string_view baseName) {
  std::string out(baseName);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return std::string_view("<>\"|?*").find(c) != std::string_view::npos; },
      '_');
  if (out.empty() || out == "." || out.back() == '.' || out.back() == ' ') out += '_';
  if (IsWindowsDevice(out)) out = "_" + out;
  return out;
}

// Gives every file of the contents a file name of its own: its base name, or, where two are one,
// its entry's index before it.
void NameFiles(ArchiveContents& contents) {
  std::vector<ArchivedFile*> files;
  for (ArchivedFile& apk : contents.apks) files.push_back(&apk);
  for (ArchivedFile& apk : contents.standalones) files.push_back(&apk);
  for (Expansion& expansion : contents.expansions) files.push_back(&expansion.file);
  // Letter case aside: Windows and macOS take "Base.apk" and "base.apk" for one file.
  std::map<std::string, int> uses;
  for (ArchivedFile* file : files) {
    file->fileName = PortableFileName(BaseName(file->name));
    ++uses[Lowered(file->fileName)];
  }
  std::set<std::string> taken;
  for (ArchivedFile* file : files) {
    if (uses[Lowered(file->fileName)] == 1) taken.insert(Lowered(file->fileName));
  }
  for (ArchivedFile* file : files) {
    if (uses[Lowered(file->fileName)] == 1) continue;
    std::string name = std::to_string(file->entry) + "-" + file->fileName;
    // An entry may be named as another's index and base name already.
    while (!taken.insert(Lowered(name)).second) name = "_" + name;
    file->fileName = std::move(name);
  }
}

bool IsOwnFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
         !HasControl(name);
}

}  // namespace

Result<ArchiveContents> LookIntoArchive(ZipArchive& archive) {
  ArchiveContents contents;
  if (archive.Find("AndroidManifest.xml")) return contents;
  if (archive.Find("BundleConfig.pb") || archive.Find("base/manifest/AndroidManifest.xml")) {
    contents.kind = ArchiveKind::Aab;
    return contents;
  }
  if (Result<void> names = CheckNames(archive.Entries()); !names) return Failure{names.Why()};
  Result<ArchiveContents> found = ContentsByKind(archive);
  if (!found) return found;
  if (found->apks.empty() && found->standalones.empty()) return Failure{"The archive holds no APK."};
  for (const std::vector<ArchivedFile>* apks : {&found->apks, &found->standalones}) {
    if (Result<void> checked = CheckApks(archive, *apks); !checked) return Failure{checked.Why()};
  }
  NameFiles(found.Value());
  return found;
}

Result<std::vector<std::string>> UnpackFiles(ZipArchive& archive, const std::vector<ArchivedFile>& files,
                                             const base::TempFolder& folder, std::uint64_t limit) {
  const std::vector<ZipEntry>& entries = archive.Entries();
  std::uint64_t total = 0;
  std::set<std::string> names;
  for (const ArchivedFile& file : files) {
    if (file.entry >= entries.size() || entries[file.entry].name != file.name) {
      return Failure{"The entry " + Shown(file.name) + " is not in this archive."};
    }
    if (!IsOwnFileName(file.fileName) || !names.insert(Lowered(file.fileName)).second) {
      return Failure{"The entry " + Shown(file.name) + " cannot be unpacked as " + Shown(file.fileName) +
                     ", which is not a file name of its own."};
    }
    // total <= limit throughout, so this cannot wrap.
    if (entries[file.entry].size > limit - total) {
      return Failure{"Unpacking the entry " + Shown(file.name) + " would bring what is unpacked from the archive to " +
                     "more than " + std::to_string(limit) + " bytes."};
    }
    total += entries[file.entry].size;
  }
  std::vector<std::string> paths;
  for (const ArchivedFile& file : files) {
    std::string path = folder.File(file.fileName);
    if (Result<void> unpacked = archive.Extract(file.entry, path, entries[file.entry].size); !unpacked) {
      return Failure{unpacked.Why()};
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace velmora::workflow
