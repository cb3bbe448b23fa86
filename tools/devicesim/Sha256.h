#pragma once
// SHA-256, fed in pieces, for the fingerprints of received APKs in the record.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::devicesim {

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string FinishHex();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

}  // namespace velmora::devicesim
