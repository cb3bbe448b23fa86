#pragma once
// How the scripted child spells bytes in its steps and records: the child and the tests that write
// its scripts or read its records share these, so the two cannot drift apart.

#include <cstdlib>
#include <string>
#include <string_view>

namespace velmora::testchild {

// Bytes in lower-case hex, two digits each, as the `hex` and `args` steps spell them.
inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

// The bytes `hex` spells; a final odd digit is ignored.
inline std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const std::string pair(hex.substr(i, 2));
    bytes.push_back(static_cast<char>(std::strtol(pair.c_str(), nullptr, 16)));
  }
  return bytes;
}

// One argument as a POSIX record writes it: in brackets, bytes outside printable ASCII and the
// backslash as \xHH, so that any argument stays on one line and reads back unambiguously.
inline std::string Bracketed(std::string_view argument) {
  std::string out = "[";
  for (const char c : argument) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f && c != '\\') {
      out.push_back(c);
    } else {
      out += "\\x" + ToHex(std::string_view(&c, 1));
    }
  }
  return out + "]";
}

}  // namespace velmora::testchild
