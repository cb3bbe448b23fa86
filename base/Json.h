#pragma once
// A strict reader of JSON text, for the small documents that archives carry. The whole text is
// one value in UTF-8 (a byte order mark before it is skipped), with nothing after it but white
// space; strings hold no raw control character and only the escapes JSON has, a \u escape of a
// surrogate only as half of a pair; no object names a member twice, since readers that keep the
// first and readers that keep the last would see different documents; values nest at most
// kMaxJsonDepth deep. Anything else is a Failure saying what is wrong and at which byte (counted
// from 0). Pure: nothing throws. Bounding the text's size is the caller's.

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace velmora::base {

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;             // Boolean
  std::string text;                 // String: its characters in UTF-8; Number: as written
  std::vector<JsonValue> items;     // Array, in order
  std::vector<JsonMember> members;  // Object, in order

  // The member `name` of an object; null when there is none, or this is no object.
  const JsonValue* Member(std::string_view name) const;
  // The member `name` when it is a string; null otherwise.
  const std::string* StringMember(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

inline constexpr int kMaxJsonDepth = 64;

Result<JsonValue> ReadJson(std::string_view text);

}  // namespace velmora::base
