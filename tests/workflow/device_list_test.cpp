// Reading `adb devices` answers as adb really writes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflow/DeviceList.h"

namespace velmora::workflow {
namespace {

// Answers as the user would: picks `pick` (an index), or refuses when it is negative; records what
// it was offered.
class ScriptedChooser final : public DeviceChooser {
 public:
  explicit ScriptedChooser(int pick) : pick_(pick) {}
  bool ChooseDevice(const std::vector<std::string>& entries, std::string& chosen) override {
    offered = entries;
    ++calls;
    if (pick_ < 0 || static_cast<std::size_t>(pick_) >= entries.size()) return false;
    chosen = entries[static_cast<std::size_t>(pick_)];
    return true;
  }
  std::vector<std::string> offered;
  int calls = 0;

 private:
  int pick_;
};

struct Case {
  const char* name;
  std::string answer;
  int pick;  // the chooser's pick, -1 to refuse
  DeviceOutcome outcome;
  std::string serialOption;
  std::vector<std::string> offered;  // what the chooser showed, if it was asked
};

const std::string kDaemon =
    "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n";

TEST(ReadDeviceList, RealAnswers) {
  const std::vector<Case> cases = {
      {"empty answer", "", 0, DeviceOutcome::NoHeader, "", {}},
      {"no header", "adb: error: failed to get feature set\n", 0, DeviceOutcome::NoHeader, "", {}},
      {"no device", "List of devices attached\n\n", 0, DeviceOutcome::NoDevice, "", {}},
      {"header alone, no final break", "List of devices attached", 0, DeviceOutcome::NoDevice, "", {}},
      {"one device", "List of devices attached\nemulator-5554\tdevice\n\n", 0, DeviceOutcome::OneDevice, "", {}},
      {"one device, CRLF", "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n", 0, DeviceOutcome::OneDevice,
       "", {}},
      {"one device, no final blank line", "List of devices attached\nemulator-5554\tdevice\n", 0,
       DeviceOutcome::OneDevice, "", {}},
      {"one device, no final break", "List of devices attached\nemulator-5554\tdevice", 0, DeviceOutcome::OneDevice,
       "", {}},
      {"daemon lines before the header", kDaemon + "List of devices attached\nR58M12ABCDE\tdevice\n\n", 0,
       DeviceOutcome::OneDevice, "", {}},
      {"header in capitals with blanks around", "  LIST OF DEVICES ATTACHED \t\nemulator-5554\tdevice\n\n", 0,
       DeviceOutcome::OneDevice, "", {}},
      {"two devices, second chosen",
       "List of devices attached\nemulator-5554\tdevice\n127.0.0.1:40000\tdevice\n\n", 1,
       DeviceOutcome::DeviceChosen, "-s 127.0.0.1:40000 ", {"emulator-5554    device", "127.0.0.1:40000    device"}},
      {"two devices, CRLF, first chosen",
       "List of devices attached\r\nemulator-5554\tdevice\r\nemulator-5556\toffline\r\n\r\n", 0,
       DeviceOutcome::DeviceChosen, "-s emulator-5554 ", {"emulator-5554    device", "emulator-5556    offline"}},
      {"two devices refused", "List of devices attached\nemulator-5554\tdevice\nemulator-5556\tdevice\n\n", -1,
       DeviceOutcome::NoChoice, "", {"emulator-5554    device", "emulator-5556    device"}},
      {"odd states are offered like any other",
       "List of devices attached\n0123456789ABCDEF\tunauthorized\n????????????\tno permissions (user in plugdev "
       "group; are your udev rules wrong?); see [http://developer.android.com/tools/device.html]\n\n",
       1, DeviceOutcome::DeviceChosen, "-s ???????????? ",
       {"0123456789ABCDEF    unauthorized",
        "????????????    no permissions (user in plugdev group; are your udev rules wrong?); see "
        "[http://developer.android.com/tools/device.html]"}},
      {"serial with a space keeps what stands before it",
       "List of devices attached\nmy phone\tdevice\nemulator-5554\tdevice\n\n", 0, DeviceOutcome::DeviceChosen,
       "-s my ", {"my phone    device", "emulator-5554    device"}},
      {"device line without a state is the whole serial",
       "List of devices attached\n  lonely  \nemulator-5554\tdevice\n\n", 0, DeviceOutcome::DeviceChosen,
       "-s lonely ", {"lonely", "emulator-5554    device"}},
      {"a blank line after the first device means one device",
       "List of devices attached\nemulator-5554\tdevice\n\nemulator-5556\tdevice\n", 0, DeviceOutcome::OneDevice,
       "", {}},
      {"lines after a blank are offered too",
       "List of devices attached\na\tdevice\nb\tdevice\n\nc\tdevice\n", 2, DeviceOutcome::DeviceChosen, "-s c ",
       {"a    device", "b    device", "c    device"}},
      {"a serial holding a quote stays one argument",
       "List of devices attached\nx\"y\tdevice\nz\tdevice\n", 0, DeviceOutcome::DeviceChosen, "-s \"x\\\"y\" ",
       {"x\"y    device", "z    device"}},
      {"a zero character ends the answer",
       std::string("List of devices attached\nemulator-5554\tdevice\n\0emulator-5556\tdevice\n", 62), 0,
       DeviceOutcome::OneDevice, "", {}},
  };
  for (const Case& c : cases) {
    ScriptedChooser chooser(c.pick);
    const DeviceListResult result = ReadDeviceList(c.answer, chooser);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.serialOption, c.serialOption) << c.name;
    EXPECT_EQ(chooser.offered, c.offered) << c.name;
    EXPECT_EQ(chooser.calls, c.offered.empty() ? 0 : 1) << c.name;
  }
}

TEST(SplitLines, BreaksAsTheDeviceListReadsThem) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\n"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(SplitLines(std::string_view("a\nb\0c\n", 6)), (Lines{"a", "b"}));
}

TEST(Trim, RemovesEveryControlCharacterAndSpaceAtTheEnds) {
  EXPECT_EQ(Trim(std::string_view(" \t\x01\x1f x y\r\n\0", 12)), "x y");
  EXPECT_EQ(Trim("\x7f"), "\x7f");
  EXPECT_EQ(Trim("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace velmora::workflow
