// The whole Windows program, velmora.exe, under Wine in a scratch SDK whose tools are stand-ins
// (ScratchSdk.h). This program plays the user: it finds velmora's windows, answers the chooser
// and the error boxes, and closes the main window where the program stays open.
//
// The environment variable VELMORA_EXE names the velmora.exe under test.

#include <cstdio>
#include <string>
#include <vector>

#include "ScratchSdk.h"
#include "WineTest.h"

namespace {

using namespace velmora::wholeprogram;
using velmora::winetest::Row;

RECT WindowRect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

WT_TEST(CarriesManifestIconAndVersion) {
  const std::wstring exe = Widen(Environment(L"VELMORA_EXE"));
  HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  WT_CHECK(image != nullptr);
  if (image == nullptr) return;
  std::string manifest;
  if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); found != nullptr) {
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
    manifest.assign(bytes, SizeofResource(image, found));
  }
  WT_CHECK(Contains(manifest, "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
  WT_CHECK(Contains(manifest, "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
  WT_CHECK(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) != nullptr);  // RT_GROUP_ICON
  FreeLibrary(image);

  DWORD ignored = 0;
  std::vector<char> version(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  WT_CHECK(!version.empty() && GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(version.size()), version.data()) &&
           VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) && fixed != nullptr);
  if (fixed == nullptr) return;
  WT_CHECK_EQ(fixed->dwFileVersionMS, 0x00010000ul);
  WT_CHECK_EQ(fixed->dwFileVersionLS, 0ul);
  wchar_t* copyright = nullptr;
  WT_CHECK(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\LegalCopyright",
                          reinterpret_cast<void**>(&copyright), &size) &&
           copyright != nullptr);
  if (copyright == nullptr) return;
  WT_CHECK_EQ(Narrow(copyright), std::string("Copyright 2026 Tavrin. Licensed under the Apache License 2.0."));
}

WT_TEST(OneDeviceInstallsLaunchesAndEnds) {
  const Sdk sdk;
  WT_CHECK(sdk.Ready());
  const Program program(sdk, sdk.Apk());
  WT_CHECK(program.Started());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  WT_CHECK(main != nullptr);
  if (main != nullptr) {
    // Outer corner on the work area's size.
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const RECT outer = WindowRect(main);
    WT_CHECK_EQ(outer.right, area.right - area.left);
    WT_CHECK_EQ(outer.bottom, area.bottom - area.top);
  }
  WT_CHECK_EQ(program.WaitForExit(), 0l);
  WT_CHECK_EQ(Joined(sdk.Calls()), Joined(sdk.OneDeviceRun()));
}

// adb that starts its server first: the server's lines come at once, the device listing only
// 1.5 s later, after the one-second pause at whose end the program used to read once.
WT_TEST(LateDeviceListingStillInstallsAndLaunches) {
  const Sdk sdk;
  sdk.Answer("adb-devices-early", kServerStarting);
  sdk.Answer("adb-devices-pause", "1500");
  const Program program(sdk, sdk.Apk());
  WT_CHECK(program.Started());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  WT_CHECK(main != nullptr);
  WT_CHECK_EQ(program.WaitForExit(), 0l);
  WT_CHECK_EQ(Joined(sdk.Calls()), Joined({sdk.Listing(), sdk.Devices(), sdk.Install(""), sdk.Launch("")}));
}

WT_TEST(TwoDevicesAskTheChooser) {
  const Sdk sdk;
  sdk.Answer("adb-devices", kTwoDevices);
  const Program program(sdk, sdk.Apk());
  HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
  HWND chooser = program.WaitForWindow(L"VelmoraForm", L"Choose Emulator");
  WT_CHECK(chooser != nullptr);
  if (chooser != nullptr) {
    HWND combo = Child(chooser, L"ComboBox");
    WT_CHECK_EQ(static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)), 2);
    WT_CHECK_EQ(static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)), 0);
    WT_CHECK(GetWindow(chooser, GW_OWNER) == main);
    WT_CHECK(!IsWindowEnabled(main));
    // Time to take a picture of the chooser, when the runner asks for one by naming a file.
    if (const std::string marker = Environment(L"VELMORA_UI_PAUSE"); !marker.empty()) {
      WriteFileBytes(marker, "up");
      Sleep(3000);
    }
    // The user picks the second device with the keyboard.
    PostMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(combo, WM_KEYDOWN, VK_RETURN, 0);
  }
  WT_CHECK_EQ(program.WaitForExit(), 0l);
  const std::string serial = "-s emulator-5556 ";
  WT_CHECK_EQ(Joined(sdk.Calls()), Joined({sdk.Listing(), sdk.Devices(), sdk.Install(serial), sdk.Launch(serial)}));
}

// The failures after which the window stays open, showing the log, until the user closes it.
WT_TEST(FailuresLeaveTheWindowOpenUntilClosed) {
  struct Case {
    const char* name;
    const char* devices;
    const char* install;
    std::string box;
    std::string logLine;
    bool emulatorManager;
  };
  const std::vector<Case> cases = {
      {"no device", kNoDevice, kInstalled, "First you must start an emulator.", "  Error: No device is attached.", true},
      {"install failure", kOneDevice, "Failure [INSTALL_FAILED_OLDER_SDK]\r\n",
       "Failed to install APK.\n\nThe app needs a newer Android version than the device has.",
       "  Error: Installation failed.", false},
  };
  for (const Case& test : cases) {
    const Row row(test.name);
    const Sdk sdk;
    sdk.Answer("adb-devices", test.devices);
    sdk.Answer("adb-install", test.install);
    const Program program(sdk, sdk.Apk());
    AnswerErrorBox(program, test.box);
    HWND main = program.WaitForWindow(L"VelmoraForm", L"Velmora 1.0");
    WT_CHECK(main != nullptr);
    if (main == nullptr) continue;
    const std::string log = ControlText(Child(main, L"Edit"));
    WT_CHECK(Contains(log, "\r\n" + test.logLine));
    // Still there a while after the box went.
    WT_CHECK_EQ(program.WaitForExit(1500), -1l);
    WT_CHECK(IsWindowVisible(main));
    Lines expected{sdk.Listing(), sdk.Devices()};
    expected.push_back(test.emulatorManager ? sdk.EmulatorManager() : sdk.Install(""));
    WT_CHECK_EQ(Joined(WaitForCalls(sdk, expected.size())), Joined(expected));
    // The user closes it by the close box.
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    WT_CHECK_EQ(program.WaitForExit(), 0l);
  }
}

WT_TEST(MissingApkEndsAfterTheErrorBox) {
  const Sdk sdk;
  const std::string missing = sdk.Root() + "apks ✓\\gone.apk";
  const Program program(sdk, missing);
  AnswerErrorBox(program, "\"" + missing + "\" not found.");
  WT_CHECK_EQ(program.WaitForExit(), 0l);
  WT_CHECK_EQ(Joined(sdk.Calls()), std::string());
}

}  // namespace

int main(int argc, char** argv) {
  if (Environment(L"VELMORA_EXE").empty()) {
    std::printf("VELMORA_EXE must name the velmora.exe under test\n0 passed, 1 failed\n");
    return 1;
  }
  return velmora::winetest::RunAll(argc > 1 ? argv[1] : nullptr);
}
