/*
 * Checks that the UTF-8 decoder gives the same text however its input is cut into chunks. One
 * table of inputs and expected outputs goes through three helpers, which feed a fresh decoder the
 * whole input, single bytes, or two parts cut at each position. Feed appends what is complete and
 * holds back an unfinished character; Finish must come last, since it turns what is still held
 * into U+FFFD. The tests at the end look at the output between calls and use a decoder again after
 * Finish.
 */
#include "base/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/RowName.h"

namespace velmora::base {
namespace {

// A string object and not a macro or literal, so that R + "A" joins at run time and the letter is
// not read as part of the hex escape before it.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct Row {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> Rows() {
  // The expected counts follow one rule: the longest good beginning of a character becomes one
  // U+FFFD, and decoding starts again at the byte that broke it. E2 82 before A is such a
  // beginning, so it gives one. E0 must be followed by A0 to BF, so in E0 80 AF the lead fails
  // alone and the two other bytes are strays, which makes three. Rows that contain a zero byte
  // state their length, as in 1 + 2 + 3 + 4 = 10 for the smallest characters.
  return {
      {"empty", "", ""},
      {"ascii", "adb devices\r\n", "adb devices\r\n"},
      {"two bytes", "na\xC3\xAFve", "na\xC3\xAFve"},
      {"three bytes", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
      {"four bytes", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      {"smallest of each length", std::string("\x00\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10),
       std::string("\x00\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10)},
      {"largest of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a" + R + "b"},
      {"two continuation bytes", "\x80\xBF", R + R},
      {"byte FF", "\xFF", R},
      {"bytes F5 to FE", "\xF5\xF8\xFC\xFE", R + R + R + R},
      // F5 begins nothing even when continuation bytes follow, as they would a four-byte lead.
      {"F5 before continuation bytes", "\xF5\x80\x80\x80", R + R + R + R},
      {"overlong two-byte lead C0", "\xC0\xAF", R + R},
      {"overlong two-byte lead C1", "\xC1\xBF", R + R},
      {"overlong three bytes", "\xE0\x80\xAF", R + R + R},
      {"overlong four bytes", "\xF0\x80\x80\xAF", R + R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"lead followed by ascii",
       "\xC3"
       "A",
       R + "A"},
      {"truncated three bytes then ascii",
       "\xE2\x82"
       "A",
       R + "A"},
      {"truncated four bytes then ascii",
       "\xF0\x9F\x98"
       "A",
       R + "A"},
      {"truncated then another lead", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
      {"lead then lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
      {"truncated at the end, two bytes", "ok\xC3", "ok" + R},
      {"truncated at the end, three bytes", "ok\xE2\x82", "ok" + R},
      {"truncated at the end, four bytes", "ok\xF0\x9F\x98", "ok" + R},
      {"zero byte passes", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
}

std::string DecodeWhole(const std::string& input) {
  Utf8Decoder decoder;
  std::string out;
  decoder.Feed(input, out);
  // Without this the rows that are truncated at the end would lose their last U+FFFD.
  decoder.Finish(out);
  return out;
}

std::string DecodeByteByByte(const std::string& input) {
  Utf8Decoder decoder;
  std::string out;
  // The view points at the loop's own variable, which is gone after this step, so the decoder has
  // to keep the bytes of an unfinished character itself.
  for (const char c : input) decoder.Feed(std::string_view(&c, 1), out);
  decoder.Finish(out);
  return out;
}

std::string DecodeSplit(const std::string& input, std::size_t at) {
  Utf8Decoder decoder;
  std::string out;
  const std::string_view all(input);
  decoder.Feed(all.substr(0, at), out);
  decoder.Feed(std::string_view(), out);  // an empty chunk changes nothing
  // When at equals the input's size this part is empty; a larger value would make substr throw.
  decoder.Feed(all.substr(at), out);
  decoder.Finish(out);
  return out;
}

// Each row decoded whole, one byte at a time, and split in two at every position.
class Utf8Decoding : public ::testing::TestWithParam<Row> {};

TEST_P(Utf8Decoding, WholeInput) { EXPECT_EQ(DecodeWhole(GetParam().input), GetParam().expected); }

TEST_P(Utf8Decoding, OneByteAtATime) { EXPECT_EQ(DecodeByteByByte(GetParam().input), GetParam().expected); }

TEST_P(Utf8Decoding, EverySplitPosition) {
  const Row& row = GetParam();
  // Both ends are included, so the first or the last part is empty once, and an empty input still
  // gets one run.
  for (std::size_t at = 0; at <= row.input.size(); ++at) {
    EXPECT_EQ(DecodeSplit(row.input, at), row.expected) << "split at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8Decoding, ::testing::ValuesIn(Rows()), test::RowName<Row>);

TEST(Utf8Decoder, CharacterStraddlingTwoChunksStaysWhole) {
  Utf8Decoder decoder;
  std::string out;
  // The euro sign E2 82 AC arrives in three chunks, one byte in each, and must come out in one
  // piece with the last.
  decoder.Feed("abc\xE2", out);
  EXPECT_EQ(out, "abc");  // the unfinished character is held back
  decoder.Feed("\x82", out);
  EXPECT_EQ(out, "abc");
  decoder.Feed("\xAC!", out);
  EXPECT_EQ(out, "abc\xE2\x82\xAC!");
  // The character was completed, so nothing is held and Finish adds nothing.
  decoder.Finish(out);
  EXPECT_EQ(out, "abc\xE2\x82\xAC!");
}

TEST(Utf8Decoder, FinishEndsAnUnfinishedCharacterAndResets) {
  Utf8Decoder decoder;
  std::string out;
  // Two bytes of a four-byte character are held, and Finish makes one U+FFFD of them. If the lead
  // outlived Finish, the 98 80 fed later would complete U+1F600 and not give two more
  // replacements.
  decoder.Feed("\xF0\x9F", out);
  decoder.Finish(out);
  EXPECT_EQ(out, R);
  decoder.Finish(out);  // nothing left over
  EXPECT_EQ(out, R);
  decoder.Feed("\x98\x80", out);  // the old lead is gone: these are stray continuation bytes
  EXPECT_EQ(out, R + R + R);
}

TEST(Utf8Decoder, AppendsToWhatIsThere) {
  Utf8Decoder decoder;
  // Feed must add to the caller's text and not replace it, which the helpers above rely on when
  // they collect several chunks in one string.
  std::string out = "kept ";
  decoder.Feed("\xC3\xA9", out);
  EXPECT_EQ(out, "kept \xC3\xA9");
}

}  // namespace
}  // namespace velmora::base
