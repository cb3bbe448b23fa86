// Placeholder until the decoder lands.
#include "process/Utf8Decoder.h"

namespace velmora::process {

void Utf8Decoder::Feed(std::string_view bytes, std::string& out) { out.append(bytes); }
void Utf8Decoder::Finish(std::string&) {}

}  // namespace velmora::process
