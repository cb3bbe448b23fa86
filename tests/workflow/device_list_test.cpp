// Reading `adb devices` answers as adb really writes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflow/DeviceList.h"

namespace velmora::workflow {
namespace {

using Entries = std::vector<std::string>;
constexpr auto kNoHeader = DeviceListOutcome::NoHeader;
constexpr auto kNoDevice = DeviceListOutcome::NoDevice;
constexpr auto kOne = DeviceListOutcome::OneDevice;
constexpr auto kSeveral = DeviceListOutcome::SeveralDevices;

struct Case {
  const char* name;
  std::string answer;
  DeviceListOutcome outcome;
  Entries entries;  // what the chooser shows, for several devices
};

const std::string kDaemon = "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n";

TEST(ReadDeviceList, RealAnswers) {
  const std::vector<Case> cases = {
      {"empty answer", "", kNoHeader, {}},
      {"no header", "adb: error: failed to get feature set\n", kNoHeader, {}},
      {"no device", "List of devices attached\n\n", kNoDevice, {}},
      {"header alone, no final break", "List of devices attached", kNoDevice, {}},
      {"blanks on the line after the header", "List of devices attached\n \t \nemulator-5554\tdevice\n", kNoDevice, {}},
      {"one device", "List of devices attached\nemulator-5554\tdevice\n\n", kOne, {}},
      {"one device, CRLF", "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n", kOne, {}},
      {"one device, no final blank line", "List of devices attached\nemulator-5554\tdevice\n", kOne, {}},
      {"one device, no final break", "List of devices attached\nemulator-5554\tdevice", kOne, {}},
      {"daemon lines before the header", kDaemon + "List of devices attached\nR58M12ABCDE\tdevice\n\n", kOne, {}},
      {"header in capitals with blanks around", "  LIST OF DEVICES ATTACHED \t\nemulator-5554\tdevice\n\n", kOne, {}},
      {"adb's own lines after the header are passed over",
       "List of devices attached\nadb server version (40) doesn't match this client (41); killing...\n"
       "* daemon started successfully *\nR5CT80ABCDE\tunauthorized\nemulator-5556\tdevice\n\n",
       kSeveral,
       {"R5CT80ABCDE    unauthorized", "emulator-5556    device"}},
      {"adb's own lines before one device: no chooser",
       "List of devices attached\nadb server version (40) doesn't match this client (41); killing...\n"
       "* daemon started successfully *\nemulator-5556\tdevice\n\n",
       kOne,
       {}},
      {"daemon lines after the header alone: no device",
       "List of devices attached\n* daemon not running; starting now at tcp:5037\nadb: device offline\n\n",
       kNoDevice,
       {}},
      {"wireless debugging serials are devices",
       "List of devices attached\nadb-R5CT80ABCDE-x1Yz._adb-tls-connect._tcp\tdevice\nemulator-5554\tdevice\n\n",
       kSeveral,
       {"adb-R5CT80ABCDE-x1Yz._adb-tls-connect._tcp    device", "emulator-5554    device"}},
      {"two devices",
       "List of devices attached\nemulator-5554\tdevice\n127.0.0.1:40000\tdevice\n\n",
       kSeveral,
       {"emulator-5554    device", "127.0.0.1:40000    device"}},
      {"two devices, CRLF",
       "List of devices attached\r\nemulator-5554\tdevice\r\nemulator-5556\toffline\r\n\r\n",
       kSeveral,
       {"emulator-5554    device", "emulator-5556    offline"}},
      {"odd states are offered like any other",
       "List of devices attached\n0123456789ABCDEF\tunauthorized\n????????????\tno permissions (user in plugdev "
       "group; are your udev rules wrong?); see [http://developer.android.com/tools/device.html]\n\n",
       kSeveral,
       {"0123456789ABCDEF    unauthorized",
        "????????????    no permissions (user in plugdev group; are your udev rules wrong?); see "
        "[http://developer.android.com/tools/device.html]"}},
      {"device line without a state",
       "List of devices attached\n  lonely  \nemulator-5554\tdevice\n\n",
       kSeveral,
       {"lonely", "emulator-5554    device"}},
      {"a blank line after the first device means one device",
       "List of devices attached\nemulator-5554\tdevice\n\nemulator-5556\tdevice\n",
       kOne,
       {}},
      {"lines after a blank are offered too",
       "List of devices attached\na\tdevice\nb\tdevice\n\nc\tdevice\n",
       kSeveral,
       {"a    device", "b    device", "c    device"}},
      {"a zero character ends the answer",
       std::string("List of devices attached\nemulator-5554\tdevice\n\0emulator-5556\tdevice\n", 62),
       kOne,
       {}},
  };
  for (const Case& c : cases) {
    const DeviceList list = ReadDeviceList(c.answer);
    EXPECT_EQ(list.outcome, c.outcome) << c.name;
    EXPECT_EQ(list.entries, c.entries) << c.name;
  }
}

TEST(SerialOfEntry, WhatStandsBeforeTheFirstSpace) {
  EXPECT_EQ(SerialOfEntry("emulator-5554    device"), "emulator-5554");
  EXPECT_EQ(SerialOfEntry("127.0.0.1:40000    device"), "127.0.0.1:40000");
  EXPECT_EQ(SerialOfEntry("my phone    device"), "my");
  EXPECT_EQ(SerialOfEntry("lonely"), "lonely");
  EXPECT_EQ(SerialOfEntry("x\"y    device"), "x\"y");  // one argument whatever it holds
}

// The listing is read until it is whole; the reader is fed the answer in every split, one byte at
// a time included, and must never call an unfinished answer whole.
TEST(DeviceListComplete, WholeOnlyOnceTheBlankLineAfterTheHeaderHasEnded) {
  struct Whole {
    std::string answer;
    std::size_t wholeFrom;  // the shortest prefix that is whole; npos: never
  };
  const std::string one = "List of devices attached\nemulator-5554\tdevice\n\n";
  const std::string crlf = "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n";
  const std::string blanks = "List of devices attached\n  \t\n";
  const Whole cases[] = {
      {one, one.size()},
      {crlf, crlf.size() - 1},  // the CR alone already ends the blank line
      {kDaemon + one, kDaemon.size() + one.size()},
      {"List of devices attached\n\n", 26},
      {blanks, blanks.size()},
      {"List of devices attached\na\tdevice\nb\tdevice\n", std::string::npos},
      {"\n\nno header\n\n", std::string::npos},
      {"", std::string::npos},
  };
  for (const Whole& c : cases) {
    for (std::size_t n = 0; n <= c.answer.size(); ++n) {
      EXPECT_EQ(DeviceListComplete(std::string_view(c.answer).substr(0, n)), n >= c.wholeFrom)
          << c.answer << " cut at " << n;
    }
  }
}

TEST(ListedDevices, SerialsAndStatesUpToTheFirstBlankLine) {
  using Listed = std::vector<ListedDevice>;
  EXPECT_EQ(ListedDevices(""), Listed{});
  EXPECT_EQ(ListedDevices("emulator-5554\tdevice\n"), Listed{});  // no header
  EXPECT_EQ(ListedDevices(kDaemon + "List of devices attached\r\nemulator-5554\toffline\r\n"
                                    "* daemon started successfully\r\n127.0.0.1:40000 device\r\n\r\n"
                                    "emulator-5556\tdevice\r\n"),
            (Listed{{"emulator-5554", "offline"}, {"127.0.0.1:40000", "device"}}));
  EXPECT_EQ(ListedDevices("List of devices attached\nemulator-5554          device product:sdk_gphone64_x86_64 "
                          "model:sdk_gphone64_x86_64 transport_id:1\nR58M12ABCDE\n\n"),
            (Listed{{"emulator-5554", "device"}, {"R58M12ABCDE", ""}}));
}

}  // namespace
}  // namespace velmora::workflow
