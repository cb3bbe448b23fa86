/*
 * Turns a line of step words into a command for the child program, and makes the byte strings that
 * tests compare its output with.
 */
#include "ScriptedChild.h"

#include <algorithm>
#include <cstdlib>

#include "tools/testprogs/Spelling.h"

namespace velmora::test {

std::string TestChild() {
  const char* path = std::getenv("VELMORA_TESTCHILD");
  return path != nullptr ? path : "";
}

base::Command Child(std::string_view steps) {
  base::Command command{TestChild(), {}};
  std::size_t start = 0;
  while (start < steps.size()) {
    const std::size_t end = std::min(steps.find(' ', start), steps.size());
    // Without another space, find gives npos and min cuts it to the size. An empty word is
    // dropped.
    if (end > start) command.Add(std::string(steps.substr(start, end - start)));
    start = end + 1;
  }
  return command;
}

std::string Pattern(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

std::string Hex(std::string_view bytes) { return testchild::ToHex(bytes); }

}  // namespace velmora::test
