#include "workflow/LauncherActivity.h"

#include <array>
#include <cstddef>

namespace velmora::workflow {
namespace {

// Attributes are told by their resource id: aapt prints whatever prefix the manifest bound to the
// Android namespace, and some build tools strip attribute names altogether.
constexpr std::string_view kNameAttribute = "(0x01010003)";
constexpr std::string_view kEnabledAttribute = "(0x0101000e)";
constexpr std::string_view kBooleanFalse = "(type 0x12)0x0";
constexpr std::string_view kRawPart = " (Raw: ";
constexpr std::string_view kMainAction = "android.intent.action.MAIN";
constexpr std::string_view kLauncherCategory = "android.intent.category.LAUNCHER";

struct Record {
  std::size_t indent = 0;
  char type = 0;          // 'E' element, 'A' attribute, 'N' namespace
  std::string_view body;  // after "E: ", continuation lines included
};

// The record type of the line at `start` (0 when it is none) and its indentation.
char RecordTypeAt(std::string_view text, std::size_t start, std::size_t& indent) {
  std::size_t i = start;
  while (i < text.size() && text[i] == ' ') ++i;
  if (text.size() - i < 3 || text[i + 1] != ':' || text[i + 2] != ' ') return 0;
  const char type = text[i];
  if (type != 'E' && type != 'A' && type != 'N') return 0;
  indent = i - start;
  return type;
}

// Cuts the listing into records without copying it.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text), next_(RecordStartFrom(0)) {}

  bool Next(Record& record) {
    if (next_ >= text_.size()) return false;
    const std::size_t start = next_;
    record.type = RecordTypeAt(text_, start, record.indent);
    const std::size_t lineEnd = text_.find('\n', start);
    next_ = lineEnd == std::string_view::npos ? text_.size() : RecordStartFrom(lineEnd + 1);
    // The record ends at the line break in front of the next one, or with the text.
    const std::size_t end = next_ < text_.size() ? next_ - 1 : text_.size();
    const std::size_t bodyStart = start + record.indent + 3;
    record.body = text_.substr(bodyStart, end - bodyStart);
    return true;
  }

 private:
  // The first line start at or after `lineStart` that begins a record, or the text's size.
  std::size_t RecordStartFrom(std::size_t lineStart) const {
    std::size_t indent = 0;
    while (lineStart < text_.size() && RecordTypeAt(text_, lineStart, indent) == 0) {
      const std::size_t lineEnd = text_.find('\n', lineStart);
      if (lineEnd == std::string_view::npos) return text_.size();
      lineStart = lineEnd + 1;
    }
    return lineStart < text_.size() ? lineStart : text_.size();
  }

  std::string_view text_;
  std::size_t next_;
};

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The quoted text at the start of `text`, escapes kept (aapt puts "\" before '"' and "\"), and
// what follows its closing quote. False when `text` starts with no complete quoted text.
bool ReadQuoted(std::string_view text, std::string_view& content, std::string_view& rest) {
  if (text.empty() || text.front() != '"') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      content = text.substr(1, i - 1);
      rest = text.substr(i + 1);
      return true;
    }
  }
  return false;
}

// A string attribute's value: its "(Raw: ...)" part when there is one, else the quoted value.
// Empty for a value that is no string (a resource reference, a number) or is cut short.
std::string_view StringValue(std::string_view value) {
  std::string_view quoted;
  std::string_view rest;
  if (!ReadQuoted(value, quoted, rest)) return {};
  if (!rest.starts_with(kRawPart)) return quoted;
  std::string_view raw;
  return ReadQuoted(rest.substr(kRawPart.size()), raw, rest) ? raw : std::string_view{};
}

// Only a literal false disables; a resource reference may be true on the device.
bool IsFalse(std::string_view value) {
  return value.starts_with(kBooleanFalse) &&
         (value.size() == kBooleanFalse.size() || !IsAsciiAlnum(value[kBooleanFalse.size()]));
}

std::string_view ElementName(std::string_view body) { return body.substr(0, body.find_first_of(" \r\n")); }

enum class Kind : unsigned char { Manifest, Application, Component, Filter, Action, Category, Other };

Kind ChildKind(Kind parent, std::string_view name) {
  switch (parent) {
    case Kind::Manifest: return name == "application" ? Kind::Application : Kind::Other;
    case Kind::Application: return name == "activity" || name == "activity-alias" ? Kind::Component : Kind::Other;
    case Kind::Component: return name == "intent-filter" ? Kind::Filter : Kind::Other;
    case Kind::Filter:
      if (name == "action") return Kind::Action;
      return name == "category" ? Kind::Category : Kind::Other;
    default: return Kind::Other;
  }
}

// Walks the element tree record by record. Only the chain of elements that can matter gets a
// frame; everything under an `Other` element is skipped, so the depth is bounded.
class LauncherSearch {
 public:
  // False once the answer is known.
  bool Feed(const Record& record) {
    CloseFrom(record.indent);
    if (!over_ && record.type == 'E') Open(record.indent, ElementName(record.body));
    if (!over_ && record.type == 'A' && depth_ > 0) Attribute(frames_[depth_ - 1].kind, record.body);
    return !over_;
  }

  std::string_view Finish() {
    CloseFrom(0);
    return chosen_ ? chosenName_ : fallbackName_;
  }

 private:
  struct Frame {
    std::size_t indent;
    Kind kind;
  };

  // Closes every open element indented at least as deep as a record at `indent`.
  void CloseFrom(std::size_t indent) {
    while (!over_ && depth_ > 0 && frames_[depth_ - 1].indent >= indent) Close(frames_[--depth_].kind);
  }

  void Open(std::size_t indent, std::string_view name) {
    if (depth_ == 0) {
      // The listing has a single root; anything after it is not this manifest.
      over_ = manifestSeen_ || name != "manifest";
      manifestSeen_ = true;
      if (!over_) frames_[depth_++] = {indent, Kind::Manifest};
      return;
    }
    const Kind parent = frames_[depth_ - 1].kind;
    if (parent == Kind::Other) return;
    const Kind kind = ChildKind(parent, name);
    if (kind == Kind::Component) component_ = {};
    if (kind == Kind::Filter) filter_ = {};
    frames_[depth_++] = {indent, kind};
  }

  void Attribute(Kind owner, std::string_view body) {
    if (owner != Kind::Application && owner != Kind::Component && owner != Kind::Action && owner != Kind::Category) {
      return;
    }
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = body.substr(0, equals);
    const std::string_view value = body.substr(equals + 1);
    // A disabled application starts none of its components, whatever their own state. Its
    // attributes come before its children, so nothing has been chosen yet.
    if (owner == Kind::Application) {
      if (key.ends_with(kEnabledAttribute) && IsFalse(value)) over_ = true;
      return;
    }
    if (owner == Kind::Component && key.ends_with(kEnabledAttribute)) component_.disabled = IsFalse(value);
    if (!key.ends_with(kNameAttribute)) return;
    const std::string_view name = StringValue(value);
    if (owner == Kind::Component) component_.name = name;
    if (owner == Kind::Action && name == kMainAction) filter_.main = true;
    if (owner == Kind::Category && name == kLauncherCategory) filter_.launcher = true;
  }

  void Close(Kind kind) {
    if (kind == Kind::Manifest) over_ = true;
    if (kind == Kind::Filter) {
      component_.main = component_.main || filter_.main;
      component_.launcher = component_.launcher || (filter_.main && filter_.launcher);
    }
    if (kind != Kind::Component || component_.disabled) return;
    if (component_.launcher) {
      chosen_ = true;
      chosenName_ = component_.name;
      over_ = true;
    } else if (component_.main && !fallbackSeen_) {
      fallbackSeen_ = true;
      fallbackName_ = component_.name;
    }
  }

  struct Component {
    std::string_view name;
    bool disabled = false;
    bool main = false;
    bool launcher = false;
  };
  struct Filter {
    bool main = false;
    bool launcher = false;
  };

  // Manifest, application, component, filter, action or category, and one Other.
  std::array<Frame, 6> frames_{};
  std::size_t depth_ = 0;
  bool manifestSeen_ = false;
  bool over_ = false;
  Component component_;
  Filter filter_;
  bool chosen_ = false;
  std::string_view chosenName_;
  bool fallbackSeen_ = false;
  std::string_view fallbackName_;
};

}  // namespace

std::string_view FindLauncherActivity(std::string_view tree) {
  RecordReader reader(tree);
  LauncherSearch search;
  Record record;
  while (reader.Next(record) && search.Feed(record)) {
  }
  return search.Finish();
}

}  // namespace velmora::workflow
