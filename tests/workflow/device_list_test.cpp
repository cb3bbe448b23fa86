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

using Entries = std::vector<DeviceEntry>;
constexpr auto kNoHeader = DeviceListOutcome::NoHeader;
constexpr auto kNoDevice = DeviceListOutcome::NoDevice;
constexpr auto kOne = DeviceListOutcome::OneDevice;
constexpr auto kSeveral = DeviceListOutcome::SeveralDevices;

struct Case {
  const char* name;
  std::string answer;
  DeviceListOutcome outcome;
  Entries entries;  // {serial, state, the line as the chooser shows it}
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

const std::string kDaemon = "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n";
const std::string kWireless = "adb-R5CT30ABCDE-Xy1Zab (2)._adb-tls-connect._tcp";
const DeviceEntry kEmulator{"emulator-5554", "device", "emulator-5554    device"};

class DeviceListAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(DeviceListAnswer, IsReadAsAdbWroteIt) {
  const DeviceList list = ReadDeviceList(GetParam().answer);
  EXPECT_EQ(list.outcome, GetParam().outcome);
  ASSERT_EQ(list.entries.size(), GetParam().entries.size());
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(list.entries[i].serial, GetParam().entries[i].serial);
    EXPECT_EQ(list.entries[i].state, GetParam().entries[i].state);
    EXPECT_EQ(list.entries[i].shown, GetParam().entries[i].shown);
  }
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
        {"one device", "List of devices attached\nemulator-5554\tdevice\n\n", kOne, {kEmulator}},
        {"one device, CRLF", "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n", kOne, {kEmulator}},
        {"one device, no final blank line", "List of devices attached\nemulator-5554\tdevice\n", kOne, {kEmulator}},
        {"one device, no final break", "List of devices attached\nemulator-5554\tdevice", kOne, {kEmulator}},
        {"daemon lines before the header",
         kDaemon + "List of devices attached\nR58M12ABCDE\tdevice\n\n",
         kOne,
         {{"R58M12ABCDE", "device", "R58M12ABCDE    device"}}},
        {"header in capitals with blanks around",
         "  LIST OF DEVICES ATTACHED \t\nemulator-5554\tdevice\n\n",
         kOne,
         {kEmulator}},
        {"adb's own lines after the header are passed over",
         "List of devices attached\nadb server version (40) doesn't match this client (41); killing...\n"
         "* daemon started successfully *\nR5CT80ABCDE\tunauthorized\nemulator-5556\tdevice\n\n",
         kSeveral,
         {{"R5CT80ABCDE", "unauthorized", "R5CT80ABCDE    unauthorized"},
          {"emulator-5556", "device", "emulator-5556    device"}}},
        {"adb's own lines before one device: no chooser",
         "List of devices attached\nadb server version (40) doesn't match this client (41); killing...\n"
         "* daemon started successfully *\nemulator-5556\tdevice\n\n",
         kOne,
         {{"emulator-5556", "device", "emulator-5556    device"}}},
        {"daemon lines after the header alone: no device",
         "List of devices attached\n* daemon not running; starting now at tcp:5037\nadb: device offline\n\n",
         kNoDevice,
         {}},
        {"wireless debugging serials are devices",
         "List of devices attached\nadb-R5CT80ABCDE-x1Yz._adb-tls-connect._tcp\tdevice\nemulator-5554\tdevice\n\n",
         kSeveral,
         {{"adb-R5CT80ABCDE-x1Yz._adb-tls-connect._tcp", "device",
           "adb-R5CT80ABCDE-x1Yz._adb-tls-connect._tcp    device"},
          kEmulator}},
        // Only the tab ends a serial: a command-line splitter's spaces and a shell's parentheses
        // are part of it.
        {"a serial with spaces and parentheses, CRLF",
         "List of devices attached\r\nemulator-5554\tdevice\r\n" + kWireless + "\tdevice\r\n\r\n",
         kSeveral,
         {kEmulator, {kWireless, "device", kWireless + "    device"}}},
        {"a serial with spaces and parentheses, alone",
         "List of devices attached\n" + kWireless + "\toffline\n\n",
         kOne,
         {{kWireless, "offline", kWireless + "    offline"}}},
        {"a serial with spaces around its inner words, no final break",
         "List of devices attached\nemulator-5554\tdevice\nmy  phone (work) \tdevice",
         kSeveral,
         {kEmulator, {"my  phone (work) ", "device", "my  phone (work)     device"}}},
        {"a serial with a quote is one argument",
         "List of devices attached\nx\"y\tdevice\nemulator-5554\tdevice\n\n",
         kSeveral,
         {{"x\"y", "device", "x\"y    device"}, kEmulator}},
        {"two devices",
         "List of devices attached\nemulator-5554\tdevice\n127.0.0.1:40000\tdevice\n\n",
         kSeveral,
         {kEmulator, {"127.0.0.1:40000", "device", "127.0.0.1:40000    device"}}},
        {"two devices, CRLF",
         "List of devices attached\r\nemulator-5554\tdevice\r\nemulator-5556\toffline\r\n\r\n",
         kSeveral,
         {kEmulator, {"emulator-5556", "offline", "emulator-5556    offline"}}},
        {"odd states are offered like any other, whole",
         "List of devices attached\n0123456789ABCDEF\tunauthorized\n????????????\tno permissions (user in plugdev "
         "group; are your udev rules wrong?); see [http://developer.android.com/tools/device.html]\n\n",
         kSeveral,
         {{"0123456789ABCDEF", "unauthorized", "0123456789ABCDEF    unauthorized"},
          {"????????????",
           "no permissions (user in plugdev group; are your udev rules wrong?); see "
           "[http://developer.android.com/tools/device.html]",
           "????????????    no permissions (user in plugdev group; are your udev rules wrong?); see "
           "[http://developer.android.com/tools/device.html]"}}},
        // Without a tab the first run of spaces ends the serial, and the state is the next word.
        {"the long form's padding and properties",
         "List of devices attached\nemulator-5554          device product:sdk_gphone64_x86_64 "
         "model:sdk_gphone64_x86_64 transport_id:1\n127.0.0.1:40000 device\n\n",
         kSeveral,
         {{"emulator-5554", "device",
           "emulator-5554          device product:sdk_gphone64_x86_64 model:sdk_gphone64_x86_64 transport_id:1"},
          {"127.0.0.1:40000", "device", "127.0.0.1:40000 device"}}},
        {"device line without a state",
         "List of devices attached\n  lonely  \nemulator-5554\tdevice\n\n",
         kSeveral,
         {{"lonely", "", "lonely"}, kEmulator}},
        {"a blank line after the first device means one device",
         "List of devices attached\nemulator-5554\tdevice\n\nemulator-5556\tdevice\n",
         kOne,
         {kEmulator}},
        {"lines after a blank are offered too",
         "List of devices attached\na\tdevice\nb\tdevice\n\nc\tdevice\n",
         kSeveral,
         {{"a", "device", "a    device"}, {"b", "device", "b    device"}, {"c", "device", "c    device"}}},
        {"a zero character ends the answer",
         std::string("List of devices attached\nemulator-5554\tdevice\n\0emulator-5556\tdevice\n", 62),
         kOne,
         {kEmulator}},
    }),
    test::RowName<Case>);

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

// The chooser's lines: the entries as shown, then "All devices (N)" from two ready devices up,
// counting only those adb can reach.
struct ChooserRow {
  const char* name;
  std::string answer;
  std::vector<std::string> lines;
};

void PrintTo(const ChooserRow& row, std::ostream* out) { *out << row.name; }

class ChooserLinesOf : public ::testing::TestWithParam<ChooserRow> {};

TEST_P(ChooserLinesOf, OfferAllDevicesOnlyFromTwoReadyOnes) {
  EXPECT_EQ(ChooserLines(ReadDeviceList(GetParam().answer).entries), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChooserLinesOf,
    ::testing::ValuesIn(std::vector<ChooserRow>{
        {"two ready",
         "List of devices attached\nemulator-5554\tdevice\nR58M41ABCDE\tdevice\n\n",
         {"emulator-5554    device", "R58M41ABCDE    device", "All devices (2)"}},
        {"one ready, one unauthorized",
         "List of devices attached\nemulator-5554\tdevice\nR58M41ABCDE\tunauthorized\n\n",
         {"emulator-5554    device", "R58M41ABCDE    unauthorized"}},
        {"two ready among offline and no permissions",
         "List of devices attached\nemulator-5554\toffline\nR58M41ABCDE\tdevice\n"
         "0123456789\tno permissions (user in plugdev group)\n192.168.1.7:5555\tdevice\n\n",
         {"emulator-5554    offline", "R58M41ABCDE    device", "0123456789    no permissions (user in plugdev group)",
          "192.168.1.7:5555    device", "All devices (2)"}},
        {"none ready", "List of devices attached\na\toffline\nb\toffline\n\n", {"a    offline", "b    offline"}},
        {"a state that only begins like ready",
         "List of devices attached\na\tdevice\nb\tdevices\n\n",
         {"a    device", "b    devices"}},
        {"one device", "List of devices attached\nemulator-5554\tdevice\n\n", {"emulator-5554    device"}},
    }),
    test::RowName<ChooserRow>);

}  // namespace
}  // namespace velmora::workflow
