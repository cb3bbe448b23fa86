#pragma once
// Everything the program knows about a failed install or launch, one row a failure: how it is
// recognised in adb's answer, the sentence the user reads, and the remedy offered (whether to ask,
// the default answer, the question and its agreeing button, the retry's extra install options and
// its log line). The
// readers (Failures.h) and the install (Install.h) act on a row without knowing which it is.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace velmora::workflow {

// What can be done about a failed install, beyond telling the user.
enum class Remedy {
  None,
  InstallAgain,    // install once more with the row's extra options
  UninstallFirst,  // uninstall the package, then install as at first
};

enum class Answer { No, Yes };

// How a row is recognised in an answer.
enum class Match {
  Code,          // the code (or its number) in "Failure [CODE: detail]"
  Words,         // `words` holds for the answer, lowered
  UnknownCode,   // a "Failure [...]" whose code no Code row has
  Unrecognised,  // no other row matched
};

// Which answers a row is read in.
enum class Step { Install, Launch, Either };

struct FailureRow {
  std::string_view code{};  // Android's code, or our own name for a failure that has none
  int number = 0;           // the package manager's number for the code; 0 where there is none
  // One sentence in our own words, ending in ".". Where it holds "{versions}", "{code}" or
  // "{detail}", the reader puts in what adb's answer says (see SentenceFor).
  std::string_view sentence{};
  Remedy remedy = Remedy::None;
  bool ask = false;  // the remedy is applied only if the user agrees
  Answer byDefault = Answer::No;
  std::string_view question{};  // asked after the sentence
  // The label of the button that applies the remedy; the other button is Cancel. Yes stands for
  // it in `byDefault`.
  std::string_view agreeButton{};
  std::array<std::string_view, 2> options{};
  std::string_view retryLog{};  // the log line before the retry
  Match match = Match::Code;
  Step step = Step::Install;
  bool (*words)(std::string_view lowered) = nullptr;  // for Match::Words
};

// Every row, in the order the readers try them.
std::span<const FailureRow> FailureTable();

// What a row's sentence's placeholders stand for in one answer.
struct SentenceParts {
  std::string_view code;
  std::string_view detail;  // adb's words after the code; may be empty
  std::string_view currentVersion;
  std::string_view incomingVersion;
};

// The row's sentence with its placeholders filled in from `parts`.
std::string SentenceFor(const FailureRow& row, const SentenceParts& parts);

}  // namespace velmora::workflow
