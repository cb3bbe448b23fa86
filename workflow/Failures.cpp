#include "workflow/Failures.h"

#include <charconv>

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

// What "Failure [CODE: detail]" holds; an empty code when the answer has no such line.
struct Refusal {
  std::string_view code;
  std::string_view detail;
};

Refusal FailureLine(std::string_view answer) {
  const std::size_t at = answer.find("Failure [");
  if (at == std::string_view::npos) return {};
  std::string_view rest = answer.substr(at + 9);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  // The detail may hold brackets of its own ("... [arm64-v8a]]"): the last one closes the line.
  rest = rest.substr(0, rest.rfind(']'));
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return {Trim(rest), {}};
  return {Trim(rest.substr(0, colon)), Trim(rest.substr(colon + 1))};
}

// The first run of digits after `marker` in `text`; empty when there is none.
std::string_view NumberAfter(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return {};
  std::size_t start = at + marker.size();
  while (start < text.size() && text[start] == ' ') ++start;
  std::size_t end = start;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(start, end - start);
}

// The row whose code is `code`, or whose number it is (old devices print the number of a code
// they have no name for); null when none is.
const FailureRow* CodeRow(std::string_view code) {
  int number = 0;
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
  const bool numeric = error == std::errc() && end == code.data() + code.size() && number != 0;
  for (const FailureRow& row : FailureTable()) {
    if (row.match != Match::Code) continue;
    if (row.code == code || (numeric && row.number == number)) return &row;
  }
  return nullptr;
}

// The first row of `step` recognised as `match`; for Match::Words, the first whose words hold for
// the lowered answer. Null when there is none.
const FailureRow* Find(Match match, Step step, std::string_view lowered) {
  for (const FailureRow& row : FailureTable()) {
    if (row.match != match || (row.step != step && row.step != Step::Either)) continue;
    if (match != Match::Words || row.words(lowered)) return &row;
  }
  return nullptr;
}

Failure Read(std::string_view answer, Step step) {
  answer = answer.substr(0, answer.find('\0'));
  const Refusal refusal = step == Step::Install ? FailureLine(answer) : Refusal{};
  // "Downgrade detected: Update version code 34 is older than current 35"
  SentenceParts parts{refusal.code, refusal.detail, NumberAfter(answer, "older than current"),
                      NumberAfter(answer, "version code")};
  const FailureRow* row = nullptr;
  if (!refusal.code.empty()) {
    row = CodeRow(refusal.code);
    if (row != nullptr) {
      parts.code = row->code;  // its name, where the device gave its number
    } else {
      row = Find(Match::UnknownCode, step, {});
    }
  } else {
    const std::string lowered = LowerAscii(answer);
    row = Find(Match::Words, step, lowered);
    if (row == nullptr) row = Find(Match::Unrecognised, step, lowered);
  }
  return {SentenceFor(*row, parts), row};
}

}  // namespace

Failure ReadInstallFailure(std::string_view answer) { return Read(answer, Step::Install); }

Failure ReadLaunchFailure(std::string_view answer) { return Read(answer, Step::Launch); }

}  // namespace velmora::workflow
