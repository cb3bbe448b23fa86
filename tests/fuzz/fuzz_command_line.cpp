// Property: quoting and a command's text form split back into exactly the original pieces, and
// splitting never crashes on any text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::base;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)SplitCommandLine(text);

  // The input, cut at zero bytes, as a list of pieces.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      pieces.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  for (const std::string& piece : pieces) {
    if (SplitCommandLine(QuoteArgument(piece)) != std::vector<std::string>{piece}) std::abort();
  }
  // Every argument of a command, path or word, comes back whole from its text form.
  Command command{pieces.front(), {}};
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (i % 2 == 0) {
      command.AddPath(pieces[i]);
    } else {
      command.Add(pieces[i]);
    }
  }
  if (SplitCommandLine(CommandText(command)) != command.Argv()) std::abort();
  return 0;
}
