#pragma once
// The Windows command-line form, as one pure set of functions: the Win32 runner and the Win32
// scripted test child write a command in it for CreateProcessW, and tests show commands in it.
// Nothing else splits or joins commands.
//
// Splitting follows the C runtime's rules for arguments, applied to the program name too:
// arguments are separated by spaces and tabs; a double quote opens or closes a quoted run, in which
// spaces and tabs are kept; 2n backslashes before a quote give n backslashes and the quote acts,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal. For the paths that
// Windows allows this is the same as the operating system's own reading.

#include <string>
#include <string_view>
#include <vector>

#include "base/Command.h"

namespace velmora::base {

// `arg` in double quotes, with its quotes and the backslashes before them escaped, so that
// SplitCommandLine gives back exactly `arg` as one argument.
std::string QuoteArgument(std::string_view arg);

// `arg` as it is when it needs no quotes (not empty, no space, tab, line break or quote),
// otherwise QuoteArgument(arg).
std::string QuoteArgumentIfNeeded(std::string_view arg);

// The argument vector a command line denotes: the Windows side's reading, which the tests hold the
// text form to.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The command as the tools' documentation writes it: the program in quotes, then each argument
// after one space, a path always in quotes, any other argument in quotes only where it needs them.
// SplitCommandLine gives back exactly command.Argv().
std::string CommandText(const Command& command);

}  // namespace velmora::base
