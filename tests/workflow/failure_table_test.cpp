// The failure table as a whole: what a row must hold for the generic install and readers to act
// on it, and the README's table of failures, which must say what the program says.

#include "workflow/FailureTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Files.h"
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
    EXPECT_EQ(!row.agreeButton.empty(), row.ask);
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
    EXPECT_EQ(read.row, &row) << row.number;
  }
}

// The README's table of failures: one line a row, "| `CODE` ... | sentence | what is offered |",
// the sentence's placeholders shown as N, M, CODE and detail.
std::map<std::string, std::vector<std::string>> ReadmeRows() {
  std::map<std::string, std::vector<std::string>> rows;
  bool inTable = false;
  for (const std::string& line : test::ReadLines(VELMORA_SOURCE_DIR "/README.md")) {
    if (line.starts_with("#")) inTable = line == "### Every failure it explains";
    if (!inTable || !line.starts_with("| `")) continue;
    std::vector<std::string> cells;
    std::size_t start = 1;
    for (std::size_t bar = line.find(" |", start); bar != std::string::npos; bar = line.find(" |", start)) {
      cells.push_back(std::string(line.substr(start + 1, bar - start - 1)));
      start = bar + 2;
    }
    const std::size_t end = cells.empty() ? 0 : cells[0].find('`', 1);
    if (end != std::string::npos) rows[cells[0].substr(1, end - 1)] = cells;
  }
  return rows;
}

TEST(FailureTable, TheReadmeListsEveryFailureAsTheProgramExplainsIt) {
  std::map<std::string, std::vector<std::string>> readme = ReadmeRows();
  ASSERT_FALSE(readme.empty()) << "no table below \"### Every failure it explains\" in README.md";
  for (const FailureRow& row : FailureTable()) {
    SCOPED_TRACE(std::string(row.code));
    const auto found = readme.find(std::string(row.code));
    if (found == readme.end()) {
      ADD_FAILURE() << "README.md has no row for " << row.code;
      continue;
    }
    const std::vector<std::string> cells = found->second;
    readme.erase(found);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1], SentenceFor(row, {"CODE", "detail", "N", "M"}));
    const std::string& offered = cells[2];
    if (row.remedy == Remedy::None) {
      EXPECT_EQ(offered, "nothing");
      continue;
    }
    if (row.ask) {
      const std::string agree(row.agreeButton);
      EXPECT_NE(
          offered.find(agree + "/Cancel, **" + (row.byDefault == Answer::Yes ? agree : "Cancel") + "** by default"),
          std::string::npos)
          << offered;
    } else {
      EXPECT_NE(offered.find("no question"), std::string::npos) << offered;
    }
    if (row.remedy == Remedy::UninstallFirst) {
      EXPECT_NE(offered.find("uninstall"), std::string::npos) << offered;
    }
    for (std::string_view option : row.options) {
      if (!option.empty()) {
        EXPECT_NE(offered.find("`" + std::string(option) + "`"), std::string::npos) << offered;
      }
    }
  }
  for (const auto& [code, cells] : readme) ADD_FAILURE() << "README.md lists " << code << ", which the program lacks";
}

}  // namespace
}  // namespace velmora::workflow
