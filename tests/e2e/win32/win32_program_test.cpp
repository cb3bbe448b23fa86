// The whole Windows program, velmora.exe, under Wine in a scratch SDK whose tools are stand-ins
// (ScratchSdk.h). This program plays the user: it finds velmora's windows, answers the chooser
// and the error boxes, and closes the main window where the program stays open.
//
// The environment variable VELMORA_EXE names the velmora.exe under test.

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/base/ArchiveMaker.h"
#include "tests/support/RowName.h"
#include "tests/support/win32/ScratchSdk.h"

namespace {

using namespace velmora::wholeprogram;

[[maybe_unused]] const bool kProgramNamed = RequireEnvironment(L"VELMORA_EXE");
[[maybe_unused]] const bool kChildNamed = RequireEnvironment(L"VELMORA_TESTCHILD");

RECT WindowRect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

TEST(Program, CarriesManifestIconAndVersion) {
  const std::wstring exe = Widen(Environment(L"VELMORA_EXE"));
  HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_TRUE(image != nullptr);
  if (image == nullptr) return;
  std::string manifest;
  if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); found != nullptr) {
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
    manifest.assign(bytes, SizeofResource(image, found));
  }
  EXPECT_TRUE(Contains(manifest, "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
  EXPECT_TRUE(Contains(manifest, "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
  EXPECT_TRUE(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) != nullptr);  // RT_GROUP_ICON
  FreeLibrary(image);

  DWORD ignored = 0;
  std::vector<char> version(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  EXPECT_TRUE(!version.empty() &&
              GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(version.size()), version.data()) &&
              VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) && fixed != nullptr);
  if (fixed == nullptr) return;
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000ul);
  EXPECT_EQ(fixed->dwFileVersionLS, 0ul);
  wchar_t* copyright = nullptr;
  EXPECT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\LegalCopyright",
                             reinterpret_cast<void**>(&copyright), &size) &&
              copyright != nullptr);
  if (copyright == nullptr) return;
  EXPECT_EQ(Narrow(copyright), std::string("Copyright 2026 Tavrin. Licensed under the Apache License 2.0."));
}

TEST(Program, OneDeviceInstallsLaunchesAndEnds) {
  const Sdk sdk;
  EXPECT_TRUE(sdk.Ready());
  const Program program(sdk, sdk.Apk());
  EXPECT_TRUE(program.Started());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  EXPECT_TRUE(main != nullptr);
  if (main != nullptr) {
    // Outer corner on the work area's size.
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const RECT outer = WindowRect(main);
    EXPECT_EQ(outer.right, area.right - area.left);
    EXPECT_EQ(outer.bottom, area.bottom - area.top);
  }
  EXPECT_EQ(program.WaitForExit(), 0l);
  EXPECT_EQ(Joined(sdk.Calls()), Joined(sdk.OneDeviceRun()));
}

// The last quoted argument of `call`, without its quotes; empty when there is none.
std::string LastQuoted(const std::string& call) {
  const std::size_t end = call.rfind('"');
  const std::size_t start = end == std::string::npos || end == 0 ? std::string::npos : call.rfind('"', end - 1);
  return start == std::string::npos ? std::string() : call.substr(start + 1, end - start - 1);
}

// An .xapk: its APK and its expansion file are unpacked into a private folder in the user's
// temporary folder, the expansion file copied to the package's OBB folder between the install and
// the launch, and the folder is gone once the program has ended.
TEST(Program, AnXapkIsUnpackedInstalledWithItsExpansionFileAndLeavesNoFolder) {
  const Sdk sdk;
  const std::string obb = "main.7.com.example.game.obb";
  const std::string inArchive = "Android/obb/com.example.game/" + obb;
  const std::string xapk = sdk.Root() + "apks ✓\\game ✓.xapk";
  WriteFileBytes(xapk, velmora::base::contract::MakeArchive(
                           {{"manifest.json", R"({"package_name":"com.example.game","expansions":[{"file":")" +
                                                  inArchive + R"(","install_path":")" + inArchive + R"("}]})"},
                            {"game.apk", std::string("PK\x03\x04", 4) + "an APK to the stand-in aapt"},
                            {inArchive, "expansion"}}));
  const Program program(sdk, xapk);
  EXPECT_EQ(program.WaitForExit(), 0l);

  std::wstring temporary(MAX_PATH + 1, L'\0');
  temporary.resize(GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data()));
  const Lines calls = sdk.Calls();
  ASSERT_EQ(calls.size(), 7u) << Joined(calls);
  const std::string apk = LastQuoted(calls[1]);
  ASSERT_FALSE(apk.empty()) << calls[1];
  const std::string folder = apk.substr(0, apk.rfind('\\'));
  EXPECT_EQ(folder.substr(0, Narrow(temporary).size() + 8), Narrow(temporary) + "velmora-");
  EXPECT_EQ(apk, folder + "\\game.apk");
  EXPECT_EQ(Joined(calls), Joined({sdk.StartServer(), sdk.Tool("aapt") + " l -a \"" + apk + "\"", sdk.Devices(),
                                   sdk.Tool("adb") + " install -r \"" + apk + "\"",
                                   sdk.Tool("adb") + " push \"" + folder + "\\" + obb + "\" /sdcard/" + inArchive,
                                   sdk.Launch(""), sdk.ProcessCheck("")}));
  EXPECT_FALSE(FileExists(folder));
}

// adb that starts its server first: the server's lines come at once, the device listing only
// 1.5 s later, after the one-second pause at whose end the program used to read once.
TEST(Program, LateDeviceListingStillInstallsAndLaunches) {
  const Sdk sdk;
  sdk.Answer("adb", "devices", kOneDevice, 1500, kServerStarting);
  const Program program(sdk, sdk.Apk());
  EXPECT_TRUE(program.Started());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  EXPECT_TRUE(main != nullptr);
  EXPECT_EQ(program.WaitForExit(), 0l);
  EXPECT_EQ(Joined(sdk.Calls()), Joined(sdk.OneDeviceRun()));
}

TEST(Program, TwoDevicesAskTheChooser) {
  const Sdk sdk;
  sdk.Answer("adb", "devices", kTwoDevices);
  const Program program(sdk, sdk.Apk());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  HWND chooser = program.WaitForWindow(L"VelmoraForm", L"Choose Emulator");
  EXPECT_TRUE(chooser != nullptr);
  if (chooser != nullptr) {
    HWND combo = Child(chooser, L"ComboBox");
    EXPECT_EQ(static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)), 3);  // the two, then "All devices (2)"
    EXPECT_EQ(static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)), 0);
    EXPECT_TRUE(GetWindow(chooser, GW_OWNER) == main);
    EXPECT_TRUE(!IsWindowEnabled(main));
    // Time to take a picture of the chooser, when the runner asks for one by naming a file.
    if (const std::string marker = Environment(L"VELMORA_UI_PAUSE"); !marker.empty()) {
      WriteFileBytes(marker, "up");
      Sleep(3000);
    }
    // The user picks the second device with the keyboard.
    PostMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(combo, WM_KEYDOWN, VK_RETURN, 0);
  }
  EXPECT_EQ(program.WaitForExit(), 0l);
  const std::string serial = "-s emulator-5556 ";
  EXPECT_EQ(Joined(sdk.Calls()), Joined({sdk.StartServer(), sdk.Listing(), sdk.Devices(), sdk.Install(serial),
                                         sdk.Launch(serial), sdk.ProcessCheck(serial)}));
}

// "All devices", the chooser's last entry: each device gets the install and the launch in turn,
// then each is looked at once the window waits to close.
TEST(Program, AllDevicesChosenInstallAndLaunchOnEachInTurn) {
  const Sdk sdk;
  sdk.Answer("adb", "devices", kTwoDevices);
  const Program program(sdk, sdk.Apk());
  HWND chooser = program.WaitForWindow(L"VelmoraForm", L"Choose Emulator");
  EXPECT_TRUE(chooser != nullptr);
  if (chooser != nullptr) {
    HWND combo = Child(chooser, L"ComboBox");
    PostMessageW(combo, WM_KEYDOWN, VK_END, 0);
    PostMessageW(combo, WM_KEYDOWN, VK_RETURN, 0);
  }
  EXPECT_EQ(program.WaitForExit(), 0l);
  const std::string first = "-s emulator-5554 ";
  const std::string second = "-s emulator-5556 ";
  EXPECT_EQ(Joined(sdk.Calls()),
            Joined({sdk.StartServer(), sdk.Listing(), sdk.Devices(), sdk.Install(first), sdk.Launch(first),
                    sdk.Install(second), sdk.Launch(second), sdk.ProcessCheck(first), sdk.ProcessCheck(second)}));
}

// The failures after which the window stays open, showing the log, until the user closes it.
struct FailureRow {
  const char* name;
  const char* devices;
  const char* install;
  std::string box;
  std::string logLine;
  bool emulatorManager;
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class ProgramFailures : public ::testing::TestWithParam<FailureRow> {};

TEST_P(ProgramFailures, LeaveTheWindowOpenUntilClosed) {
  const FailureRow& test = GetParam();
  const Sdk sdk;
  sdk.Answer("adb", "devices", test.devices);
  sdk.Answer("adb", "install", test.install);
  const Program program(sdk, sdk.Apk());
  AnswerErrorBox(program, test.box);
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  EXPECT_TRUE(main != nullptr);
  if (main == nullptr) return;
  const std::string log = ControlText(Child(main, L"Edit"));
  EXPECT_TRUE(Contains(log, "\r\n" + test.logLine));
  // Still there a while after the box went.
  EXPECT_EQ(program.WaitForExit(1500), -1l);
  EXPECT_TRUE(IsWindowVisible(main));
  Lines expected{sdk.StartServer(), sdk.Listing(), sdk.Devices()};
  expected.push_back(test.emulatorManager ? sdk.EmulatorManager() : sdk.Install(""));
  EXPECT_EQ(Joined(WaitForCalls(sdk, expected.size())), Joined(expected));
  // The user closes it by the close box.
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.WaitForExit(), 0l);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramFailures,
    ::testing::Values(FailureRow{"no device", kNoDevice, kInstalled,
                                 "First you must start an emulator.\n\nConnect a device with USB debugging turned on, "
                                 "or start an emulator. The emulator manager opens when you close this message.",
                                 "  Error: No device is attached.", true},
                      FailureRow{"install failure", kOneDevice, "Failure [INSTALL_FAILED_OLDER_SDK]\r\n",
                                 "Failed to install APK.\n\nThe app needs a newer Android version than the device has.",
                                 "  Error: Installation failed.", false}),
    velmora::test::RowName<FailureRow>);

// The log's text as the program shows it now, or empty once there is no window.
std::string LogOf(HWND main) { return ControlText(Child(main, L"Edit")); }

// Waits until the log holds `part` (bounded); the log as it was then.
std::string WaitForLog(HWND main, const std::string& part, DWORD limitMs = kWindowLimitMs) {
  std::string log;
  for (DWORD waited = 0; waited < limitMs; waited += 50) {
    log = LogOf(main);
    if (Contains(log, part)) break;
    Sleep(50);
  }
  return log;
}

// A slow install counts its seconds in place, then its line reads as before; the launch said,
// the window closes by itself.
TEST(Program, ALongInstallCountsThenTheSuccessIsSaid) {
  const Sdk sdk;
  sdk.Answer("adb", "install", kInstalled, 4500);
  const Program program(sdk, sdk.Apk());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  ASSERT_TRUE(main != nullptr);
  EXPECT_TRUE(Contains(WaitForLog(main, "> Installing APK file... 2 s"), "\r\n> Installing APK file... 2 s"));
  const std::string started = "> Started com.example.game/.Main on emulator-5554. Closing in 3 s.";
  const std::string log = WaitForLog(main, started);
  EXPECT_TRUE(Contains(log, "\r\n> Installing APK file...\r\n")) << log;
  EXPECT_FALSE(Contains(log, " s\r\n" + std::string(kInstalled))) << log;
  EXPECT_TRUE(Contains(log, started)) << log;
  EXPECT_EQ(program.WaitForExit(), 0l);
}

// A click in the log once the success is said keeps the window, and the line says so.
TEST(Program, AClickInTheLogKeepsTheWindow) {
  const Sdk sdk;
  const Program program(sdk, sdk.Apk());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  ASSERT_TRUE(main != nullptr);
  WaitForLog(main, "Closing in 3 s.");
  HWND log = Child(main, L"Edit");
  PostMessageW(log, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(log, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(Contains(WaitForLog(main, "The window stays open."),
                       "> Started com.example.game/.Main on emulator-5554. The window stays open."));
  EXPECT_EQ(program.WaitForExit(4000), -1l);
  EXPECT_TRUE(IsWindowVisible(main));
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.WaitForExit(), 0l);
}

// Closing the window during the install cancels: adb is ended, the program ends at once, and no
// launch follows.
TEST(Program, ClosingDuringTheInstallEndsItAndLaunchesNothing) {
  const Sdk sdk;
  sdk.Answer("adb", "install", kInstalled, 20000);
  const Program program(sdk, sdk.Apk());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  ASSERT_TRUE(main != nullptr);
  WaitForLog(main, "> Installing APK file...");
  EXPECT_EQ(Joined(WaitForCalls(sdk, 4)), Joined({sdk.StartServer(), sdk.Listing(), sdk.Devices(), sdk.Install("")}));
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  // Well before the stand-in's 20 s.
  EXPECT_EQ(program.WaitForExit(8000), 0l);
  EXPECT_EQ(Joined(sdk.Calls()), Joined({sdk.StartServer(), sdk.Listing(), sdk.Devices(), sdk.Install("")}));
}

TEST(Program, MissingApkEndsAfterTheErrorBox) {
  const Sdk sdk;
  const std::string missing = sdk.Root() + "apks ✓\\gone.apk";
  const Program program(sdk, missing);
  AnswerErrorBox(program, "\"" + missing + "\" not found.");
  EXPECT_EQ(program.WaitForExit(), 0l);
  // adb's server was started at start-up, before the APK was looked at; no other tool ran.
  EXPECT_EQ(Joined(WaitForCalls(sdk, 1)), Joined({sdk.StartServer()}));
}

}  // namespace
