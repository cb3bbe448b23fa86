/*
 * Converts between UTF-8 and UTF-16 by way of code points, replacing ill-formed input instead of
 * failing. ToUtf16() cleans its input with Utf8Decoder before decoding it; ToUtf8() pairs
 * surrogates itself and hands each code point to AppendUtf8(), which does no checking.
 */
#include "base/Utf16.h"

#include "base/Utf8Decoder.h"

namespace velmora::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
  // The decoder leaves only well-formed UTF-8, so the walk below needs no checks of its own.
  std::string clean;
  Utf8Decoder decoder;
  decoder.Feed(utf8, clean);
  // Without this, a character cut off at the end of the input would vanish instead of becoming
  // U+FFFD.
  decoder.Finish(clean);

  std::u16string out;
  out.reserve(clean.size());
  for (std::size_t i = 0; i < clean.size();) {
    const auto lead = static_cast<unsigned char>(clean[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3Fu);
    i += length;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // The 20 bits left are split in halves: U+1F600 leaves 0xF600, giving D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
        // The low half is used up here; read again, it would count as a lone surrogate.
        ++i;
      } else {
        // Only the high surrogate is consumed, so D800 0041 gives U+FFFD and then the letter A.
        c = kReplacement;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(c, out);
  }
  return out;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace velmora::base
