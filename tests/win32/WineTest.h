#pragma once
// A very small test runner for the Windows test programs that run under Wine (GoogleTest is not
// packaged for MinGW-w64). Each test is a function; checks record failures and carry on. The
// runner prints every failure and ends with a line "N passed, N failed".

#include <sstream>
#include <string>

namespace velmora::winetest {

using TestFunction = void (*)();

bool Register(const char* name, TestFunction function);
void Fail(const char* file, int line, const std::string& message);
// Says why a test checked less than it could (a precondition of this machine was missing).
void Note(const std::string& message);
// Runs every registered test (or those whose name contains `filter`); returns the exit code.
int RunAll(const char* filter);

// Names the row of a table that the checks inside its scope are about.
class Row {
 public:
  explicit Row(std::string name);
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  ~Row();

 private:
  std::string previous_;
};

template <typename T>
std::string Show(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string Show(const std::string& value);  // quoted, with control and non-ASCII bytes escaped
std::string Show(const char* value);
std::string Show(bool value);

}  // namespace velmora::winetest

#define WT_TEST(name)                                                                           \
  static void name();                                                                           \
  [[maybe_unused]] static const bool name##Registered = ::velmora::winetest::Register(#name, name); \
  static void name()

#define WT_CHECK(condition)                                                          \
  do {                                                                               \
    if (!(condition)) ::velmora::winetest::Fail(__FILE__, __LINE__, "CHECK(" #condition ")"); \
  } while (false)

#define WT_CHECK_EQ(actual, expected)                                                                  \
  do {                                                                                                 \
    const auto& wtActual = (actual);                                                                   \
    const auto& wtExpected = (expected);                                                               \
    if (!(wtActual == wtExpected)) {                                                                   \
      ::velmora::winetest::Fail(__FILE__, __LINE__,                                                    \
                                #actual " == " #expected "\n      actual:   " +                        \
                                    ::velmora::winetest::Show(wtActual) +                              \
                                    "\n      expected: " + ::velmora::winetest::Show(wtExpected));      \
    }                                                                                                  \
  } while (false)
