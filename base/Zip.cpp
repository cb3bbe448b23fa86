#include "base/Zip.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "base/NewFile.h"

namespace velmora::base {
namespace {

// Large enough that the system calls per byte do not count beside the copying itself.
constexpr std::size_t kChunk = 1024 * 1024;

// What the user is told for each of libzip's errors that is about the archive rather than the
// system; the others are said in libzip's words, which carry the system's.
struct ErrorWords {
  int code;
  const char* words;
};
constexpr ErrorWords kErrorWords[] = {
    {ZIP_ER_NOZIP, "not a zip archive"},
    {ZIP_ER_NOENT, "there is no such file"},
    {ZIP_ER_EOF, "the archive is damaged (truncated)"},
    {ZIP_ER_INCONS, "the archive is damaged (inconsistent)"},
    {ZIP_ER_CRC, "the archive is damaged (checksum mismatch)"},
    {ZIP_ER_ZLIB, "the archive is damaged (compressed data that cannot be unpacked)"},
    {ZIP_ER_COMPRESSED_DATA, "the archive is damaged (compressed data that cannot be unpacked)"},
    {ZIP_ER_MULTIDISK, "the archive is split over several disks, which is not supported"},
    {ZIP_ER_COMPNOTSUPP, "it is compressed in a way that is not supported"},
    {ZIP_ER_ENCRNOTSUPP, "it is encrypted, which is not supported"},
    {ZIP_ER_NOPASSWD, "it is encrypted, which is not supported"},
    {ZIP_ER_MEMORY, "there is not enough memory"},
};

std::string Words(zip_error_t* error) {
  const int code = zip_error_code_zip(error);
  for (const ErrorWords& row : kErrorWords) {
    if (row.code == code) return row.words;
  }
  return std::string("the archive cannot be read (") + zip_error_strerror(error) + ")";
}

// Words for an error that libzip reported into `error`, which is then released.
Failure Taken(zip_error_t& error) {
  Failure failure{Words(&error)};
  zip_error_fini(&error);
  return failure;
}

Failure EntryFailure(const ZipEntry& entry, std::string_view words) {
  return {"entry " + entry.name + ": " + std::string(words)};
}

Failure ShortData(const ZipEntry& entry) {
  return EntryFailure(entry, "the archive is damaged (it unpacks to fewer than the " + std::to_string(entry.size) +
                                 " bytes it states)");
}

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Whether the source begins as a zip archive's first entry does.
bool BeginsLikeZip(zip_source_t* source) {
  if (zip_source_open(source) < 0) return false;
  char head[4];
  const zip_int64_t read = zip_source_read(source, head, sizeof head);
  zip_source_close(source);
  return read == 4 && std::memcmp(head, "PK\x03\x04", 4) == 0;
}

Result<std::vector<ZipEntry>> ListEntries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(std::max<zip_int64_t>(count, 0)); ++i) {
    zip_stat_t stat;
    // Flags 0: the name's encoding guessed, the name given in UTF-8.
    if (zip_stat_index(archive, i, 0, &stat) != 0) return Failure{Words(zip_get_error(archive))};
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
    if ((stat.valid & kNeeded) != kNeeded) return Failure{"the archive is damaged (inconsistent)"};
    ZipEntry entry;
    entry.name = stat.name;
    entry.size = stat.size;
    entry.compressedSize = stat.comp_size;
    entry.directory = entry.name.ends_with('/');
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

ZipArchive::ZipArchive(zip* archive, std::vector<ZipEntry> entries, std::unique_ptr<std::string> bytes) noexcept
    : archive_(archive), entries_(std::move(entries)), bytes_(std::move(bytes)) {}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      entries_(std::move(other.entries_)),
      bytes_(std::move(other.bytes_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    entries_ = std::move(other.entries_);
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  // Read only: discarding writes nothing back. Before bytes_ goes, which it may read from.
  if (archive_ != nullptr) zip_discard(archive_);
}

Result<ZipArchive> ZipArchive::Open(const std::string& path) {
  // libzip takes the path as UTF-8 on Windows too: its file source there converts it to UTF-16
  // and opens the file with CreateFileW (on POSIX with O_CLOEXEC).
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (source == nullptr) return Taken(error);
  return FromSource(source, nullptr);
}

Result<ZipArchive> ZipArchive::OpenInMemory(std::string_view bytes) {
  auto copy = std::make_unique<std::string>(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(copy->data(), copy->size(), 0, &error);
  if (source == nullptr) return Taken(error);
  return FromSource(source, std::move(copy));
}

Result<ZipArchive> ZipArchive::FromSource(zip_source* source, std::unique_ptr<std::string> bytes) {
  std::unique_ptr<zip_source_t, SourceFree> owned(source);
  zip_stat_t stat;
  zip_stat_init(&stat);
  // libzip takes an empty file for an archive without entries; no tool writes one.
  if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size == 0) {
    return Failure{"not a zip archive (the file is empty)"};
  }
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // No directory at the end, yet an entry at the start: a download or copy cut short.
    if (zip_error_code_zip(&error) == ZIP_ER_NOZIP && BeginsLikeZip(source)) {
      zip_error_fini(&error);
      return Failure{"the archive is damaged (truncated)"};
    }
    return Taken(error);
  }
  (void)owned.release();  // the archive's now
  Result<std::vector<ZipEntry>> entries = ListEntries(archive.get());
  if (!entries) return Failure{entries.Why()};
  return ZipArchive(archive.release(), std::move(entries).Value(), std::move(bytes));
}

std::optional<std::size_t> ZipArchive::Find(std::string_view name) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const ZipEntry& e) { return e.name == name; });
  if (found == entries_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - entries_.begin());
}

Result<void> ZipArchive::Readable(std::size_t index, std::uint64_t limit) const {
  if (index >= entries_.size()) return Failure{"the archive has no entry " + std::to_string(index)};
  const ZipEntry& entry = entries_[index];
  zip_stat_t stat;
  if (zip_stat_index(archive_, index, 0, &stat) != 0) return EntryFailure(entry, Words(zip_get_error(archive_)));
  // Said here, the same on every platform, whatever libzip was built with.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
    return EntryFailure(entry, "it is encrypted, which is not supported");
  }
  if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
    return EntryFailure(entry, "it is compressed in a way that is not supported");
  }
  if (entry.size > limit) {
    return Failure{"entry " + entry.name + " would unpack to more than " + std::to_string(limit) + " bytes"};
  }
  return {};
}

Result<void> ZipArchive::Stream(std::size_t index, const std::function<Result<void>(std::string_view)>& sink) {
  const ZipEntry& entry = entries_[index];
  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive_, index, 0));
  if (!file) return EntryFailure(entry, Words(zip_get_error(archive_)));
  // Not filled first: every byte handed on was read into it.
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  std::uint64_t total = 0;
  for (;;) {
    // At most one byte past the stated size: enough to see that the data goes on.
    const std::uint64_t wanted = std::min<std::uint64_t>(kChunk, entry.size - total + 1);
    const zip_int64_t read = zip_fread(file.get(), chunk.get(), wanted);
    if (read < 0) return EntryFailure(entry, Words(zip_file_get_error(file.get())));
    if (read == 0) break;
    total += static_cast<std::uint64_t>(read);
    if (total > entry.size) {
      return EntryFailure(entry, "the archive is damaged (it unpacks to more than the " + std::to_string(entry.size) +
                                     " bytes it states)");
    }
    Result<void> taken = sink(std::string_view(chunk.get(), static_cast<std::size_t>(read)));
    if (!taken) return taken;
  }
  if (total < entry.size) return ShortData(entry);
  return {};
}

Result<std::string> ZipArchive::Read(std::size_t index, std::uint64_t limit) {
  Result<void> readable = Readable(index, limit);
  if (!readable) return Failure{readable.Why()};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(entries_[index].size));
  Result<void> streamed = Stream(index, [&](std::string_view chunk) -> Result<void> {
    bytes.append(chunk);
    return {};
  });
  if (!streamed) return Failure{streamed.Why()};
  return bytes;
}

Result<std::string> ZipArchive::ReadStart(std::size_t index, std::size_t count) {
  Result<void> readable = Readable(index, std::numeric_limits<std::uint64_t>::max());
  if (!readable) return Failure{readable.Why()};
  const ZipEntry& entry = entries_[index];
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, entry.size));
  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive_, index, 0));
  if (!file) return EntryFailure(entry, Words(zip_get_error(archive_)));
  std::string bytes(wanted, '\0');
  std::size_t total = 0;
  while (total < wanted) {
    const zip_int64_t read = zip_fread(file.get(), bytes.data() + total, wanted - total);
    if (read < 0) return EntryFailure(entry, Words(zip_file_get_error(file.get())));
    if (read == 0) return ShortData(entry);
    total += static_cast<std::size_t>(read);
  }
  return bytes;
}

Result<void> ZipArchive::Extract(std::size_t index, const std::string& path, std::uint64_t limit) {
  Result<void> readable = Readable(index, limit);
  if (!readable) return readable;
  if (entries_[index].directory) return EntryFailure(entries_[index], "it is a folder, not a file");
  Result<NewFile> file = NewFile::Create(path);
  if (!file) return Failure{file.Why()};
  // On any failure below the file goes with its owner.
  Result<void> streamed = Stream(index, [&](std::string_view chunk) { return file->Write(chunk); });
  if (!streamed) return streamed;
  return file->Finish();
}

}  // namespace velmora::base
