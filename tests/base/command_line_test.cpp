// The Windows command-line form of a command: quoting that splits back into exactly the
// arguments, and the splitting itself by the Windows rules.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "tests/support/HostileNames.h"
#include "tests/support/RowName.h"

namespace velmora::base {
namespace {

using Args = std::vector<std::string>;
using test::HostileName;
using test::kHostileNames;

class QuotedArgument : public ::testing::TestWithParam<HostileName> {};

// A quote left open would go unnoticed when the argument stands alone, since an unterminated quote
// still splits into one argument. With " next" behind it, the open quote would swallow the
// following word and the second check would fail.
TEST_P(QuotedArgument, SplitsBackIntoItselfAloneAndBetweenOthers) {
  const std::string& text = GetParam().text;
  EXPECT_EQ(SplitCommandLine(QuoteArgument(text)), Args{text});
  EXPECT_EQ(SplitCommandLine("tool " + QuoteArgument(text) + " next"), (Args{"tool", text, "next"}));
}

INSTANTIATE_TEST_SUITE_P(HostileNames, QuotedArgument, ::testing::ValuesIn(kHostileNames), test::RowName<HostileName>);

TEST(CommandLine, EveryHostileNameInOneCommandSplitsBack) {
  // The program's path carries a hostile name too, so the first word of the line has to be quoted
  // like the rest. The list must hold at least five names for index 4.
  Command command{"/sdk " + kHostileNames[4].text + "/adb", {}};
  for (const HostileName& name : kHostileNames) {
    command.Add(name.text);
    command.AddPath(name.text);
  }
  // The expected list is the command's own Argv(), so this checks that the text and the argument
  // list agree, whatever Add and AddPath put there.
  EXPECT_EQ(SplitCommandLine(CommandText(command)), command.Argv());
}

struct SplitRow {
  const char* name;
  const char* line;
  Args args;
};

void PrintTo(const SplitRow& row, std::ostream* out) { *out << row.name; }

class WindowsCommandLine : public ::testing::TestWithParam<SplitRow> {};

TEST_P(WindowsCommandLine, SplitsByTheWindowsRules) { EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().args); }

// Backslashes count as escapes just before a quote and stand for themselves elsewhere. Two before
// a quote give one backslash and a quote that opens, so the blank in a\\"b c" is kept; three give
// one backslash and a literal quote. A pair of empty quotes is one empty argument, while an empty
// line has none.
INSTANTIATE_TEST_SUITE_P(Rows, WindowsCommandLine,
                         ::testing::ValuesIn(std::vector<SplitRow>{
                             {"empty", "", {}},
                             {"blanks only", "   \t ", {}},
                             {"runs of blanks", "a  b\tc", {"a", "b", "c"}},
                             {"quoted blank", R"("a b" c)", {"a b", "c"}},
                             {"quotes inside a word", R"(a"b c"d)", {"ab cd"}},
                             {"backslashes without a quote", R"(a\b\\c)", {R"(a\b\\c)"}},
                             {"an escaped quote", R"(a\"b)", {R"(a"b)"}},
                             {"an even run of backslashes before a quote", R"(a\\"b c")", {R"(a\b c)"}},
                             {"an odd run of backslashes before a quote", R"(a\\\"b)", {R"(a\"b)"}},
                             {"empty quotes", R"("")", {""}},
                             {"an unterminated quote", R"("unterminated and spaced)", {"unterminated and spaced"}},
                             {"a quoted program path",
                              R"("C:\sdk\platform-tools\adb" devices)",
                              {R"(C:\sdk\platform-tools\adb)", "devices"}},
                         }),
                         test::RowName<SplitRow>);

}  // namespace
}  // namespace velmora::base
