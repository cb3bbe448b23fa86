// Reading the emulator program's list of virtual devices and spotting the emulator that a start
// brought up, from the tools' answers as they are written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflow/Emulator.h"

namespace velmora::workflow {
namespace {

using Names = std::vector<std::string>;

TEST(ReadAvdList, OnlyValidNamesCount) {
  struct Case {
    const char* name;
    std::string answer;
    Names avds;
  };
  const std::vector<Case> cases = {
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
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAvdList(c.answer), c.avds) << c.name;
}

TEST(NewReadyEmulator, TheFirstEmulatorInStateDevice) {
  struct Case {
    const char* name;
    std::string answer;
    std::string serial;
  };
  const std::string header = "List of devices attached\n";
  const std::vector<Case> cases = {
      {"no header", "emulator-40212\tdevice\n", ""},
      {"no device yet", header + "\n", ""},
      {"still offline", header + "emulator-40212\toffline\n\n", ""},
      {"ready", header + "emulator-40212\tdevice\n\n", "emulator-40212"},
      {"ready, CRLF and the long form",
       "List of devices attached\r\nemulator-5554          device product:sdk_gphone64_x86_64 transport_id:3\r\n\r\n",
       "emulator-5554"},
      {"a phone is no emulator", header + "R58M12ABCDE\tdevice\n127.0.0.1:5555\tdevice\n\n", ""},
      {"unauthorized", header + "emulator-40212\tunauthorized\n\n", ""},
      {"after the blank line nothing counts", header + "\nemulator-40212\tdevice\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NewReadyEmulator(c.answer), c.serial) << c.name;
}

}  // namespace
}  // namespace velmora::workflow
