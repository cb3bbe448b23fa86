#pragma once
// The program's two forms as the form layer's and the forms' tests drive them: made as start-up
// makes them, an answer to the main window's question for the APK, and a bounded run of the
// application's loop.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/EmsU.h"
#include "app/MainU.h"
#include "app/Program.h"
#include "sdk/SdkTools.h"
#include "ui/Application.h"
#include "ui/Timer.h"

namespace velmora::test {

inline const std::vector<std::string> kThreeDevices{"emulator-5554    device", "R58M41ABCDE    device",
                                                    "192.168.1.7:5555    device"};

// The program's two forms as start-up makes them, the start timer off and a sequence that does
// nothing unless a test puts one.
struct Forms {
  app::ProgramForms program{sdk::SdkTools::FromExecutable(ui::Application::ExeName())};
  app::TMainForm& main = program.mainForm;
  app::TEmsForm& ems = program.emsForm;
  Forms() {
    main.StrtTm.SetEnabled(false);
    main.SetSequence([](auto&&...) {});
  }
};

// What the main window asks for the APK where the test program has no argument (as it has none
// when CTest runs one of its cases): a file, without showing the Open dialog.
inline app::TMainForm::AskApkPaths Answering(std::string apk, int* asked = nullptr) {
  return [apk = std::move(apk), asked]() -> std::vector<std::string> {
    if (asked != nullptr) ++*asked;
    return {apk};
  };
}

// A bound on Application::Run: a loop that never ends fails the test instead. True when the loop
// ended by itself.
inline bool RunBounded(int milliseconds) {
  bool cutShort = false;
  ui::Timer guard;
  guard.SetInterval(milliseconds);
  guard.SetOnTimer([&] {
    guard.SetEnabled(false);
    cutShort = true;
    ui::Application::Terminate();
  });
  guard.SetEnabled(true);
  ui::Application::Run();
  return !cutShort;
}

}  // namespace velmora::test
