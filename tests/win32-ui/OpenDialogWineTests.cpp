// velmora.exe started without an argument, under Wine, in a scratch SDK of stand-in tools
// (StandInTool.cpp): the system's Open dialog comes up, titled and filtered for APKs; a path typed
// into it reaches the tools whole, spaces and letters outside every ANSI code page included; Cancel
// ends the program with no box. This program plays the user.
//
// The environment variable VELMORA_EXE names the velmora.exe under test.

#include <cstdio>
#include <string>
#include <vector>

#include "WineTest.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace {

using velmora::winetest::Narrow;
using velmora::winetest::Widen;

constexpr DWORD kLimitMs = 30000;
const std::wstring kTitle = L"Choose an APK to install";

std::wstring Environment(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

std::wstring SelfFolder() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L'\\') + 1);
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// A scratch SDK whose folder names hold spaces and letters outside every ANSI code page:
// velmora\velmora.exe, platform-tools\aapt.exe and adb.exe answering one device, and an APK.
struct Sdk {
  std::wstring root;
  bool ready = false;

  Sdk() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    static int counter = 0;
    root =
        temp + L"velmora open ✓ " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L"\\";
    for (const wchar_t* folder : {L"", L"velmora", L"platform-tools", L"stand-in", L"apks ✓"}) {
      CreateDirectoryW((root + folder).c_str(), nullptr);
    }
    const std::wstring standIn = SelfFolder() + L"velmora_standin_tool.exe";
    ready = CopyFileW(Environment(L"VELMORA_EXE").c_str(), (root + L"velmora\\velmora.exe").c_str(), FALSE) &&
            CopyFileW(standIn.c_str(), (root + L"platform-tools\\aapt.exe").c_str(), FALSE) &&
            CopyFileW(standIn.c_str(), (root + L"platform-tools\\adb.exe").c_str(), FALSE);
    WriteBytes(Apk(), "PK");
    WriteBytes(root + L"stand-in\\aapt-l.txt",
               "AndroidManifest.xml\r\n\r\nAndroid manifest:\r\n"
               "N: android=http://schemas.android.com/apk/res/android\r\n"
               "  E: manifest (line=2)\r\n    A: package=\"com.example.game\" (Raw: \"com.example.game\")\r\n"
               "    E: application (line=3)\r\n      E: activity (line=4)\r\n"
               "        A: android:name(0x01010003)=\".Main\" (Raw: \".Main\")\r\n        E: intent-filter (line=5)\r\n"
               "          E: action (line=6)\r\n"
               "            A: android:name(0x01010003)=\"android.intent.action.MAIN\" "
               "(Raw: \"android.intent.action.MAIN\")\r\n");
    WriteBytes(root + L"stand-in\\adb-devices.txt", "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n");
    WriteBytes(root + L"stand-in\\adb-install.txt", "Performing Streamed Install\r\nSuccess\r\n");
    WriteBytes(root + L"stand-in\\adb-shell.txt", "Starting: Intent { cmp=com.example.game/.Main }\r\n");
  }
  std::wstring Apk() const { return root + L"apks ✓\\my app ✓.apk"; }
  std::string Calls() const { return ReadBytes(root + L"stand-in\\calls.txt"); }
};

// velmora.exe started with no argument at all; ended by force if a test leaves it running.
class Program {
 public:
  explicit Program(const Sdk& sdk) {
    SetEnvironmentVariableW(L"VELMORA_STANDIN_DIR", (sdk.root + L"stand-in").c_str());
    std::wstring commandLine = L"\"" + sdk.root + L"velmora\\velmora.exe\"";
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
      WaitForSingleObject(process_, kLimitMs);
    }
    CloseHandle(process_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit code once the program has ended by itself, or -1.
  long WaitForExit() const {
    if (process_ == nullptr || WaitForSingleObject(process_, kLimitMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  // A visible top-level dialog window (#32770) of the program with this caption, once there is one.
  HWND WaitForDialog(const std::wstring& caption) const {
    Search search{id_, caption, nullptr};
    const ULONGLONG deadline = GetTickCount64() + kLimitMs;
    while (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
      if (search.found != nullptr || GetTickCount64() >= deadline) break;
      Sleep(20);
    }
    return search.found;
  }

 private:
  struct Search {
    DWORD process;
    std::wstring caption;
    HWND found;
  };
  static BOOL CALLBACK Match(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    std::wstring caption(256, L'\0');
    caption.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, caption.data(), 256)));
    if (owner == search->process && IsWindowVisible(hwnd) && std::wstring(name) == L"#32770" &&
        caption == search->caption) {
      search->found = hwnd;
      return FALSE;
    }
    return TRUE;
  }

  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

struct Controls {
  std::vector<HWND> edits;
  std::vector<HWND> combos;
};

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam) {
  auto* found = reinterpret_cast<Controls*>(lParam);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (lstrcmpiW(name, L"Edit") == 0) found->edits.push_back(hwnd);
  if (lstrcmpiW(name, L"ComboBox") == 0) found->combos.push_back(hwnd);
  return TRUE;
}

// The file name field: edt1 (1152) in Wine's dialog, the edit inside the combo box cmb13 (1148) in
// Windows' own.
HWND FileNameField(const Controls& controls) {
  for (HWND edit : controls.edits) {
    if (GetDlgCtrlID(edit) == 1152 || GetDlgCtrlID(GetParent(edit)) == 1148) return edit;
  }
  return nullptr;
}

// The entries of a drop-down list of another process.
std::vector<std::string> ComboEntries(HWND combo) {
  std::vector<std::string> entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (WPARAM index = 0; static_cast<LRESULT>(index) < count; ++index) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
    entries.push_back(Narrow(text));
  }
  return entries;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list) {
    if (entry == item) return true;
  }
  return false;
}

// The user's downloads folder, as the test's user; empty when there is none.
std::wstring DownloadsFolder() {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path)) && path != nullptr) folder = path;
  CoTaskMemFree(path);
  return folder;
}

WT_TEST(NoArgumentATypedPathReachesTheTools) {
  // A whole path, and a bare name, which the dialog finds in the folder it opens in: Downloads.
  const std::wstring inDownloads = L"velmora test ✓ " + std::to_wstring(GetCurrentProcessId()) + L".apk";
  struct Case {
    const char* name;
    bool bareName;
  };
  for (const Case& test : {Case{"whole path", false}, Case{"name in Downloads", true}}) {
    const velmora::winetest::Row row(test.name);
    const Sdk sdk;
    WT_CHECK(sdk.ready);
    const std::wstring apk = test.bareName ? DownloadsFolder() + L"\\" + inDownloads : sdk.Apk();
    if (test.bareName) WT_CHECK(CopyFileW(sdk.Apk().c_str(), apk.c_str(), FALSE));
    const Program program(sdk);
    HWND dialog = program.WaitForDialog(kTitle);
    WT_CHECK(dialog != nullptr);
    if (dialog == nullptr) continue;
    Controls controls;
    EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&controls));
    bool filtered = false;
    for (HWND combo : controls.combos) {
      const std::vector<std::string> entries = ComboEntries(combo);
      filtered = filtered || (Contains(entries, "Android packages (*.apk)") && Contains(entries, "All files (*.*)"));
    }
    WT_CHECK(filtered);
    HWND name = FileNameField(controls);
    WT_CHECK(name != nullptr);
    if (name == nullptr) continue;
    // Typed: one character message per UTF-16 unit, then Enter, in the order the keyboard gives.
    for (const wchar_t unit : test.bareName ? inDownloads : apk) PostMessageW(name, WM_CHAR, unit, 1);
    PostMessageW(name, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(name, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
    WT_CHECK_EQ(program.WaitForExit(), 0l);
    const std::string tools = "\"" + Narrow(sdk.root) + "platform-tools\\";
    const std::string quoted = "\"" + Narrow(apk) + "\"";
    WT_CHECK_EQ(sdk.Calls(), tools + "aapt\" l -a " + quoted + "\n" + tools + "adb\" devices\n" + tools +
                                 "adb\" install -r " + quoted + "\n" + tools +
                                 "adb\" shell am start -n com.example.game/.Main\n");
    if (test.bareName) DeleteFileW(apk.c_str());
  }
}

WT_TEST(NoArgumentCancelEndsWithNoBox) {
  const Sdk sdk;
  const Program program(sdk);
  HWND dialog = program.WaitForDialog(kTitle);
  WT_CHECK(dialog != nullptr);
  if (dialog != nullptr) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  // An error box would keep the program waiting for its OK.
  WT_CHECK_EQ(program.WaitForExit(), 0l);
  WT_CHECK_EQ(sdk.Calls(), std::string());
}

}  // namespace

int main(int argc, char** argv) {
  if (Environment(L"VELMORA_EXE").empty()) {
    std::printf("VELMORA_EXE must name the velmora.exe under test\n0 passed, 1 failed\n");
    return 1;
  }
  return velmora::winetest::RunAll(argc > 1 ? argv[1] : nullptr);
}
