// The text helpers that the readers of tool answers share: lines broken as the device list reads
// them, and trimming.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

TEST(SplitLines, BreaksAsTheDeviceListReadsThem) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\n"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(SplitLines(std::string_view("a\nb\0c\n", 6)), (Lines{"a", "b"}));
}

TEST(Trim, RemovesEveryControlCharacterAndSpaceAtTheEnds) {
  EXPECT_EQ(Trim(std::string_view(" \t\x01\x1f x y\r\n\0", 12)), "x y");
  EXPECT_EQ(Trim("\x7f"), "\x7f");
  EXPECT_EQ(Trim("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace velmora::workflow
