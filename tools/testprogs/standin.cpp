// velmora_standin: a misbehaving stand-in for aapt or adb. Linked into a scratch SDK's
// platform-tools under the tool's name, it appends its arguments to "<path>.calls" (one line per
// call, each argument in brackets, bytes outside printable ASCII as \xHH) and then runs the script
// "<path>.<WORD>", where <path> is how it was started and WORD is its first argument that is
// neither an option ("-a") nor the serial after "-s"; "<path>.script" when that file is missing.
// Without any script it writes nothing and exits 0. Script lines, run in order:
//
//   text TEXT        TEXT and a line break
//   file PATH        PATH's bytes
//   hex HEX          the bytes HEX spells
//   random N SEED    N pseudo-random bytes, every value possible
//   fill N           N bytes of 63 "x" and a line break, repeated
//   close            closes standard output and standard error
//   sleep MS         sleeps MS milliseconds
//   crash segv|abort dies of that signal
//   exit N           ends with status N
//
// All output goes through write(2) unbuffered; a write that fails ends the program with status 3.

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void WriteAll(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::_Exit(3);
    }
    done += static_cast<std::size_t>(n);
  }
}

void WriteAll(const std::string& data) { WriteAll(data.data(), data.size()); }

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

std::string Escaped(const std::string& arg) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "[";
  for (const char c : arg) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f && c != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
  }
  return out + "]";
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

std::uint64_t Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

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
    WriteAll(chunk);
  }
}

void Fill(std::uint64_t count) {
  std::string block;
  for (int i = 0; i < 1024; ++i) block += std::string(63, 'x') + "\n";
  while (count > 0) {
    const std::size_t n = count < block.size() ? static_cast<std::size_t>(count) : block.size();
    WriteAll(block.data(), n);
    count -= n;
  }
}

void Run(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (verb == "text") {
    WriteAll(rest + "\n");
  } else if (verb == "file") {
    std::string bytes;
    if (!ReadFile(rest, bytes)) std::_Exit(4);
    WriteAll(bytes);
  } else if (verb == "hex") {
    WriteAll(FromHex(rest));
  } else if (verb == "random") {
    const std::size_t second = rest.find(' ');
    Random(Number(rest.substr(0, second)), second == std::string::npos ? 0 : Number(rest.substr(second + 1)));
  } else if (verb == "fill") {
    Fill(Number(rest));
  } else if (verb == "close") {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
  } else if (verb == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(Number(rest)));
  } else if (verb == "crash") {
    const rlimit noCore{0, 0};  // a crash on purpose leaves no core file behind
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::raise(rest == "abort" ? SIGABRT : SIGSEGV);
    std::_Exit(5);  // only if the signal was ignored
  } else if (verb == "exit") {
    std::exit(static_cast<int>(Number(rest)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  std::string word;
  std::string calls;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    calls += (i > 1 ? " " : "") + Escaped(arg);
    if (!word.empty()) continue;
    if (arg == "-s" && i + 1 < argc) {
      calls += " " + Escaped(argv[++i]);
    } else if (arg.empty() || arg[0] != '-') {
      word = arg;
    }
  }
  std::ofstream(self + ".calls", std::ios::app) << calls << "\n";

  std::string script;
  if (!(!word.empty() && ReadFile(self + "." + word, script)) && !ReadFile(self + ".script", script)) return 0;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) Run(line);
  return 0;
}
