#include "../Platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <functional>
#include <string>

#include "base/CommandLine.h"
#include "base/Utf16.h"

namespace velmora::testchild {

using base::Narrow;
using base::Widen;

namespace {

void WriteAll(HANDLE handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) {
      ExitProcess(3);
    }
    done += written;
  }
}

std::wstring SelfPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

bool Start(const std::vector<std::string>& args, bool inheritHandles, DWORD flags, PROCESS_INFORMATION& info) {
  base::Command command{Narrow(SelfPath()), {}};
  for (const std::string& arg : args) command.Add(arg);
  std::wstring commandLine = Widen(base::CommandText(command));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!inheritHandles) {
    // No standard handle of ours: Wine hands a console child its parent's standard handles even
    // without inheritance otherwise.
    startup.dwFlags = STARTF_USESTDHANDLES;
  }
  return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, flags, nullptr, nullptr,
                        &startup, &info) != 0;
}

bool IsStandardHandle(HANDLE handle) {
  return handle == GetStdHandle(STD_INPUT_HANDLE) || handle == GetStdHandle(STD_OUTPUT_HANDLE) ||
         handle == GetStdHandle(STD_ERROR_HANDLE);
}

const char* TypeName(DWORD type) {
  switch (type) {
    case FILE_TYPE_PIPE: return "pipe";
    case FILE_TYPE_DISK: return "file";
    case FILE_TYPE_CHAR: return "char";
    default: return "other";
  }
}

// Kernel handle numbers are multiples of 4; a few thousand covers what a fresh process holds.
template <typename Visit>
void ForEachHandle(Visit visit) {
  for (ULONG_PTR value = 4; value < 16384; value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (GetHandleInformation(handle, &flags)) visit(value, handle);
  }
}

int CountStrayPipes() {
  int count = 0;
  ForEachHandle([&](ULONG_PTR, HANDLE handle) {
    if (!IsStandardHandle(handle) && GetFileType(handle) == FILE_TYPE_PIPE) ++count;
  });
  return count;
}

}  // namespace

void Write(Stream stream, std::string_view bytes) {
  WriteAll(GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), bytes);
}

void CloseOutput() {
  // Standard output and standard error may be the same inherited handle.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  CloseHandle(output);
  if (error != output) CloseHandle(error);
}

std::string ReadInput(std::size_t limit) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD flags = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetHandleInformation(input, &flags)) return "(none)";
  std::string bytes;
  const DWORD type = GetFileType(input);
  char buffer[512];
  DWORD got = 0;
  while ((type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK) && bytes.size() < limit &&
         ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

void Crash(const std::string& fault) {
  // The fault's status as the exit code, as the system gives it, without a debugger stepping in.
  TerminateProcess(GetCurrentProcess(), fault == "abort" ? 3 : static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
  ExitProcess(5);
}

bool StartSelf(const std::vector<std::string>& script, bool detached) {
  // The copy runs its script, never a stand-in's.
  SetEnvironmentVariableW(L"VELMORA_STANDIN_DIR", nullptr);
  PROCESS_INFORMATION info{};
  if (!Start(script, !detached, detached ? DETACHED_PROCESS : 0, info)) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

std::string ProgramName() {
  const std::wstring path = SelfPath();
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
  for (wchar_t& c : name) c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
  return Narrow(name);
}

std::string EnvironmentVariable(const char* name) {
  std::wstring value(32768, L'\0');
  value.resize(GetEnvironmentVariableW(Widen(name).c_str(), value.data(), static_cast<DWORD>(value.size())));
  return Narrow(value);
}

std::string CommandLine() { return Narrow(GetCommandLineW()); }

std::string StartDetails() {
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;
  return "show=" + std::to_string(show) + "\nstrays=" + std::to_string(CountStrayPipes()) + "\n";
}

std::string OpenHandles() {
  std::string out;
  ForEachHandle([&](ULONG_PTR value, HANDLE handle) {
    out += "handle " + std::to_string(value) + " " + TypeName(GetFileType(handle)) +
           (IsStandardHandle(handle) ? " std" : "") + "\n";
  });
  return out;
}

bool WatchExitCode(const std::string& file) {
  const std::string eventName = "velmora-watch-" + std::to_string(GetCurrentProcessId());
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, Widen(eventName).c_str());
  PROCESS_INFORMATION info{};
  // Detached: the watcher must not hold the pipe.
  const bool started =
      Start({"watcher", std::to_string(GetCurrentProcessId()), file, eventName}, false, DETACHED_PROCESS, info);
  if (started) {
    // Not on until the watcher holds this process, or a quick end could slip past it.
    WaitForSingleObject(ready, 30000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(ready);
  return started;
}

int Watcher(const std::string& pid, const std::string& file, const std::string& event) {
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(std::stoul(pid)));
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, Widen(event).c_str());
  if (ready != nullptr) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  if (process == nullptr) {
    WriteFileAtomically(file, "no process");
    return 1;
  }
  DWORD code = 0;
  if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) {
    WriteFileAtomically(file, "still running");
  } else {
    WriteFileAtomically(file, std::to_string(code));
  }
  CloseHandle(process);
  return 0;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::wstring part = Widen(path + ".part");
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  WriteAll(file, bytes);
  CloseHandle(file);
  return MoveFileExW(part.c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Wine appends by looking up the file's end and then writing there, so two stand-ins that record at
// the same moment (the detached `adb start-server` beside aapt) can write over each other's line.
// A mutex named after the file makes each append whole.
void AppendToFile(const std::string& path, std::string_view bytes) {
  const std::wstring name = L"Local\\velmora-append-" + std::to_wstring(std::hash<std::string>{}(path));
  HANDLE turn = CreateMutexW(nullptr, FALSE, name.c_str());
  const bool mine = turn != nullptr && WaitForSingleObject(turn, 10000) != WAIT_TIMEOUT;
  HANDLE file = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    WriteAll(file, bytes);
    CloseHandle(file);
  }
  if (mine) ReleaseMutex(turn);
  if (turn != nullptr) CloseHandle(turn);
}

}  // namespace velmora::testchild

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(velmora::base::Narrow(argv[i]));
  return velmora::testchild::Main(args);
}
