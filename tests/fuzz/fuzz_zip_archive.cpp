// Property: whatever bytes are taken for an archive, opening them fails with a sentence or lists
// entries that read back as they are listed: a folder's name ends with '/', a name is found again
// at its own place or an earlier one of the same name, and an entry reads to exactly its stated
// size, or is refused with a sentence, never past the limit.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Zip.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint64_t kLimit = 64 * 1024;
// Enough to reach every kind of entry, few enough to keep each run short.
constexpr std::size_t kEntriesRead = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::base;
  Result<ZipArchive> archive = ZipArchive::OpenInMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!archive) {
    Check(!archive.Why().empty());
    return 0;
  }
  const std::size_t count = archive->Entries().size();
  for (std::size_t i = 0; i < count; ++i) {
    const ZipEntry entry = archive->Entries()[i];
    Check(entry.directory == entry.name.ends_with('/'));
    const std::optional<std::size_t> found = archive->Find(entry.name);
    Check(found.has_value() && *found <= i && archive->Entries()[*found].name == entry.name);
    if (i >= kEntriesRead) continue;
    Result<std::string> read = archive->Read(i, kLimit);
    if (read) {
      Check(read.Value().size() == entry.size && entry.size <= kLimit);
    } else {
      Check(!read.Why().empty());
    }
  }
  return 0;
}
