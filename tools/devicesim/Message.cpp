/*
 * Converts between the fields of a message and its bytes on the wire, least significant byte first
 * whatever the host's own byte order.
 */
#include "Message.h"

namespace velmora::devicesim {

std::uint32_t ReadLe32(const unsigned char* bytes) {
  // Bytes 43 4E 58 4E give 0x4E584E43, which is kCnxn.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void AppendLe32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFu));
  }
}

// The fields are taken as they come: neither magic nor length is checked here.
Header DecodeHeader(const std::array<unsigned char, kHeaderSize>& bytes) {
  Header header;
  header.command = ReadLe32(&bytes[0]);
  header.arg0 = ReadLe32(&bytes[4]);
  header.arg1 = ReadLe32(&bytes[8]);
  header.length = ReadLe32(&bytes[12]);
  header.check = ReadLe32(&bytes[16]);
  header.magic = ReadLe32(&bytes[20]);
  return header;
}

std::string EncodeMessage(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, std::string_view payload) {
  std::uint32_t check = 0;
  for (char c : payload) {
    // Through unsigned char, a byte 0xFF adds 255, not -1.
    check += static_cast<unsigned char>(c);
  }
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  AppendLe32(out, command);
  AppendLe32(out, arg0);
  AppendLe32(out, arg1);
  AppendLe32(out, static_cast<std::uint32_t>(payload.size()));
  AppendLe32(out, check);
  AppendLe32(out, command ^ 0xFFFFFFFFu);
  out.append(payload);
  return out;
}

}  // namespace velmora::devicesim
