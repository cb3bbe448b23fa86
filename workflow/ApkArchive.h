#pragma once
// What an archive given for installing holds: an APK itself, bundletool's set of APKs (.apks), an
// XAPK (APKs, a manifest.json and expansion files), a plain zip of APKs, or an app bundle (.aab),
// which no device installs; and unpacking the APKs chosen from it. The archive is taken for
// hostile: everything that would be refused is refused when looking into it, before anything is
// unpacked, with one sentence that names the entry at fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/TempFolder.h"
#include "base/Zip.h"

namespace velmora::workflow {

enum class ArchiveKind { Apk, Apks, Xapk, ZipOfApks, Aab };

// One entry to unpack.
struct ArchivedFile {
  std::size_t entry = 0;  // its index among the archive's entries
  std::string name;       // as the archive names it: "splits/base-master.apk"
  // What it is unpacked as: one level, its base name ("base-master.apk"), with its entry's index
  // before it ("3-base.apk") where two base names are one (letter case aside), and characters that
  // Windows does not take in a file name as "_". Unique among the contents.
  std::string fileName;

  bool operator==(const ArchivedFile&) const = default;
};

// An XAPK's expansion (OBB) file.
struct Expansion {
  ArchivedFile file;
  std::string devicePath;  // "/sdcard/Android/obb/PACKAGE/main.7.PACKAGE.obb"

  bool operator==(const Expansion&) const = default;
};

struct ArchiveContents {
  ArchiveKind kind = ArchiveKind::Apk;
  // The APKs to install together, in the archive's order (an XAPK's in its manifest's): .apks:
  // those in splits/; .xapk: those its manifest lists, or without a list the .apk entries at its
  // root; a zip of APKs: its .apk entries. Each begins as a zip archive does. Empty for Apk and
  // Aab, which are not unpacked.
  std::vector<ArchivedFile> apks;
  // .apks: the APKs for devices older than Android 5, one of which is installed alone: those in
  // standalones/, and the universal.apk of bundletool's universal mode.
  std::vector<ArchivedFile> standalones;
  std::string package;                // .xapk: the package its manifest names, a valid package name
  std::vector<Expansion> expansions;  // .xapk: its manifest's, each in Android/obb/PACKAGE/
};

inline constexpr std::uint64_t kMaxManifestJsonBytes = 1 << 20;
// What the files unpacked from one archive may come to, as their entries state it.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{4} << 30;

// What `archive` holds. Reads its manifest.json and the first bytes of each APK entry, nothing
// else. An archive that holds AndroidManifest.xml at its root is an APK, one with BundleConfig.pb
// or base/manifest/AndroidManifest.xml an app bundle; these are given as they are. Any other is
// refused when an entry's name would lead out of the folder it is unpacked into or is given
// twice, when it holds no APK, when an entry taken for an APK does not begin as one, and, for an
// XAPK, when its manifest is not what an XAPK's is.
base::Result<ArchiveContents> LookIntoArchive(base::ZipArchive& archive);

// Unpacks `files` (of the contents of `archive`) into `folder` under their file names; their
// paths, in order. Refused before anything is written when their stated sizes come to more than
// `limit`, or a file is not of this archive or its name not one of its own; a failure half-way
// gives no path, and what was unpacked before stays in `folder` until it goes.
base::Result<std::vector<std::string>> UnpackFiles(base::ZipArchive& archive, const std::vector<ArchivedFile>& files,
                                                   const base::TempFolder& folder,
                                                   std::uint64_t limit = kMaxUnpackedBytes);

}  // namespace velmora::workflow
