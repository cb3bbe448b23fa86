// Reading the emulator program's list of virtual devices and spotting the emulator that a start
// brought up, from the tools' answers as they are written.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"
#include "workflow/Emulator.h"

namespace velmora::workflow {
namespace {

using Names = std::vector<std::string>;

struct AvdListRow {
  const char* name;
  std::string answer;
  Names avds;
};

void PrintTo(const AvdListRow& row, std::ostream* out) { *out << row.name; }

class AvdList : public ::testing::TestWithParam<AvdListRow> {};

TEST_P(AvdList, OnlyValidNamesCount) { EXPECT_EQ(ReadAvdList(GetParam().answer), GetParam().avds); }

INSTANTIATE_TEST_SUITE_P(
    Rows, AvdList,
    ::testing::ValuesIn(std::vector<AvdListRow>{
        {"nothing", "", {}},
        {"blank lines", "\n \t\r\n\n", {}},
        {"names in order", "Pixel_7_API_34\nSmall_Phone\n", {"Pixel_7_API_34", "Small_Phone"}},
        {"CRLF, blanks around, no final break",
         "  Pixel_7_API_34 \r\nNexus_5X_API_29.x86-2",
         {"Pixel_7_API_34", "Nexus_5X_API_29.x86-2"}},
        {"the emulator's INFO and WARNING lines on the same output",
         "INFO    | Storing crashdata in: /tmp/android-user/emu-crash-34.1.19.db, detection is enabled for process: "
         "4242\n"
         "WARNING | unexpected system image feature string, emulator might not function correctly.\n"
         "Pixel_7_API_34\n",
         {"Pixel_7_API_34"}},
        {"an error alone is no name",
         "emulator: ERROR: can't find SDK installation directory\nPANIC: Missing emulator engine program for 'x86' "
         "CPU.\n",
         {}},
        {"a space, a slash or a letter beyond ASCII is no name",
         "My Phone\nfolder/avd\nPixel_\xC3\xA9t\xC3\xA9\nok\n",
         {"ok"}},
        {"a zero byte ends the answer", std::string("First\nSec\0ond\nThird\n", 20), {"First", "Sec"}},
    }),
    test::RowName<AvdListRow>);

const std::string kHeader = "List of devices attached\n";

struct ReadyRow {
  const char* name;
  std::string answer;
  std::string serial;
};

void PrintTo(const ReadyRow& row, std::ostream* out) { *out << row.name; }

class NewReadyEmulatorIn : public ::testing::TestWithParam<ReadyRow> {};

TEST_P(NewReadyEmulatorIn, TheFirstEmulatorInStateDevice) {
  EXPECT_EQ(NewReadyEmulator(GetParam().answer), GetParam().serial);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NewReadyEmulatorIn,
    ::testing::ValuesIn(std::vector<ReadyRow>{
        {"no header", "emulator-40212\tdevice\n", ""},
        {"no device yet", kHeader + "\n", ""},
        {"still offline", kHeader + "emulator-40212\toffline\n\n", ""},
        {"ready", kHeader + "emulator-40212\tdevice\n\n", "emulator-40212"},
        {"ready, CRLF and the long form",
         "List of devices attached\r\nemulator-5554          device product:sdk_gphone64_x86_64 transport_id:3\r\n\r\n",
         "emulator-5554"},
        {"a phone is no emulator", kHeader + "R58M12ABCDE\tdevice\n127.0.0.1:5555\tdevice\n\n", ""},
        {"unauthorized", kHeader + "emulator-40212\tunauthorized\n\n", ""},
        {"after the blank line nothing counts", kHeader + "\nemulator-40212\tdevice\n", ""},
        // Read as the chooser reads the list: one device line, then a blank, is the one device.
        {"one device before the blank line: nothing after it counts",
         kHeader + "emulator-5554\toffline\n\nemulator-40212\tdevice\n", ""},
        {"several devices: lines after the blank line count too",
         kHeader + "R58M12ABCDE\tdevice\nemulator-5554\toffline\n\nemulator-40212\tdevice\n", "emulator-40212"},
    }),
    test::RowName<ReadyRow>);

}  // namespace
}  // namespace velmora::workflow
