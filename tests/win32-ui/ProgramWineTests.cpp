// The whole Windows program, velmora.exe, under Wine in a scratch SDK whose tools are stand-ins
// (StandInTool.cpp) that answer from fixtures and record how they were called. This program
// plays the user: it finds velmora's windows, answers the chooser and the error boxes, and
// closes the main window where the program stays open.
//
// The environment variable VELMORA_EXE names the velmora.exe under test.

#include <cstdio>
#include <string>
#include <vector>

#include "GuiScript.h"
#include "WineTest.h"
#include "base/Utf16.h"

namespace {

using velmora::base::Narrow;
using velmora::base::Widen;
using velmora::winetest::Row;
using Lines = std::vector<std::string>;

// Bounds on waiting for the program; never reached when it behaves.
constexpr DWORD kWindowLimitMs = 30000;
constexpr DWORD kExitLimitMs = 30000;

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

std::string SelfFolder() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return Folder(Narrow(self));
}

std::string Environment(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return Narrow(value);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

std::string Joined(const Lines& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

Lines SplitLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

const char kListing[] =
    "AndroidManifest.xml\r\n\r\nAndroid manifest:\r\nN: android=http://schemas.android.com/apk/res/android\r\n"
    "  E: manifest (line=2)\r\n    A: package=\"com.example.game\" (Raw: \"com.example.game\")\r\n"
    "    E: application (line=3)\r\n      E: activity (line=4)\r\n"
    "        A: android:name(0x01010003)=\".Main\" (Raw: \".Main\")\r\n        E: intent-filter (line=5)\r\n"
    "          E: action (line=6)\r\n"
    "            A: android:name(0x01010003)=\"android.intent.action.MAIN\" (Raw: \"android.intent.action.MAIN\")\r\n";
const char kOneDevice[] = "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n";
const char kTwoDevices[] = "List of devices attached\r\nemulator-5554\tdevice\r\nemulator-5556\tdevice\r\n\r\n";
const char kNoDevice[] = "List of devices attached\r\n\r\n";
const char kServerStarting[] = "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n";
const char kInstalled[] = "Performing Streamed Install\r\nSuccess\r\n";
const char kLaunched[] = "Starting: Intent { cmp=com.example.game/.Main }\r\n";

// A scratch SDK: <root>\velmora\velmora.exe, <root>\platform-tools\aapt.exe and adb.exe,
// <root>\avd manager.exe, the stand-ins' folder and an APK, in folders whose names have spaces and
// characters outside every ANSI code page.
class Sdk {
 public:
  Sdk() {
    static int counter = 0;
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    root_ = Narrow(temp) + "velmora ✓ sdk " + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + "\\";
    for (const char* folder : {"", "velmora", "platform-tools", "stand-in", "apks ✓"}) {
      CreateDirectoryW(Widen(root_ + folder).c_str(), nullptr);
    }
    const std::wstring standIn = Widen(SelfFolder() + "velmora_standin_tool.exe");
    copied_ = CopyFileW(Widen(Environment(L"VELMORA_EXE")).c_str(), Widen(Exe()).c_str(), FALSE) &&
              CopyFileW(standIn.c_str(), Widen(root_ + "platform-tools\\aapt.exe").c_str(), FALSE) &&
              CopyFileW(standIn.c_str(), Widen(root_ + "platform-tools\\adb.exe").c_str(), FALSE) &&
              CopyFileW(standIn.c_str(), Widen(root_ + "avd manager.exe").c_str(), FALSE);
    WriteFileBytes(Apk(), "PK");
    Answer("aapt-l", kListing);
    Answer("adb-devices", kOneDevice);
    Answer("adb-install", kInstalled);
    Answer("adb-shell", kLaunched);
  }

  bool Ready() const { return copied_; }
  const std::string& Root() const { return root_; }
  std::string Exe() const { return root_ + "velmora\\velmora.exe"; }
  std::string Apk() const { return root_ + "apks ✓\\my app ✓.apk"; }
  void Answer(const std::string& fixture, const std::string& bytes) const {
    WriteFileBytes(root_ + "stand-in\\" + fixture + ".txt", bytes);
  }
  Lines Calls() const { return SplitLines(ReadFileBytes(root_ + "stand-in\\calls.txt")); }

  // The command lines the program must pass, built here by hand from the tools' table.
  std::string Tool(const std::string& name) const { return "\"" + root_ + "platform-tools\\" + name + "\""; }
  std::string Listing() const { return Tool("aapt") + " l -a \"" + Apk() + "\""; }
  std::string Devices() const { return Tool("adb") + " devices"; }
  std::string Install(const std::string& serialOption) const {
    return Tool("adb") + " " + serialOption + "install -r \"" + Apk() + "\"";
  }
  std::string Launch(const std::string& serialOption) const {
    return Tool("adb") + " " + serialOption + "shell am start -n com.example.game/.Main";
  }
  std::string EmulatorManager() const { return "\"" + root_ + "avd manager.exe\""; }

 private:
  std::string root_;
  bool copied_ = false;
};

// velmora.exe started on `apk` in the scratch SDK; ended by force if a test leaves it running.
class Program {
 public:
  Program(const Sdk& sdk, const std::string& apk) {
    SetEnvironmentVariableW(L"VELMORA_STANDIN_DIR", Widen(sdk.Root() + "stand-in").c_str());
    std::wstring commandLine = Widen("\"" + sdk.Exe() + "\" \"" + apk + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      id_ = info.dwProcessId;
    }
  }
  ~Program() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, kExitLimitMs);
    }
    CloseHandle(process_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return process_ != nullptr; }
  bool Running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

  // The exit code once the program has ended by itself, or -1 when it was still running.
  long WaitForExit(DWORD limitMs = kExitLimitMs) const {
    if (process_ == nullptr || WaitForSingleObject(process_, limitMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  // A visible top-level window of the program with this class (empty: any) and caption (empty:
  // any), once there is one; null when none came.
  HWND WaitForWindow(const std::wstring& className, const std::wstring& caption,
                     DWORD limitMs = kWindowLimitMs) const {
    Search search{id_, className, caption, nullptr};
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    while (Running()) {
      EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
      if (search.found != nullptr || GetTickCount64() >= deadline) break;
      Sleep(20);
    }
    return search.found;
  }

 private:
  struct Search {
    DWORD process;
    std::wstring className;
    std::wstring caption;
    HWND found;
  };

  static BOOL CALLBACK Match(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != search->process || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    std::wstring caption(256, L'\0');
    caption.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, caption.data(), 256)));
    if ((search->className.empty() || search->className == name) &&
        (search->caption.empty() || search->caption == caption)) {
      search->found = hwnd;
      return FALSE;
    }
    return TRUE;
  }

  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// A control's text, asked of the process that owns it.
std::string ControlText(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "(no answer)";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &got);
  text.resize(got);
  return Narrow(text);
}

HWND Child(HWND parent, const wchar_t* className) { return FindWindowExW(parent, nullptr, className, nullptr); }

// The message text of an error box: its one static control with text.
std::string BoxMessage(HWND box) {
  for (HWND child = Child(box, L"Static"); child != nullptr;
       child = FindWindowExW(box, child, L"Static", nullptr)) {
    const std::string text = ControlText(child);
    if (!text.empty()) return text;
  }
  return {};
}

// Answers the error box that must come with `message`, then waits for the program to have taken
// the answer (the box gone).
void AnswerErrorBox(const Program& program, const std::string& message) {
  HWND box = program.WaitForWindow(L"#32770", L"Error");
  WT_CHECK(box != nullptr);
  if (box == nullptr) return;
  WT_CHECK_EQ(BoxMessage(box), message);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  const ULONGLONG deadline = GetTickCount64() + kWindowLimitMs;
  while (IsWindow(box) && IsWindowVisible(box) && GetTickCount64() < deadline) Sleep(20);
}

RECT WindowRect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

// The stand-ins' records once there are `count` of them (a program started without waiting may
// record a little later), or what there is when the bound runs out.
Lines WaitForCalls(const Sdk& sdk, std::size_t count) {
  const ULONGLONG deadline = GetTickCount64() + kWindowLimitMs;
  Lines calls = sdk.Calls();
  while (calls.size() < count && GetTickCount64() < deadline) {
    Sleep(20);
    calls = sdk.Calls();
  }
  return calls;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
  WT_CHECK_EQ(Joined(sdk.Calls()), Joined({sdk.Listing(), sdk.Devices(), sdk.Install(""), sdk.Launch("")}));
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
      {"install failure", kOneDevice, "Failure [INSTALL_FAILED_OLDER_SDK]\r\n", "Failed to install APK.",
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
