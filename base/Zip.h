#pragma once
// Reading zip archives, with libzip: an archive opened by its path or from bytes in memory, its
// entries as its central directory states them, and one entry read into memory or unpacked to a
// new file, each bounded by a limit that the caller gives. A failure is a Result whose sentence
// says what is wrong ("not a zip archive", "the archive is damaged (truncated)", "entry X would
// unpack to more than N bytes"); nothing throws. Entries are read when stored or deflated, as an
// APK's are, on every platform alike: other methods and encryption are refused.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

struct zip;         // libzip's archive
struct zip_source;  // and what it reads from

namespace velmora::base {

struct ZipEntry {
  // As stored, in UTF-8: a name the archive does not mark as UTF-8 is taken as UTF-8 when it is
  // valid UTF-8 and as code page 437 otherwise, as libzip guesses.
  std::string name;
  std::uint64_t size = 0;  // uncompressed, as the archive states it
  std::uint64_t compressedSize = 0;
  bool directory = false;  // its name ends with '/'

  bool operator==(const ZipEntry&) const = default;
};

// An open archive, read only. Owns libzip's handle; move-only.
class ZipArchive {
 public:
  // The archive at `path`, UTF-8 on every platform. An empty file is not a zip archive.
  static Result<ZipArchive> Open(const std::string& path);
  // An archive held in memory; the bytes are copied.
  static Result<ZipArchive> OpenInMemory(std::string_view bytes);

  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&& other) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // In the archive's order; an entry's index is its place here.
  const std::vector<ZipEntry>& Entries() const { return entries_; }
  // The index of the entry named exactly `name`.
  std::optional<std::size_t> Find(std::string_view name) const;

  // The entry's bytes. Refused before anything is read when its stated size is over `limit`;
  // stops as soon as its data runs past the stated size.
  Result<std::string> Read(std::size_t index, std::uint64_t limit);
  // The entry's first `count` bytes, or all of it when it states fewer; its checksum is not
  // checked, since the rest is not read. A few bytes to tell what it holds: `count` is small.
  Result<std::string> ReadStart(std::size_t index, std::size_t count);
  // Unpacks the entry into a new file at `path` (UTF-8), bounded as Read is. Refused when anything
  // by that name is there (a link is never followed), and for a folder entry; the file is removed
  // again when unpacking fails.
  Result<void> Extract(std::size_t index, const std::string& path, std::uint64_t limit);

 private:
  ZipArchive(zip* archive, std::vector<ZipEntry> entries, std::unique_ptr<std::string> bytes) noexcept;
  // The archive on `source`, which it takes; `bytes`, if any, are what the source reads.
  static Result<ZipArchive> FromSource(zip_source* source, std::unique_ptr<std::string> bytes);
  // Whether the entry may be read with `limit`: not encrypted, compressed in a way that libzip
  // unpacks, and not stated to be larger than the limit.
  Result<void> Readable(std::size_t index, std::uint64_t limit) const;
  // Hands the entry's data to `sink` chunk by chunk, stopping where it runs past its stated size.
  Result<void> Stream(std::size_t index, const std::function<Result<void>(std::string_view)>& sink);

  zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
  std::unique_ptr<std::string> bytes_;  // what an archive in memory reads from, where it stays put
};

}  // namespace velmora::base
