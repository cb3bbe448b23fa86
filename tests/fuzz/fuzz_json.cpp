// Property: whatever the text, reading it fails with a sentence, or gives a value nested no deeper
// than the limit that, written out again as JSON, reads back to the very same value.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace {

using velmora::base::JsonMember;
using velmora::base::JsonValue;

void Check(bool condition) {
  if (!condition) std::abort();
}

void WriteString(const std::string& text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The value as JSON text; its depth in `depth`.
void Write(const JsonValue& value, std::string& out, int level, int& depth) {
  if (level > depth) depth = level;
  switch (value.kind) {
    case JsonValue::Kind::Null: out += "null"; return;
    case JsonValue::Kind::Boolean: out += value.boolean ? "true" : "false"; return;
    case JsonValue::Kind::Number: out += value.text; return;
    case JsonValue::Kind::String: WriteString(value.text, out); return;
    case JsonValue::Kind::Array:
      out += '[';
      for (const JsonValue& item : value.items) {
        if (&item != &value.items.front()) out += ',';
        Write(item, out, level + 1, depth);
      }
      out += ']';
      return;
    case JsonValue::Kind::Object:
      out += '{';
      for (const JsonMember& member : value.members) {
        if (&member != &value.members.front()) out += ',';
        WriteString(member.name, out);
        out += ':';
        Write(member.value, out, level + 1, depth);
      }
      out += '}';
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::base::ReadJson;
  const auto value = ReadJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) {
    Check(value.Why().starts_with("not valid JSON"));
    return 0;
  }
  std::string written;
  int depth = 0;
  Write(value.Value(), written, 0, depth);
  // The outermost value is at level 0: the items of the innermost of the deepest containers allowed
  // are at the limit.
  Check(depth <= velmora::base::kMaxJsonDepth);
  const auto again = ReadJson(written);
  Check(again.Ok());
  std::string rewritten;
  int ignored = 0;
  Write(again.Value(), rewritten, 0, ignored);
  Check(rewritten == written);
  return 0;
}
