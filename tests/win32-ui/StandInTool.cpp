// A stand-in for the SDK's tools in the Windows program's tests, copied into a scratch SDK as
// platform-tools\aapt.exe, platform-tools\adb.exe and "avd manager.exe". It plays the tool its file
// is named after:
//   - appends its command line, as it received it, as one UTF-8 line to calls.txt,
//   - writes the bytes of the fixture "<tool>-<command>.txt" to standard output, where <command>
//     is its first argument after any "-s SERIAL" (aapt-l.txt, adb-devices.txt, adb-install.txt,
//     adb-shell.txt); no fixture, no output,
//   - where "<tool>-<command>-pause.txt" holds a number of milliseconds, first writes the bytes of
//     "<tool>-<command>-early.txt" (if any) and then waits that long before the answer, as adb does
//     while it starts its server,
//   - exits with 0.
// calls.txt and the fixtures lie in the folder named by the environment variable
// VELMORA_STANDIN_DIR, which the test sets for the program under test and its children.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "base/Utf16.h"

namespace {

std::wstring Lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
  return text;
}

// The file name of this program without ".exe", lowered.
std::wstring ToolName() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
  return Lowered(name);
}

std::wstring Command() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return {};
  int first = 1;
  if (first + 1 < count && std::wstring(args[first]) == L"-s") first += 2;
  std::wstring command = first < count ? args[first] : L"";
  LocalFree(args);
  return command;
}

void Append(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

void WriteOut(const std::string& bytes) {
  DWORD written = 0;
  if (!bytes.empty()) {
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

}  // namespace

int wmain() {
  std::wstring folder(32768, L'\0');
  folder.resize(GetEnvironmentVariableW(L"VELMORA_STANDIN_DIR", folder.data(), static_cast<DWORD>(folder.size())));
  if (folder.empty()) return 2;
  folder += L"\\";
  Append(folder + L"calls.txt", velmora::base::Narrow(GetCommandLineW()) + "\n");
  const std::wstring fixture = folder + ToolName() + L"-" + Command();
  if (const std::string pause = ReadAll(fixture + L"-pause.txt"); !pause.empty()) {
    WriteOut(ReadAll(fixture + L"-early.txt"));
    Sleep(static_cast<DWORD>(std::strtoul(pause.c_str(), nullptr, 10)));
  }
  WriteOut(ReadAll(fixture + L".txt"));
  return 0;
}
