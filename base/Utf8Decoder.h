#pragma once
// Decodes UTF-8 that arrives in chunks: a character whose bytes straddle two chunks stays whole,
// and every byte that is not part of a well-formed character becomes U+FFFD: one U+FFFD for each
// maximal ill-formed subpart (a lead byte with the continuation bytes that could still have
// completed it), which is the Unicode Standard's recommended practice and the WHATWG decoder's.
// Overlong forms, surrogates and code points beyond U+10FFFF are ill-formed. The output is UTF-8.

#include <string>
#include <string_view>

namespace velmora::base {

class Utf8Decoder {
 public:
  // Appends the well-formed text of `bytes` to `out`, holding back an unfinished last character.
  void Feed(std::string_view bytes, std::string& out);
  // Ends the stream: an unfinished character left over becomes U+FFFD.
  void Finish(std::string& out);

 private:
  std::string pending_;
};

}  // namespace velmora::base
