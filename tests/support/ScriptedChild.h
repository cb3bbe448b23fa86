#pragma once
// The scripted child program of tools/testprogs, which every runner, fault and whole-program test
// starts: where it is, and its steps as a command.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Command.h"

namespace velmora::test {

// The scripted child, named by the environment variable VELMORA_TESTCHILD; "" when unset.
std::string TestChild();

// The child running `steps`: words separated by single spaces, each one argument. A step whose
// argument holds spaces (spawn's script) is added with Command::Add.
base::Command Child(std::string_view steps);

// The bytes of "abc...z" repeated, as the child's `write` gives them.
std::string Pattern(std::size_t count);
// Bytes in hex, as the child's `hex` and `args` steps spell them.
std::string Hex(std::string_view bytes);

}  // namespace velmora::test
