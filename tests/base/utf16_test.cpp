// The one UTF-8/UTF-16 pair: well-formed text round-trips whole, and what is not well formed
// becomes one U+FFFD, on both sides.

#include "base/Utf16.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"

namespace velmora::base {
namespace {

struct WellFormedRow {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

void PrintTo(const WellFormedRow& row, std::ostream* out) { *out << row.name; }

class WellFormedText : public ::testing::TestWithParam<WellFormedRow> {};

// Each direction is compared with a written-out text, not with the other's result, so two mistakes
// that cancel each other out cannot pass.
TEST_P(WellFormedText, RoundTrips) {
  EXPECT_EQ(ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(ToUtf8(GetParam().utf16), GetParam().utf8);
}

// The last row gives its length of 3 because a string built from the bare literal would end at the
// zero. The emoji is four bytes in UTF-8 and two units in UTF-16.
INSTANTIATE_TEST_SUITE_P(Rows, WellFormedText,
                         ::testing::ValuesIn(std::vector<WellFormedRow>{
                             {"empty", "", u""},
                             {"a path", "C:\\Android\\sdk\\game.apk", u"C:\\Android\\sdk\\game.apk"},
                             {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
                             {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
                             {"a surrogate pair", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
                             {"a zero character", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                         }),
                         test::RowName<WellFormedRow>);

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
  // The literal is in two parts because a hex escape takes in all the hex digits after it, and b
  // is one.
  EXPECT_EQ(ToUtf16("a\xFF"
                    "b"),
            u"a\uFFFDb");
  // E2 82 is a good beginning of one character, so the two bytes become one replacement, not two.
  EXPECT_EQ(ToUtf16("x\xE2\x82"), u"x\uFFFD");                // cut short at the end
  EXPECT_EQ(ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"),
            "\xEF\xBF\xBD"
            "a");                                                          // lone high
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");  // lone low
}

}  // namespace
}  // namespace velmora::base
