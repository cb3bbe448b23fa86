#pragma once
// UTF-8 inside the program, UTF-16 at the Windows interfaces: the one pair of conversions. Neither
// fails: what is not well formed (an ill-formed UTF-8 sequence, a lone surrogate) becomes one
// U+FFFD, as the UTF-8 decoder of the tools' output does.

#include <string>
#include <string_view>

namespace velmora::base {

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);
// Appends the UTF-8 form of the code point `c` (a scalar value: no surrogate, at most U+10FFFF).
void AppendUtf8(char32_t c, std::string& out);

#ifdef _WIN32
// wchar_t holds UTF-16 on Windows.
inline std::wstring Widen(std::string_view utf8) {
  const std::u16string utf16 = ToUtf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}
inline std::string Narrow(std::wstring_view utf16) {
  return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}
#endif

}  // namespace velmora::base
