#include "base/CommandLine.h"

namespace velmora::base {
namespace {

bool NeedsQuotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\r\"") != std::string_view::npos;
}

// Appends `text` for use inside quotes that close right after it: a trailing run of backslashes is
// doubled as well as those before a quote.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
}

}  // namespace

std::string QuoteArgument(std::string_view arg) {
  std::string out;
  out.reserve(arg.size() + 2);
  out.push_back('"');
  AppendEscaped(out, arg);
  out.push_back('"');
  return out;
}

std::string QuoteArgumentIfNeeded(std::string_view arg) {
  return NeedsQuotes(arg) ? QuoteArgument(arg) : std::string(arg);
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  while (i < n) {
    const char c = commandLine[i];
    if (c == '\\') {
      std::size_t run = 0;
      while (i < n && commandLine[i] == '\\') {
        ++run;
        ++i;
      }
      inArgument = true;
      if (i < n && commandLine[i] == '"') {
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current.push_back('"');
          ++i;
        }
        // An even run leaves the quote to act on the next turn.
      } else {
        current.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
      ++i;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) {
        args.push_back(std::move(current));
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    current.push_back(c);
    inArgument = true;
    ++i;
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

std::string CommandText(const Command& command) {
  std::string out = QuoteArgument(command.program);
  for (const Argument& argument : command.arguments) {
    out.push_back(' ');
    out += argument.path ? QuoteArgument(argument.text) : QuoteArgumentIfNeeded(argument.text);
  }
  return out;
}

}  // namespace velmora::base
