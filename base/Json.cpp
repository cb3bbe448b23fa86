#include "base/Json.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "base/Utf16.h"
#include "base/Utf8Decoder.h"

namespace velmora::base {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> HexDigit(char c) {
  if (IsDigit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

bool IsUtf8(std::string_view text) {
  // The decoder turns each ill-formed byte into U+FFFD, so well-formed text comes back as it was.
  Utf8Decoder decoder;
  std::string decoded;
  decoder.Feed(text, decoded);
  decoder.Finish(decoded);
  return decoded == text;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<JsonValue> Document() {
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    JsonValue value;
    if (!Value(value, 0)) return Failure{why_};
    SkipSpace();
    if (at_ != text_.size()) return Failure{Where() + "there is more after the value"};
    return value;
  }

 private:
  bool Fail(std::string what) {
    why_ = Where() + what;
    return false;
  }
  std::string Where() const { return "not valid JSON at byte " + std::to_string(at_) + ": "; }
  bool AtEnd() const { return at_ >= text_.size(); }
  char Next() const { return text_[at_]; }

  void SkipSpace() {
    while (!AtEnd() && (Next() == ' ' || Next() == '\t' || Next() == '\n' || Next() == '\r')) ++at_;
  }

  bool Value(JsonValue& value, int depth) {
    SkipSpace();
    if (AtEnd()) return Fail("the text ends where a value should be");
    switch (Next()) {
      case '{': return Object(value, depth + 1);
      case '[': return Array(value, depth + 1);
      case '"': value.kind = JsonValue::Kind::String; return String(value.text);
      case 't':
        value.kind = JsonValue::Kind::Boolean;
        value.boolean = true;
        return Word("true");
      case 'f': value.kind = JsonValue::Kind::Boolean; return Word("false");
      case 'n': value.kind = JsonValue::Kind::Null; return Word("null");
      default: value.kind = JsonValue::Kind::Number; return Number(value.text);
    }
  }

  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("expected a value");
    at_ += word.size();
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(std::string& out) {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t first = at_;
      while (!AtEnd() && IsDigit(Next())) ++at_;
      return at_ > first;
    };
    if (!AtEnd() && Next() == '-') ++at_;
    if (AtEnd() || !IsDigit(Next())) return Fail(at_ == start ? "expected a value" : "a number without digits");
    if (Next() == '0') {
      ++at_;
    } else {
      digits();
    }
    if (!AtEnd() && Next() == '.') {
      ++at_;
      if (!digits()) return Fail("a number without digits after its point");
    }
    if (!AtEnd() && (Next() == 'e' || Next() == 'E')) {
      ++at_;
      if (!AtEnd() && (Next() == '+' || Next() == '-')) ++at_;
      if (!digits()) return Fail("a number without digits in its exponent");
    }
    out.assign(text_.substr(start, at_ - start));
    return true;
  }

  // Four hex digits after "\u".
  bool Hex4(std::uint32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const std::optional<unsigned> digit = AtEnd() ? std::nullopt : HexDigit(Next());
      if (!digit) return Fail("a \\u escape without four hex digits");
      code = code * 16 + *digit;
    }
    return true;
  }

  // After "\u": the character, from a pair of escapes when it is beyond the first plane.
  bool Unicode(std::string& out) {
    const std::size_t start = at_ - 2;
    std::uint32_t code = 0;
    if (!Hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) {
      at_ = start;
      return Fail("a low surrogate without a high one before it");
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.substr(at_, 2) != "\\u") {
        at_ = start;
        return Fail("a high surrogate without a low one after it");
      }
      at_ += 2;
      if (!Hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) {
        at_ = start;
        return Fail("a high surrogate without a low one after it");
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(static_cast<char32_t>(code), out);
    return true;
  }

  bool Escape(std::string& out) {
    ++at_;  // the backslash
    if (AtEnd()) return Fail("the text ends inside a string");
    const char c = Next();
    ++at_;
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': return Unicode(out);
      default: at_ -= 2; return Fail("an escape that JSON does not have");
    }
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (AtEnd()) return Fail("the text ends inside a string");
      const char c = Next();
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character inside a string");
      if (c == '\\') {
        if (!Escape(out)) return false;
      } else {
        out.push_back(c);
        ++at_;
      }
    }
  }

  // After an item or member: true with `more` when a comma follows, true without it at `close`.
  bool Separator(char close, bool& more) {
    SkipSpace();
    if (AtEnd()) return Fail("the text ends inside an array or object");
    if (Next() == ',') {
      ++at_;
      more = true;
      return true;
    }
    if (Next() == close) {
      ++at_;
      more = false;
      return true;
    }
    return Fail(close == ']' ? "expected ',' or ']'" : "expected ',' or '}'");
  }

  bool Array(JsonValue& value, int depth) {
    if (depth > kMaxJsonDepth) return Fail("values nest more than " + std::to_string(kMaxJsonDepth) + " deep");
    value.kind = JsonValue::Kind::Array;
    ++at_;
    SkipSpace();
    if (!AtEnd() && Next() == ']') {
      ++at_;
      return true;
    }
    for (bool more = true; more;) {
      JsonValue& item = value.items.emplace_back();
      if (!Value(item, depth) || !Separator(']', more)) return false;
    }
    return true;
  }

  bool Object(JsonValue& value, int depth) {
    if (depth > kMaxJsonDepth) return Fail("values nest more than " + std::to_string(kMaxJsonDepth) + " deep");
    value.kind = JsonValue::Kind::Object;
    ++at_;
    SkipSpace();
    if (!AtEnd() && Next() == '}') {
      ++at_;
      return true;
    }
    std::set<std::string> names;  // not a search of the members: an object may have many thousands
    for (bool more = true; more;) {
      SkipSpace();
      if (AtEnd() || Next() != '"') return Fail("expected a member's name in quotes");
      const std::size_t nameAt = at_;
      JsonMember member;
      if (!String(member.name)) return false;
      if (!names.insert(member.name).second) {
        at_ = nameAt;
        return Fail("a member's name given twice in one object");
      }
      SkipSpace();
      if (AtEnd() || Next() != ':') return Fail("expected ':' after a member's name");
      ++at_;
      if (!Value(member.value, depth)) return false;
      value.members.push_back(std::move(member));
      if (!Separator('}', more)) return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string why_;
};

}  // namespace

const JsonValue* JsonValue::Member(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  const auto found = std::find_if(members.begin(), members.end(), [&](const JsonMember& m) { return m.name == name; });
  return found == members.end() ? nullptr : &found->value;
}

const std::string* JsonValue::StringMember(std::string_view name) const {
  const JsonValue* member = Member(name);
  return member != nullptr && member->kind == Kind::String ? &member->text : nullptr;
}

Result<JsonValue> ReadJson(std::string_view text) {
  if (!IsUtf8(text)) return Failure{"not valid JSON: it is not UTF-8 text"};
  return Reader(text).Document();
}

}  // namespace velmora::base
