// The strict JSON reader: documents read to the values they hold (escapes, surrogate pairs, the
// nesting limit), and text that is not JSON refused with what is wrong and where.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/Json.h"
#include "tests/support/RowName.h"

namespace velmora::base {
namespace {

using test::RowName;

// The value in one compact form: strings with '"', '\' and control characters escaped, the rest
// of their bytes as they are, so that a row can state what was read.
std::string Compact(const JsonValue& value) {
  // Arrays and objects call this function again for what they hold, so one string shows the whole
  // tree and a row can compare it in a single step.
  switch (value.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return value.boolean ? "true" : "false";
    // The number's text is taken as the reader kept it, so 1e3 must come back as 1e3 and not as
    // 1000.
    case JsonValue::Kind::Number: return value.text;
    case JsonValue::Kind::String: {
      std::string out = "\"";
      // The cast below matters where char is signed: without it a UTF-8 byte such as 0xC3 would be
      // negative, count as less than 0x20 and be written as an escape.
      for (const char c : value.text) {
        if (c == '"' || c == '\\') {
          out += '\\';
          out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
      }
      return out + "\"";
    }
    case JsonValue::Kind::Array: {
      std::string out = "[";
      // The text is longer than its opening bracket once an item has been added, because even an
      // empty string compacts to two quotes. So the first item gets no comma and the later ones
      // do.
      for (const JsonValue& item : value.items) out += (out.size() > 1 ? "," : "") + Compact(item);
      return out + "]";
    }
    case JsonValue::Kind::Object: {
      std::string out = "{";
      for (const JsonMember& member : value.members) {
        // The name is wrapped in a string value so that it is quoted and escaped by the same rules
        // as any other string. Members are written in the order they are held, which lets a row
        // check that order.
        JsonValue name;
        name.kind = JsonValue::Kind::String;
        name.text = member.name;
        out += (out.size() > 1 ? "," : "") + Compact(name) + ":" + Compact(member.value);
      }
      return out + "}";
    }
  }
  // Each case above returns, so this is reached just for a kind that the switch does not list.
  return "?";
}

struct JsonRow {
  const char* name;
  std::string text;
  // Valid and refused rows share this field and the one test below, which is why a failure's
  // sentence can stand where a value would.
  std::string read;  // the value in compact form, or the failure's sentence
};

void PrintTo(const JsonRow& row, std::ostream* out) { *out << row.name; }

class ReadJsonRows : public ::testing::TestWithParam<JsonRow> {};

TEST_P(ReadJsonRows, ReadsTheValueOrSaysWhatIsWrong) {
  const Result<JsonValue> value = ReadJson(GetParam().text);
  // If a valid row is refused, its sentence is compared with the expected value, so the test's
  // output says why it was refused.
  EXPECT_EQ(value ? Compact(value.Value()) : value.Why(), GetParam().read);
}

// Arrays inside one another with the innermost empty: a depth of 3 gives [[[]]].
std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Valid, ReadJsonRows,
    ::testing::Values(JsonRow{"every kind of value", R"([null,true,false,0,-0.5,1e3,2E-2,12.5e+1,"",{},[]])",
                              R"([null,true,false,0,-0.5,1e3,2E-2,12.5e+1,"",{},[]])"},
                      JsonRow{"white space wherever it may be", " \t{ \"a\" :\r\n[ 1 , 2 ] }\n ", R"({"a":[1,2]})"},
                      JsonRow{"members in their order", R"({"b":1,"a":{"c":"d"}})", R"({"b":1,"a":{"c":"d"}})"},
                      JsonRow{"short escapes", R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\u0008\u000c\u000a\u000d\u0009")"},
                      JsonRow{"u escapes in UTF-8", R"("\u0041\u00e9\u20AC")", "\"A\xC3\xA9\xE2\x82\xAC\""},
                      JsonRow{"a surrogate pair", R"("\ud83d\ude00 \uD834\uDD1E")",
                              "\"\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E\""},
                      JsonRow{"an escaped NUL is a character", R"("a\u0000b")", R"("a\u0000b")"},
                      JsonRow{"UTF-8 as it is", "\"\xE6\x97\xA5\xE6\x9C\xAC\"", "\"\xE6\x97\xA5\xE6\x9C\xAC\""},
                      JsonRow{"a byte order mark before it", "\xEF\xBB\xBF{}", "{}"},
                      JsonRow{"nested as deep as allowed", Nested(kMaxJsonDepth), Nested(kMaxJsonDepth)}),
    RowName<JsonRow>);

INSTANTIATE_TEST_SUITE_P(
    Refused, ReadJsonRows,
    ::testing::Values(
        JsonRow{"empty text", "", "not valid JSON at byte 0: the text ends where a value should be"},
        JsonRow{"only white space", " \n", "not valid JSON at byte 2: the text ends where a value should be"},
        JsonRow{"trailing garbage", "{} x", "not valid JSON at byte 3: there is more after the value"},
        JsonRow{"two values", "1 2", "not valid JSON at byte 2: there is more after the value"},
        JsonRow{"a leading zero", "01", "not valid JSON at byte 1: there is more after the value"},
        JsonRow{"an unterminated string", R"(["abc)", "not valid JSON at byte 5: the text ends inside a string"},
        JsonRow{"an unterminated array", "[1,2", "not valid JSON at byte 4: the text ends inside an array or object"},
        JsonRow{"an unterminated object", R"({"a":1)",
                "not valid JSON at byte 6: the text ends inside an array or object"},
        JsonRow{"a backslash at the end", R"("a\)", "not valid JSON at byte 3: the text ends inside a string"},
        JsonRow{"a member without a value", R"({"a":})", "not valid JSON at byte 5: expected a value"},
        JsonRow{"a trailing comma in an array", "[1,]", "not valid JSON at byte 3: expected a value"},
        JsonRow{"a trailing comma in an object", R"({"a":1,})",
                "not valid JSON at byte 7: expected a member's name in quotes"},
        JsonRow{"single quotes", "{'a':1}", "not valid JSON at byte 1: expected a member's name in quotes"},
        JsonRow{"no colon", R"({"a" 1})", "not valid JSON at byte 5: expected ':' after a member's name"},
        JsonRow{"no comma between items", "[1 2]", "not valid JSON at byte 3: expected ',' or ']'"},
        JsonRow{"no comma between members", R"({"a":1 "b":2})", "not valid JSON at byte 7: expected ',' or '}'"},
        JsonRow{"a member given twice", R"({"a":1,"a":2})",
                "not valid JSON at byte 7: a member's name given twice in one object"},
        JsonRow{"a depth bomb", Nested(100000), "not valid JSON at byte 64: values nest more than 64 deep"},
        JsonRow{"objects one too deep", std::string(kMaxJsonDepth, '[') + "{}",
                "not valid JSON at byte 64: values nest more than 64 deep"},
        JsonRow{"an unknown escape", R"("\x41")", "not valid JSON at byte 1: an escape that JSON does not have"},
        JsonRow{"an escaped single quote", R"("\'")", "not valid JSON at byte 1: an escape that JSON does not have"},
        JsonRow{"a short u escape", R"("\u12")", "not valid JSON at byte 5: a \\u escape without four hex digits"},
        JsonRow{"a u escape with a non-hex digit", R"("\u00g0")",
                "not valid JSON at byte 5: a \\u escape without four hex digits"},
        JsonRow{"a lone high surrogate", R"("\ud83d")",
                "not valid JSON at byte 1: a high surrogate without a low one after it"},
        JsonRow{"a high surrogate before another character", R"("\ud83d\u0041")",
                "not valid JSON at byte 1: a high surrogate without a low one after it"},
        JsonRow{"a lone low surrogate", R"("x\ude00")",
                "not valid JSON at byte 2: a low surrogate without a high one before it"},
        JsonRow{"a tab inside a string", "\"a\tb\"", "not valid JSON at byte 2: a control character inside a string"},
        JsonRow{"a line break inside a string", "\"a\nb\"",
                "not valid JSON at byte 2: a control character inside a string"},
        JsonRow{"a minus alone", "-", "not valid JSON at byte 1: a number without digits"},
        JsonRow{"a point without digits", "1.", "not valid JSON at byte 2: a number without digits after its point"},
        JsonRow{"an exponent without digits", "1e+",
                "not valid JSON at byte 3: a number without digits in its exponent"},
        JsonRow{"a plus sign", "+1", "not valid JSON at byte 0: expected a value"},
        JsonRow{"a word cut short", "tru", "not valid JSON at byte 0: expected a value"},
        JsonRow{"a capital word", "True", "not valid JSON at byte 0: expected a value"},
        JsonRow{"not a number", "NaN", "not valid JSON at byte 0: expected a value"},
        JsonRow{"bytes that are not UTF-8", "\"\xC3\x28\"", "not valid JSON: it is not UTF-8 text"},
        JsonRow{"a surrogate written in UTF-8", "\"\xED\xA0\x80\"", "not valid JSON: it is not UTF-8 text"}),
    RowName<JsonRow>);

TEST(JsonValue, FindsMembersByNameAndKind) {
  const Result<JsonValue> value = ReadJson(R"({"package_name":"com.example.game","xapk_version":2,"list":[]})");
  ASSERT_TRUE(value) << value.Why();
  // The fatal form ends the test here on null, before the next line dereferences the pointer.
  ASSERT_NE(value->StringMember("package_name"), nullptr);
  EXPECT_EQ(*value->StringMember("package_name"), "com.example.game");
  // The member exists but holds a number, so asking for it as a string gives null, just as a
  // missing one would. Member, below, finds it whatever its kind.
  EXPECT_EQ(value->StringMember("xapk_version"), nullptr);
  ASSERT_NE(value->Member("xapk_version"), nullptr);
  EXPECT_EQ(value->Member("xapk_version")->text, "2");
  EXPECT_EQ(value->Member("missing"), nullptr);
  // The list is an array and has no members, so the lookup gives null instead of failing.
  EXPECT_EQ(value->Member("list")->Member("anything"), nullptr);
}

}  // namespace
}  // namespace velmora::base
