#pragma once
// The Windows command-line form, as one pure pair of functions: the tools' command lines are built
// as texts in this form, and the POSIX runner splits them back into an argument vector instead of
// handing them to a shell.
//
// Splitting follows the C runtime's rules for arguments, applied to the program name too:
// arguments are separated by spaces and tabs; a double quote opens or closes a quoted run, in which
// spaces and tabs are kept; 2n backslashes before a quote give n backslashes and the quote acts,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal. For the paths that
// Windows allows this is the same as the operating system's own reading.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::process {

// `arg` in double quotes, with its quotes and the backslashes before them escaped, so that
// SplitCommandLine gives back exactly `arg` as one argument.
std::string QuoteArgument(std::string_view arg);

// `arg` as it is when it needs no quotes (not empty, no space, tab, line break or quote),
// otherwise QuoteArgument(arg).
std::string QuoteArgumentIfNeeded(std::string_view arg);

// The body of a quoted run without its quotes: the text that may stand inside an open quotation
// that something else, never a backslash, will follow before the quotation is closed.
std::string EscapeInsideQuotes(std::string_view text);

// The argument vector a command line denotes.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The arguments joined by single spaces, each quoted where needed.
std::string JoinCommandLine(const std::vector<std::string>& args);

}  // namespace velmora::process
