#include "Manifest.h"

#include <algorithm>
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
  if (indent == std::string_view::npos || line.size() < indent + 3 || line[indent + 1] != ':' ||
      line[indent + 2] != ' ') {
    return std::nullopt;
  }
  return TreeLine{indent, line[indent], line.substr(indent + 3)};
}

// "manifest (line=2)" -> "manifest"
std::string_view ElementName(std::string_view body) { return body.substr(0, body.find(' ')); }

// `android:name(0x01010003)=".Main" (Raw: ".Main")` -> name "android:name", value ".Main".
bool ReadAttribute(std::string_view body, std::string_view& name, std::string& value) {
  std::size_t equals = body.find('=');
  if (equals == std::string_view::npos) {
    return false;
  }
  name = body.substr(0, std::min(equals, body.find('(')));
  std::string_view rest = body.substr(equals + 1);
  if (rest.empty() || rest.front() != '"') {
    return false;
  }
  std::size_t close = rest.find('"', 1);
  if (close == std::string_view::npos) {
    return false;
  }
  value.assign(rest.substr(1, close - 1));
  return true;
}

}  // namespace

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
  bool inActivity = false;
  while (!xmltree.empty()) {
    std::size_t end = xmltree.find('\n');
    std::string_view line = xmltree.substr(0, end);
    xmltree.remove_prefix(end == std::string_view::npos ? xmltree.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    std::optional<TreeLine> entry = ReadTreeLine(line);
    if (!entry) {
      continue;
    }
    if (entry->kind == 'E') {
      while (!open.empty() && open.back().first >= entry->indent) {
        open.pop_back();
      }
      std::string name(ElementName(entry->body));
      inActivity = (name == "activity" || name == "activity-alias") && open.size() == 2 &&
                   open[0].second == "manifest" && open[1].second == "application";
      open.emplace_back(entry->indent, std::move(name));
      continue;
    }
    if (entry->kind != 'A' || open.empty()) {
      continue;
    }
    std::string_view attribute;
    std::string value;
    if (!ReadAttribute(entry->body, attribute, value)) {
      continue;
    }
    if (open.size() == 1 && open[0].second == "manifest" && attribute == "package") {
      info.name = value;
    } else if (inActivity && open.back().first < entry->indent && attribute == "android:name") {
      declared.push_back(std::move(value));
    }
  }
  for (const std::string& name : declared) {
    info.activities.insert(QualifyManifestClass(info.name, name));
  }
  return info;
}

std::optional<Component> ParseComponent(std::string_view text) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= text.size()) {
    return std::nullopt;
  }
  Component component{std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
  if (component.className.front() == '.') {
    component.className.insert(0, component.package);
  }
  return component;
}

std::string ShortComponent(const Component& component) {
  const std::string& cls = component.className;
  const std::string& pkg = component.package;
  if (cls.size() > pkg.size() && cls.compare(0, pkg.size(), pkg) == 0 && cls[pkg.size()] == '.') {
    return pkg + "/" + cls.substr(pkg.size());
  }
  return pkg + "/" + cls;
}

}  // namespace velmora::devicesim
