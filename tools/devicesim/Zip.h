#pragma once
// Reads entries of a zip archive (an APK) from a file: the central directory's names, and an
// entry's bytes, stored or deflated. No zip64 and no encryption: an APK needs neither.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Socket.h"

namespace velmora::devicesim {

class ZipArchive {
 public:
  struct Entry {
    std::string name;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeaderOffset = 0;
  };

  // The archive's directory, or nothing when the file is no zip archive.
  static std::optional<ZipArchive> Open(const std::string& path);

  const std::vector<Entry>& Entries() const { return entries_; }
  // The entry's uncompressed bytes; nothing when they cannot be read or exceed `limit`.
  std::optional<std::string> Read(const Entry& entry, std::size_t limit) const;

 private:
  UniqueFd file_;
  std::uint64_t fileSize_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace velmora::devicesim
