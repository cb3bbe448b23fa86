#pragma once
// Names that a shell or a command-line splitter would act on. Each must reach a tool as exactly the
// one argument it is, whatever it names (the SDK's folder, an APK, a serial).

#include <ostream>
#include <string>
#include <vector>

namespace velmora::test {

struct HostileName {
  const char* name;
  std::string text;
};

inline void PrintTo(const HostileName& row, std::ostream* out) { *out << row.name; }

inline const std::vector<HostileName> kHostileNames = {
    {"empty", ""},
    {"plain", "plain"},
    {"a space", "with space"},
    {"a tab", "tab\there"},
    {"a quote inside", "quote\"inside"},
    {"a quote alone", "\""},
    {"two quotes", "\"\""},
    {"a trailing backslash", "trailing backslash\\"},
    {"a network folder", "\\\\server\\share\\"},
    {"a backslash before a quote", "back\\\"slash quote"},
    {"backslashes and a quote", "\\\\\\\""},
    {"command substitution", "$(touch canary)"},
    {"backticks", "`touch canary`"},
    {"shell operators", "a;b&c|d>e<f"},
    {"a line feed", "new\nline"},
    {"a carriage return", "carriage\rreturn"},
    {"a leading dash", "-leading-dash"},
    {"beyond ASCII", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
    {"Windows variables and a caret", "%PATH% !bang! ^caret"},
    {"4000 characters and a quote", std::string(4000, 'x') + "\\\""},
};

}  // namespace velmora::test
