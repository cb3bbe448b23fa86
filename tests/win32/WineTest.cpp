/*
 * Keeps a list of named test functions and runs them in the order they were registered, printing
 * results to standard output. A failed check only prints and raises a shared counter, so the test
 * function carries on. RunAll compares that counter before and after each test to decide between
 * OK and FAIL.
 */
#include "WineTest.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace velmora::winetest {
namespace {

struct Test {
  const char* name;
  TestFunction function;
};

std::vector<Test>& Tests() {
  // Built on first call, so Register works even from another file's static initialiser, whatever
  // the initialisation order.
  static std::vector<Test> tests;
  return tests;
}

int g_failures = 0;
std::string g_row;

}  // namespace

bool Register(const char* name, TestFunction function) {
  Tests().push_back({name, function});
  return true;
}

void Note(const std::string& message) {
  std::printf("  note: %s\n", message.c_str());
  std::fflush(stdout);
}

void Fail(const char* file, int line, const std::string& message) {
  ++g_failures;
  const char* base = std::strrchr(file, '/');
  std::printf("  %s:%d: %s%s%s\n", base != nullptr ? base + 1 : file, line, g_row.empty() ? "" : "[",
              g_row.c_str(), g_row.empty() ? "" : "] ");
  std::printf("    %s\n", message.c_str());
  std::fflush(stdout);
}

// Swaps in the new label and keeps the outer one for the destructor to restore, so nested rows
// must end in reverse order.
Row::Row(std::string name) : previous_(std::exchange(g_row, std::move(name))) {}
Row::~Row() { g_row = std::move(previous_); }

std::string Show(const std::string& value) {
  std::string out = "\"";
  for (const char c : value) {
    // Where char is signed, byte 0xE9 would otherwise widen to a negative int and not print as
    // \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    }
  }
  out += "\"";
  // Long texts mostly differ at one end: show both.
  if (out.size() > 400) {
    // The length test counts escaped text and quotes, but the printed size is the original's: 500
    // letters make 502 characters, shown as two 180-character ends and "(500 bytes)".
    out = out.substr(0, 180) + " ... " + out.substr(out.size() - 180) + " (" + std::to_string(value.size()) + " bytes)";
  }
  return out;
}

std::string Show(const char* value) { return Show(std::string(value)); }
std::string Show(bool value) { return value ? "true" : "false"; }

int RunAll(const char* filter) {
  int passed = 0;
  int failed = 0;
  for (const Test& test : Tests()) {
    // A null filter runs every test; otherwise the filter may match anywhere in the name,
    // case-sensitively.
    if (filter != nullptr && std::strstr(test.name, filter) == nullptr) continue;
    std::printf("[ RUN  ] %s\n", test.name);
    std::fflush(stdout);
    const int before = g_failures;
    test.function();
    const bool ok = g_failures == before;
    std::printf("[ %s ] %s\n", ok ? " OK " : "FAIL", test.name);
    std::fflush(stdout);
    (ok ? passed : failed) += 1;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace velmora::winetest
