// velmora_testchild: the one scripted child program of the tests, on every platform. It plays a
// tool that behaves exactly as a test says: its arguments are a script of steps, done left to
// right, so that each case states what reaches the pipe and when.
//
//   write N          the next N bytes of the pattern "abc...z" (carried on from step to step) to
//                    standard output, in one write
//   errwrite N       the same to standard error
//   text TEXT        TEXT and a line break to standard output
//   hex HEX          the bytes HEX spells (00: a zero byte) to standard output, in one write
//   errhex HEX       the same to standard error
//   file PATH        PATH's bytes to standard output (exit code 4 when it cannot be read)
//   random N SEED    N pseudo-random bytes, every value possible, the same for the same seed
//   fill N           N bytes of lines of 63 "x"
//   sleep MS         sleeps MS milliseconds
//   await FILE MS    waits until FILE exists, at most MS milliseconds (exit code 5 if it never does)
//   close            closes standard output and standard error, and goes on
//   crash segv|abort dies of that fault
//   exit N           ends with exit code N
//   spawn SCRIPT     starts this program on SCRIPT (its steps one word each, separated by spaces)
//                    holding our standard output and error, as the server a tool starts does, and
//                    goes on without waiting for it
//   detach SCRIPT    the same with no standard stream of ours, in a session of its own
//   pid FILE         writes this process's id to FILE
//   handles          lists the open descriptors (POSIX: "fd N -> TARGET") or handles (Windows:
//                    "handle N TYPE", " std" after standard ones), one a line
//   args             "argc N", then "arg HEX" for each argument after it (its UTF-8 bytes in hex);
//                    those arguments are data, not steps
//   stdin            "stdin " and what standard input holds, read to its end
//   record FILE      writes to FILE, which appears complete, the command line as received (on
//                    POSIX each argument in brackets, odd bytes as \xHH) and how the program was
//                    started: POSIX "sid N", "pgid N" and the descriptors; Windows "show=N" (the
//                    show state asked for, -1 for none) and "strays=N" (pipes held beyond the
//                    standard handles)
//   watch-me FILE    Windows: a watcher writes this process's exit code to FILE once it has ended
//
// A stand-in tool: while the environment variable VELMORA_STANDIN_DIR names a folder, the program
// plays the tool it is named after (its file name without ".exe": aapt, adb, "avd manager"). It
// appends its command line, as `record` writes it, as one line to DIR/calls, then runs the script
// DIR/TOOL.WORD, one step a line (a step's one argument is the rest of its line), where WORD is
// its first argument that is neither an option nor the serial after "-s"; DIR/TOOL.script when
// that file is missing. Without a script it writes nothing and ends with exit code 0.
//
// Exit codes of its own: 2 a step it does not know or one missing its arguments, 3 a write that
// failed, 4 a file it could not read, 5 a file awaited in vain, 90 no watcher, 91 no spawned copy.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform.h"
#include "Spelling.h"

namespace velmora::testchild {
namespace {

constexpr int kGoOn = -1;

std::uint64_t Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// How many arguments each step takes; -1 for "all that follow".
int Arity(const std::string& verb) {
  static const struct {
    const char* verb;
    int arity;
  } kSteps[] = {{"write", 1},  {"errwrite", 1}, {"text", 1},     {"hex", 1},    {"errhex", 1},  {"file", 1},
                {"random", 2}, {"fill", 1},     {"sleep", 1},    {"await", 2},  {"close", 0},   {"crash", 1},
                {"exit", 1},   {"spawn", 1},    {"detach", 1},   {"pid", 1},    {"handles", 0}, {"args", -1},
                {"stdin", 0},  {"record", 1},   {"watch-me", 1}, {"watcher", 3}};
  for (const auto& step : kSteps) {
    if (verb == step.verb) return step.arity;
  }
  return -2;
}

class Script {
 public:
  // Runs one step: its verb and arguments. kGoOn, or the exit code to end with.
  int Run(const std::string& verb, const std::vector<std::string>& a) {
    if (verb == "write" || verb == "errwrite") {
      std::string bytes(static_cast<std::size_t>(Number(a[0])), '\0');
      for (char& c : bytes) c = static_cast<char>('a' + patternAt_++ % 26);
      Write(verb == "write" ? Stream::Out : Stream::Err, bytes);
    } else if (verb == "text") {
      Write(Stream::Out, a[0] + "\n");
    } else if (verb == "hex" || verb == "errhex") {
      Write(verb == "hex" ? Stream::Out : Stream::Err, FromHex(a[0]));
    } else if (verb == "file") {
      std::string bytes;
      if (!ReadWholeFile(a[0], bytes)) return 4;
      Write(Stream::Out, bytes);
    } else if (verb == "random") {
      Random(Number(a[0]), Number(a[1]));
    } else if (verb == "fill") {
      Fill(Number(a[0]));
    } else if (verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(Number(a[0])));
    } else if (verb == "await") {
      if (!Await(a[0], Number(a[1]))) return 5;
    } else if (verb == "close") {
      CloseOutput();
    } else if (verb == "crash") {
      Crash(a[0]);
    } else if (verb == "exit") {
      return static_cast<int>(std::strtol(a[0].c_str(), nullptr, 10));
    } else if (verb == "spawn" || verb == "detach") {
      if (!StartSelf(Words(a[0]), verb == "detach")) return 91;
    } else if (verb == "pid") {
      if (!WriteFileAtomically(a[0], std::to_string(ProcessId()))) return 4;
    } else if (verb == "handles") {
      Write(Stream::Out, OpenHandles());
    } else if (verb == "args") {
      std::string text = "argc " + std::to_string(a.size()) + "\n";
      for (const std::string& arg : a) text += "arg " + ToHex(arg) + "\n";
      Write(Stream::Out, text);
    } else if (verb == "stdin") {
      Write(Stream::Out, "stdin " + ReadInput(4096));
    } else if (verb == "record") {
      if (!WriteFileAtomically(a[0], CommandLine() + "\n" + StartDetails())) return 4;
    } else if (verb == "watch-me") {
      if (!WatchExitCode(a[0])) return 90;
    } else if (verb == "watcher") {
      return Watcher(a[0], a[1], a[2]);
    } else {
      return Usage(verb);
    }
    return kGoOn;
  }

  static int Usage(const std::string& step) {
    Write(Stream::Err, "velmora_testchild: unknown step or missing arguments: " + step + "\n");
    return 2;
  }

 private:
  void Random(std::uint64_t count, std::uint64_t seed) {
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    std::string chunk;
    while (count > 0) {
      chunk.clear();
      for (; count > 0 && chunk.size() < 65536; --count) {
        state ^= state << 13;  // xorshift64: the same bytes for the same seed on every machine
        state ^= state >> 7;
        state ^= state << 17;
        chunk.push_back(static_cast<char>(state >> 56));
      }
      Write(Stream::Out, chunk);
    }
  }

  static bool Await(const std::string& path, std::uint64_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string bytes;
    while (!ReadWholeFile(path, bytes)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  static void Fill(std::uint64_t count) {
    std::string block;
    for (int i = 0; i < 1024; ++i) block += std::string(63, 'x') + "\n";
    while (count > 0) {
      const std::size_t n = count < block.size() ? static_cast<std::size_t>(count) : block.size();
      Write(Stream::Out, std::string_view(block).substr(0, n));
      count -= n;
    }
  }

  std::uint64_t patternAt_ = 0;
};

// The steps given as arguments, each argument one word.
int RunArguments(const std::vector<std::string>& args) {
  Script script;
  for (std::size_t i = 1; i < args.size();) {
    const std::string& verb = args[i++];
    const int arity = Arity(verb);
    const std::size_t count = arity == -1 ? args.size() - i : static_cast<std::size_t>(arity < 0 ? 0 : arity);
    if (arity < -1 || i + count > args.size()) return Script::Usage(verb);
    const std::vector<std::string> stepArgs(args.begin() + static_cast<std::ptrdiff_t>(i),
                                            args.begin() + static_cast<std::ptrdiff_t>(i + count));
    i += count;
    if (const int end = script.Run(verb, stepArgs); end != kGoOn) return end;
  }
  return 0;
}

// A stand-in's script: one step a line, a step's single argument the rest of its line.
int RunLines(const std::string& text) {
  Script script;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const int arity = Arity(verb);
    std::vector<std::string> stepArgs = arity == 1 ? std::vector<std::string>{rest} : Words(rest);
    if (arity < -1 || (arity >= 0 && stepArgs.size() != static_cast<std::size_t>(arity))) return Script::Usage(verb);
    if (const int end = script.Run(verb, stepArgs); end != kGoOn) return end;
  }
  return 0;
}

int RunStandIn(const std::string& folder, const std::vector<std::string>& args) {
  AppendToFile(folder + "/calls", CommandLine() + "\n");
  std::string word;
  for (std::size_t i = 1; i < args.size() && word.empty(); ++i) {
    if (args[i] == "-s") {
      ++i;
    } else if (args[i].empty() || args[i][0] != '-') {
      word = args[i];
    }
  }
  const std::string tool = folder + "/" + ProgramName();
  std::string script;
  if (!(!word.empty() && ReadWholeFile(tool + "." + word, script)) && !ReadWholeFile(tool + ".script", script)) {
    return 0;
  }
  return RunLines(script);
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  if (const std::string folder = EnvironmentVariable("VELMORA_STANDIN_DIR"); !folder.empty()) {
    return RunStandIn(folder, args);
  }
  return RunArguments(args);
}

}  // namespace velmora::testchild
