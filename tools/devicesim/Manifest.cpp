/*
 * Reads package facts out of aapt's indented xmltree text and converts component names between
 * their short and full forms. ReadManifestTree goes through the listing line by line, rebuilding
 * the element nesting from indentation alone, and keeps an attribute only when it sits at the
 * expected depth. Lines that do not parse are skipped, so unreadable text yields a PackageInfo
 * with an empty name instead of an error. Activity names are collected first and qualified at the
 * end.
 */
#include "Manifest.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace velmora::devicesim {

namespace {

struct TreeLine {
  std::size_t indent = 0;
  char kind = 0;          // 'E' element, 'A' attribute, 'N' namespace
  std::string_view body;  // after "E: " or "A: "
};

std::optional<TreeLine> ReadTreeLine(std::string_view line) {
  std::size_t indent = line.find_first_not_of(' ');
  // The length is checked before the two characters after the kind are read. The kind itself is
  // not judged here; the caller skips those it has no use for.
  if (indent == std::string_view::npos || line.size() < indent + 3 || line[indent + 1] != ':' ||
      line[indent + 2] != ' ') {
    return std::nullopt;
  }
  return TreeLine{indent, line[indent], line.substr(indent + 3)};
}

// "manifest (line=2)" -> "manifest"
std::string_view ElementName(std::string_view body) { return body.substr(0, body.find(' ')); }

struct AttributeValue {
  std::string text;                     // a string value
  std::optional<std::uint32_t> number;  // a typed value: integer or boolean
};

// `android:name(0x01010003)=".Main" (Raw: ".Main")` -> name "android:name", text ".Main";
// `android:versionCode(0x0101021b)=(type 0x10)0x23` -> number 35 (aapt prints every integer and
// boolean in hex; true is 0xffffffff).
bool ReadAttribute(std::string_view body, std::string_view& name, AttributeValue& value) {
  std::size_t equals = body.find('=');
  if (equals == std::string_view::npos) {
    return false;
  }
  // The name ends at the parenthesis of the resource id or at the equals sign, whichever comes
  // first. In `package="a.b" (Raw: "a.b")` the parenthesis comes after the value, so the equals
  // sign must win.
  name = body.substr(0, std::min(equals, body.find('(')));
  std::string_view rest = body.substr(equals + 1);
  if (rest.substr(0, 6) == "(type ") {
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos || rest.substr(close + 1, 2) != "0x") {
      return false;
    }
    std::string_view digits = rest.substr(close + 3);
    std::uint32_t number = 0;
    // from_chars accepts no "0x", which is why the digits start after it. A number beyond 32 bits
    // is an error, and the attribute is then ignored.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    if (error != std::errc() || end == digits.data()) {
      return false;
    }
    value.number = number;
    return true;
  }
  if (rest.empty() || rest.front() != '"') {
    return false;
  }
  // The value ends at the next quote; the Raw copy after it is not read.
  std::size_t close = rest.find('"', 1);
  if (close == std::string_view::npos) {
    return false;
  }
  value.text.assign(rest.substr(1, close - 1));
  return true;
}

// An SDK level given as a number or as text; a codename ("UpsideDownCake") is a preview, which
// Android ranks above every released level.
std::optional<int> SdkLevel(const AttributeValue& value) {
  constexpr int kPreview = 10000;
  if (value.number) {
    return static_cast<int>(*value.number);
  }
  int level = 0;
  auto [end, error] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), level);
  // The whole text must be digits to count as a level: "33" gives 33, a codename gives kPreview,
  // and empty text gives nothing, so the caller's fallback applies.
  if (error == std::errc() && end == value.text.data() + value.text.size()) {
    return level;
  }
  return value.text.empty() ? std::nullopt : std::optional<int>(kPreview);
}

}  // namespace

// For package "a.b", both ".Main" and "Main" become "a.b.Main", while "c.Main" stays as it is.
std::string QualifyManifestClass(std::string_view package, std::string_view name) {
  if (!name.empty() && name.front() == '.') {
    return std::string(package).append(name);
  }
  if (name.find('.') == std::string_view::npos) {
    return std::string(package).append(".").append(name);
  }
  return std::string(name);
}

PackageInfo ReadManifestTree(std::string_view xmltree) {
  PackageInfo info;
  std::vector<std::pair<std::size_t, std::string>> open;  // indent and name of the open elements
  std::vector<std::string> declared;
  std::optional<int> minSdk;
  std::optional<int> targetSdk;
  bool inActivity = false;
  while (!xmltree.empty()) {
    std::size_t end = xmltree.find('\n');
    std::string_view line = xmltree.substr(0, end);
    // The last line may have no line break. That case is handled apart because npos + 1 wraps to
    // 0, which would remove nothing and loop forever.
    xmltree.remove_prefix(end == std::string_view::npos ? xmltree.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    std::optional<TreeLine> entry = ReadTreeLine(line);
    if (!entry) {
      continue;
    }
    if (entry->kind == 'E') {
      // Closes siblings and anything deeper, leaving only the new element's ancestors. With
      // manifest at 2, application at 4 and an activity at 6, another activity at 6 drops the
      // first and leaves two open.
      while (!open.empty() && open.back().first >= entry->indent) {
        open.pop_back();
      }
      std::string name(ElementName(entry->body));
      // Evaluated before the element is pushed, so a size of 2 means manifest and application are
      // its only ancestors. Each new element sets the flag afresh, which keeps the android:name of
      // an action inside an activity's intent-filter from being taken for an activity.
      inActivity = (name == "activity" || name == "activity-alias") && open.size() == 2 &&
                   open[0].second == "manifest" && open[1].second == "application";
      open.emplace_back(entry->indent, std::move(name));
      continue;
    }
    // An attribute belongs to the innermost open element and must be indented deeper than it.
    if (entry->kind != 'A' || open.empty() || open.back().first >= entry->indent) {
      continue;
    }
    std::string_view attribute;
    AttributeValue value;
    if (!ReadAttribute(entry->body, attribute, value) || open[0].second != "manifest") {
      continue;
    }
    const std::string& element = open.back().second;
    if (open.size() == 1 && attribute == "package") {
      info.name = value.text;
    } else if (open.size() == 1 && attribute == "split") {
      info.split = value.text;
    } else if (open.size() == 1 && attribute == "android:versionCode" && value.number) {
      // Only a typed value is taken; a version code given as text leaves the default 0.
      info.versionCode = *value.number;
    } else if (open.size() == 2 && element == "uses-sdk" && attribute == "android:minSdkVersion") {
      minSdk = SdkLevel(value);
    } else if (open.size() == 2 && element == "uses-sdk" && attribute == "android:targetSdkVersion") {
      targetSdk = SdkLevel(value);
    } else if (open.size() == 2 && element == "application" && attribute == "android:testOnly") {
      // aapt prints a true boolean as 0xffffffff, so any nonzero number counts, as does the text
      // "true".
      info.testOnly = value.number.value_or(0) != 0 || value.text == "true";
    } else if (open.size() == 2 && element == "application" && attribute == "android:isSplitRequired") {
      info.splitRequired = value.number.value_or(0) != 0 || value.text == "true";
    } else if (inActivity && attribute == "android:name") {
      declared.push_back(std::move(value.text));
    }
  }
  // Qualifying waits until the listing is read, when the package name is settled. The set drops
  // duplicates.
  for (const std::string& name : declared) {
    info.activities.insert(QualifyManifestClass(info.name, name));
  }
  // With minSdkVersion 21 and no usable target the result is 21; with neither it is 1.
  info.targetSdk = targetSdk.value_or(minSdk.value_or(1));
  return info;
}

std::optional<Component> ParseComponent(std::string_view text) {
  std::size_t slash = text.find('/');
  // Both sides of the slash must be non-empty, which also makes the later call to front() valid.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= text.size()) {
    return std::nullopt;
  }
  Component component{std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
  // Only a leading dot is expanded. Unlike in QualifyManifestClass, a class without any dot is
  // kept as written.
  if (component.className.front() == '.') {
    component.className.insert(0, component.package);
  }
  return component;
}

std::string ShortComponent(const Component& component) {
  const std::string& cls = component.className;
  const std::string& pkg = component.package;
  // The dot after the prefix must match too: class "a.bc.X" starts with package "a.b" but lies
  // outside it and is printed in full. The size test comes first so that this index is within the
  // class name. The dot is kept, so "a.b.X" becomes "a.b/.X", which ParseComponent turns back.
  if (cls.size() > pkg.size() && cls.compare(0, pkg.size(), pkg) == 0 && cls[pkg.size()] == '.') {
    return pkg + "/" + cls.substr(pkg.size());
  }
  return pkg + "/" + cls;
}

}  // namespace velmora::devicesim
