#include "ArchiveMaker.h"

#include <zip.h>

#include <cstring>
#include <stdexcept>

namespace velmora::base::contract {
namespace {

constexpr std::size_t kLocalHeaderSize = 30;  // up to the name

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                    static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

void Write32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making the test archive: ") + what);
}

}  // namespace

std::string MakeArchive(const std::vector<Member>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  Check(buffer != nullptr, "buffer");
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  Check(archive != nullptr, "open");
  zip_source_keep(buffer);  // for reading back after zip_close
  for (const Member& member : members) {
    if (member.name.ends_with('/')) {
      Check(zip_dir_add(archive, member.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0, "folder");
      continue;
    }
    zip_source_t* data = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
    Check(data != nullptr, "data");
    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    Check(index >= 0, "file");
    const zip_int32_t method = member.method == Method::Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    Check(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) == 0, "method");
  }
  Check(zip_close(archive) == 0, "close");

  zip_stat_t stat;
  Check(zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0, "reading back");
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  Check(zip_source_read(buffer, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()), "reading back");
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

std::string WithFirstSizeStated(std::string archive, std::uint32_t size) {
  Check(archive.compare(0, 4, "PK\x03\x04") == 0, "no local header at the start");
  Write32(archive, 22, size);
  const std::size_t central = archive.find("PK\x01\x02");
  Check(central != std::string::npos, "no central directory");
  Write32(archive, central + 24, size);
  return archive;
}

std::string WithFirstDataByte(std::string archive, char byte) {
  Check(archive.compare(0, 4, "PK\x03\x04") == 0, "no local header at the start");
  archive.at(kLocalHeaderSize + Read16(archive, 26) + Read16(archive, 28)) = byte;
  return archive;
}

}  // namespace velmora::base::contract
