/*
 * Walks the command line once, character by character, and collects a word until an unquoted blank
 * or the end of the input closes it.
 */
#include "ShellWords.h"

namespace velmora::devicesim {

std::vector<std::string> SplitShellWords(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty quoted word from no word at all: `a '' b` gives three words, the middle one
  // empty.
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < commandLine.size(); ++i) {
    char c = commandLine[i];
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        word.push_back(c);
      }
      continue;
    }
    // A backslash that ends the line has nothing to take, so it falls through and is kept as a
    // character.
    if (c == '\\' && i + 1 < commandLine.size()) {
      word.push_back(commandLine[++i]);
      inWord = true;
      continue;
    }
    if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else {
        word.push_back(c);
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) {
        words.push_back(std::move(word));
        word.clear();
        inWord = false;
      }
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) {
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace velmora::devicesim
