#pragma once
// A table row's name as GoogleTest lists it: the row's words joined, each begun with a capital,
// anything but ASCII letters and digits dropped ("LF CR is two breaks" -> "LFCRIsTwoBreaks").

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmora::test {

inline std::string CaseName(std::string_view text) {
  std::string name;
  bool upper = true;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P, over rows with a `name` member.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return CaseName(info.param.name);
}

}  // namespace velmora::test
