// Reading `adb devices` answers as adb really writes them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/RowName.h"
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

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

const std::string kDaemon = "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n";

class DeviceListAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(DeviceListAnswer, IsReadAsAdbWroteIt) {
  const DeviceList list = ReadDeviceList(GetParam().answer);
  EXPECT_EQ(list.outcome, GetParam().outcome);
  EXPECT_EQ(list.entries, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    RealAnswers, DeviceListAnswer,
    ::testing::ValuesIn(std::vector<Case>{
        {"empty answer", "", kNoHeader, {}},
        {"no header", "adb: error: failed to get feature set\n", kNoHeader, {}},
        {"no device", "List of devices attached\n\n", kNoDevice, {}},
        {"header alone, no final break", "List of devices attached", kNoDevice, {}},
        {"blanks on the line after the header",
         "List of devices attached\n \t \nemulator-5554\tdevice\n",
         kNoDevice,
         {}},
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
    }),
    test::RowName<Case>);

TEST(SerialOfEntry, WhatStandsBeforeTheFirstSpace) {
  EXPECT_EQ(SerialOfEntry("emulator-5554    device"), "emulator-5554");
  EXPECT_EQ(SerialOfEntry("127.0.0.1:40000    device"), "127.0.0.1:40000");
  EXPECT_EQ(SerialOfEntry("my phone    device"), "my");
  EXPECT_EQ(SerialOfEntry("lonely"), "lonely");
  EXPECT_EQ(SerialOfEntry("x\"y    device"), "x\"y");  // one argument whatever it holds
}

// The listing is read until it is whole; the reader is fed the answer in every split, one byte at
// a time included, and must never call an unfinished answer whole.
struct WholeRow {
  const char* name;
  std::string answer;
  std::size_t wholeFrom;  // the shortest prefix that is whole; npos: never
};

void PrintTo(const WholeRow& row, std::ostream* out) { *out << row.name; }

class DeviceListPrefixes : public ::testing::TestWithParam<WholeRow> {};

TEST_P(DeviceListPrefixes, AreWholeOnlyOnceTheBlankLineAfterTheHeaderHasEnded) {
  const WholeRow& row = GetParam();
  for (std::size_t n = 0; n <= row.answer.size(); ++n) {
    EXPECT_EQ(DeviceListComplete(std::string_view(row.answer).substr(0, n)), n >= row.wholeFrom) << "cut at " << n;
  }
}

const std::string kOneListed = "List of devices attached\nemulator-5554\tdevice\n\n";
const std::string kOneListedCrlf = "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n";
const std::string kBlanks = "List of devices attached\n  \t\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceListPrefixes,
    ::testing::ValuesIn(std::vector<WholeRow>{
        {"one device", kOneListed, kOneListed.size()},
        {"CRLF, whole at the last CR", kOneListedCrlf, kOneListedCrlf.size() - 1},  // the CR alone ends the blank line
        {"daemon lines first", kDaemon + kOneListed, kDaemon.size() + kOneListed.size()},
        {"no device", "List of devices attached\n\n", 26},
        {"a blank line of blanks", kBlanks, kBlanks.size()},
        {"no blank line yet", "List of devices attached\na\tdevice\nb\tdevice\n", std::string::npos},
        {"no header", "\n\nno header\n\n", std::string::npos},
        {"empty", "", std::string::npos},
    }),
    test::RowName<WholeRow>);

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
