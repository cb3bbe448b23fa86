#pragma once
// The words of a device shell command line as /system/bin/sh would split them: blanks separate
// words, single quotes keep everything literally, double quotes keep blanks, a backslash outside
// single quotes takes the next character literally. Redirections such as `</dev/null` stay words.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::devicesim {

std::vector<std::string> SplitShellWords(std::string_view commandLine);

}  // namespace velmora::devicesim
