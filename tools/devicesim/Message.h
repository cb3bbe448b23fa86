#pragma once
// The adb transport's message: a header of six little-endian 32-bit words (command, two
// arguments, payload length, payload check, magic) followed by the payload.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::devicesim {

inline constexpr std::uint32_t kCnxn = 0x4E584E43;
inline constexpr std::uint32_t kAuth = 0x48545541;
inline constexpr std::uint32_t kOpen = 0x4E45504F;
inline constexpr std::uint32_t kOkay = 0x59414B4F;
inline constexpr std::uint32_t kWrte = 0x45545257;
inline constexpr std::uint32_t kClse = 0x45534C43;

inline constexpr std::uint32_t kProtocolVersion = 0x01000001;
inline constexpr std::uint32_t kMaxPayload = 1024 * 1024;
inline constexpr std::size_t kHeaderSize = 24;

// AUTH's first argument: the device sends a token, the host answers with a signature or its key.
inline constexpr std::uint32_t kAuthToken = 1;

struct Header {
  std::uint32_t command = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::uint32_t length = 0;
  std::uint32_t check = 0;
  std::uint32_t magic = 0;
};

Header DecodeHeader(const std::array<unsigned char, kHeaderSize>& bytes);

// Header and payload, ready to send. The check is the byte sum old hosts want; new ones ignore it.
std::string EncodeMessage(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, std::string_view payload);

void AppendLe32(std::string& out, std::uint32_t value);
std::uint32_t ReadLe32(const unsigned char* bytes);

}  // namespace velmora::devicesim
