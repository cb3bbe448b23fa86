// The failure table as a whole: what a row must hold for the generic install and readers to act
// on it.

#include "workflow/FailureTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "workflow/Failures.h"

namespace velmora::workflow {
namespace {

TEST(FailureTable, NamesEachCodeAndNumberOnce) {
  std::set<std::string_view> codes;
  std::set<int> numbers;
  for (const FailureRow& row : FailureTable()) {
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    if (row.number != 0) {
      EXPECT_TRUE(numbers.insert(row.number).second) << row.code << " " << row.number;
    }
  }
}

TEST(FailureTable, EveryRowCanBeActedOn) {
  for (const FailureRow& row : FailureTable()) {
    SCOPED_TRACE(std::string(row.code));
    EXPECT_TRUE(row.sentence.ends_with(".")) << row.sentence;
    EXPECT_EQ(row.words != nullptr, row.match == Match::Words);
    if (row.match == Match::Code) {
      EXPECT_EQ(row.step, Step::Install);
    }
    EXPECT_EQ(!row.question.empty(), row.ask);
    EXPECT_EQ(!row.retryLog.empty(), row.remedy != Remedy::None);
    EXPECT_EQ(!row.options.front().empty(), row.remedy == Remedy::InstallAgain);
    // Only the codes the install reads can be mended by installing again.
    if (row.remedy != Remedy::None) {
      EXPECT_EQ(row.match, Match::Code);
    }
    // Every placeholder is one the reader fills.
    std::string filled = SentenceFor(row, {"CODE", "detail", "2", "1"});
    EXPECT_EQ(filled.find('{'), std::string::npos) << filled;
  }
}

// Old devices print a code's number where they have no name for it.
TEST(FailureTable, EveryNumberIsReadAsItsCode) {
  for (const FailureRow& row : FailureTable()) {
    if (row.number == 0) continue;
    const Failure read = ReadInstallFailure("Failure [" + std::to_string(row.number) + "]\n");
    EXPECT_EQ(read.code, row.code) << row.number;
    EXPECT_EQ(read.row, &row) << row.number;
  }
}

}  // namespace
}  // namespace velmora::workflow
