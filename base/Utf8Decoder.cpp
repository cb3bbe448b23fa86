#include "base/Utf8Decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::base {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the character that `lead` begins, or 0 when it cannot begin one (a continuation
// byte, C0 and C1, which could only begin overlong forms, and F5 to FF, beyond U+10FFFF).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// Whether `byte` may stand at position `index` (1 to 3) of the character that `lead` begins.
// The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and code points beyond
// U+10FFFF (F4), as in the Unicode Standard's table of well-formed byte sequences.
bool ValidAt(unsigned char lead, std::size_t index, unsigned char byte) {
  if (index == 1) {
    switch (lead) {
      case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
      case 0xED: return byte >= 0x80 && byte <= 0x9F;
      case 0xF0: return byte >= 0x90 && byte <= 0xBF;
      case 0xF4: return byte >= 0x80 && byte <= 0x8F;
      default: break;
    }
  }
  return byte >= 0x80 && byte <= 0xBF;
}

unsigned char Byte(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

}  // namespace

void Utf8Decoder::Feed(std::string_view bytes, std::string& out) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;

  // Complete the character held back from the last chunk, or give it up at the first byte that
  // cannot continue it; that byte is then read afresh below.
  while (!pending_.empty() && i < n) {
    const auto lead = static_cast<unsigned char>(pending_[0]);
    const unsigned char b = Byte(bytes, i);
    if (!ValidAt(lead, pending_.size(), b)) {
      out += kReplacement;
      pending_.clear();
      break;
    }
    pending_.push_back(static_cast<char>(b));
    ++i;
    if (pending_.size() == SequenceLength(lead)) {
      out += pending_;
      pending_.clear();
    }
  }

  // Well-formed runs are appended whole; the scan takes eight ASCII bytes at a time.
  std::size_t runStart = i;
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080u) != 0) break;
      i += 8;
    }
    if (i == n) break;
    const unsigned char lead = Byte(bytes, i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = SequenceLength(lead);
    std::size_t k = 1;
    if (length != 0) {
      while (k < length && i + k < n && ValidAt(lead, k, Byte(bytes, i + k))) ++k;
      if (k == length) {
        i += length;
        continue;
      }
    }
    out.append(bytes, runStart, i - runStart);
    if (length != 0 && i + k == n) {
      pending_.assign(bytes, i, k);  // unfinished at the chunk's end: wait for the next chunk
    } else {
      out += kReplacement;  // one U+FFFD for the maximal ill-formed subpart (or the stray byte)
    }
    i += k;
    runStart = i;
  }
  out.append(bytes, runStart, n - runStart);
}

void Utf8Decoder::Finish(std::string& out) {
  if (!pending_.empty()) {
    out += kReplacement;
    pending_.clear();
  }
}

}  // namespace velmora::base
