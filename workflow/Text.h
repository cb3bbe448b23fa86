#pragma once
// The text rules that every reader of the tools' answers shares.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::workflow {

// The text split into lines: a line ends at CR, LF or CRLF; a zero character ends the text; a
// break at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// Removes every leading and trailing character whose code is 32 or below.
std::string_view Trim(std::string_view text);

// Lowers the letters A to Z only, so lengths and positions stay.
std::string LowerAscii(std::string_view text);

}  // namespace velmora::workflow
