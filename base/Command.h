#pragma once
// A command: a program and its arguments, kept apart from the moment it is made. Nothing splits
// or joins them on the way; only the Windows edge writes them as one command line
// (base/CommandLine.h).

#include <string>
#include <vector>

namespace velmora::base {

struct Argument {
  std::string text;
  // A value from outside (a path): the documented text form always shows it in quotes. Other
  // arguments are quoted there only when they need it.
  bool path = false;

  bool operator==(const Argument&) const = default;
};

struct Command {
  std::string program;  // the program's path, as the system is to find it
  std::vector<Argument> arguments;

  Command& Add(std::string word) {
    arguments.push_back({std::move(word), false});
    return *this;
  }
  Command& AddPath(std::string path) {
    arguments.push_back({std::move(path), true});
    return *this;
  }
  // The argument vector as exec wants it: the program first.
  std::vector<std::string> Argv() const {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(program);
    for (const Argument& argument : arguments) argv.push_back(argument.text);
    return argv;
  }

  bool operator==(const Command&) const = default;
};

}  // namespace velmora::base
