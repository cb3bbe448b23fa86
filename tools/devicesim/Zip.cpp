/*
 * Reads a zip archive from its end towards its entries. Open finds the end record in the file's
 * tail, loads the central directory it points to and turns that into entries_. Read later goes
 * from an entry to its local header and on to the data, which it returns as stored or passes to
 * Inflate. Offsets and sizes come from the file itself, so they are checked against the file or
 * buffer before use. Reads use pread and leave no shared file position behind.
 */
#include "Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

namespace velmora::devicesim {

namespace {

// Record signatures as little-endian numbers: 0x06054b50 is stored as the bytes 50 4B 05 06, which
// begin with "PK".
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLargestComment = 0xFFFF;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// Needs at + 1 to lie inside `bytes`; the callers check the bounds. The casts to unsigned char
// keep bytes from 0x80 up from being sign-extended.
std::uint16_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                << 8);
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Le16(bytes, at)) | static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

// Fills `out` with exactly `size` bytes or fails; reaching the end of the file early counts as
// failure.
bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
  out.assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// `size` is the size the directory claims. Output is limited to it, so data that expands further
// fails instead of growing the buffer.
std::optional<std::string> Inflate(const std::string& compressed, std::size_t size) {
  std::string out(size, '\0');
  z_stream stream{};
  // Negative window bits: raw deflate data, as zip stores it.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    return std::nullopt;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&stream, Z_FINISH);
  // Both conditions are needed: the stream must reach its end marker and must have produced
  // exactly the promised number of bytes.
  const bool complete = result == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  if (!complete) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<ZipArchive> ZipArchive::Open(const std::string& path) {
  ZipArchive archive;
  archive.file_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!archive.file_.Valid() || ::fstat(archive.file_.Get(), &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) < kEndOfDirectorySize) {
    return std::nullopt;
  }
  archive.fileSize_ = static_cast<std::uint64_t>(info.st_size);
  // The end record sits at the very end, after a comment of up to 64 KiB.
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(archive.fileSize_, kEndOfDirectorySize + kLargestComment));
  std::string tail;
  if (!ReadAt(archive.file_.Get(), archive.fileSize_ - tailSize, tailSize, tail)) {
    return std::nullopt;
  }
  std::size_t end = std::string::npos;
  // Searches backwards, so the match nearest the end of the file wins. In a file of just 22 bytes
  // `at` starts at 1 and the loop body runs once, with 0.
  for (std::size_t at = tailSize - kEndOfDirectorySize + 1; at-- > 0;) {
    if (Le32(tail, at) == kEndOfDirectory) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) {
    return std::nullopt;
  }
  // Fixed places in the end record: total entries at 10, directory size at 12, directory offset at
  // 16.
  const std::uint16_t count = Le16(tail, end + 10);
  const std::uint32_t directorySize = Le32(tail, end + 12);
  const std::uint32_t directoryOffset = Le32(tail, end + 16);
  std::string directory;
  // Added in 64 bits, since two 32-bit values could wrap and pass the check. It also comes before
  // ReadAt allocates directorySize bytes.
  if (std::uint64_t{directoryOffset} + directorySize > archive.fileSize_ ||
      !ReadAt(archive.file_.Get(), directoryOffset, directorySize, directory)) {
    return std::nullopt;
  }
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + kDirectoryEntrySize > directory.size() || Le32(directory, at) != kDirectoryEntry) {
      return std::nullopt;
    }
    const std::size_t nameLength = Le16(directory, at + 28);
    // An entry is 46 fixed bytes followed by name, extra field and comment, whose lengths stand at
    // 28, 30 and 32. A 20-byte name with nothing after it puts the next entry 66 bytes on.
    const std::size_t next =
        at + kDirectoryEntrySize + nameLength + Le16(directory, at + 30) + Le16(directory, at + 32);
    if (next > directory.size()) {
      return std::nullopt;
    }
    Entry entry;
    entry.method = Le16(directory, at + 10);
    entry.compressedSize = Le32(directory, at + 20);
    entry.size = Le32(directory, at + 24);
    entry.localHeaderOffset = Le32(directory, at + 42);
    entry.name = directory.substr(at + kDirectoryEntrySize, nameLength);
    archive.entries_.push_back(std::move(entry));
    at = next;
  }
  return archive;
}

std::optional<std::string> ZipArchive::Read(const Entry& entry, std::size_t limit) const {
  // Checked before anything is allocated. Compressed data may exceed the limit slightly because
  // deflate can enlarge data that does not compress.
  if (entry.size > limit || entry.compressedSize > limit + 1024 ||
      (entry.method != kStored && entry.method != kDeflated)) {
    return std::nullopt;
  }
  std::string header;
  if (!ReadAt(file_.Get(), entry.localHeaderOffset, kLocalHeaderSize, header) || Le32(header, 0) != kLocalHeader) {
    return std::nullopt;
  }
  // The local header's own name and extra lengths, which may differ from the directory's.
  const std::uint64_t data =
      std::uint64_t{entry.localHeaderOffset} + kLocalHeaderSize + Le16(header, 26) + Le16(header, 28);
  std::string bytes;
  // Keeps the data within the file before a buffer of compressedSize bytes is made.
  if (data + entry.compressedSize > fileSize_ || !ReadAt(file_.Get(), data, entry.compressedSize, bytes)) {
    return std::nullopt;
  }
  if (entry.method == kStored) {
    // Stored data is not compressed, so both sizes in the directory have to agree.
    return bytes.size() == entry.size ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
  }
  return Inflate(bytes, entry.size);
}

}  // namespace velmora::devicesim
