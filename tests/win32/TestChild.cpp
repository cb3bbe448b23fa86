// A tiny Windows program that the runner's tests start in place of a tool. Its arguments are a
// script of steps, done left to right, so that each test case can say exactly how the "tool"
// behaves:
//   write N            N bytes of a fixed pattern to standard output, in one write
//   hex HEX            the given bytes to standard output, in one write
//   errhex HEX         the given bytes to standard error
//   sleep MS           sleep
//   close              close standard output and standard error, then carry on
//   watch-me FILE      start a watcher that writes this program's exit code to FILE once it ends
//   spawn CMDLINE      start this program again with CMDLINE as its arguments, inheriting every
//                      inheritable handle (the pipe, like a background server), without waiting
//   argv ARG...        write the remaining arguments, one per line, non-ASCII as \uXXXX
//   probe HANDLE       write whether the handle number (decimal) is open here, and how many pipe
//                      handles other than the standard ones are open
//   stdin              write the file type of standard input (GetFileType) and what it holds (at
//                      most 100 bytes, read to its end when it is a pipe), or "none"
//   record FILE        write the command line, the show-window request and `probe`'s pipe count
//                      to FILE, \uXXXX-escaped
//   exit N             end with exit code N
//   watcher PID FILE EVENT   (internal) wait for process PID to end and write its exit code
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

HANDLE Out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void WriteBytes(HANDLE handle, const std::string& bytes) {
  DWORD written = 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) return;
    done += written;
  }
}

std::string FromHex(const wchar_t* hex) {
  std::string bytes;
  for (std::size_t i = 0; hex[i] != L'\0' && hex[i + 1] != L'\0'; i += 2) {
    const wchar_t pair[3] = {hex[i], hex[i + 1], L'\0'};
    bytes.push_back(static_cast<char>(std::wcstoul(pair, nullptr, 16)));
  }
  return bytes;
}

std::string Escape(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != L'\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

std::wstring SelfPath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

bool Start(const std::wstring& arguments, bool inheritHandles, DWORD flags, PROCESS_INFORMATION& info) {
  std::wstring commandLine = L"\"" + SelfPath() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, flags, nullptr, nullptr,
                        &startup, &info) != 0;
}

void WriteFileText(const wchar_t* path, const std::string& text) {
  const std::wstring temporary = std::wstring(path) + L".part";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteBytes(file, text);
  CloseHandle(file);
  // Readers poll for the file; it appears only when complete.
  MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

bool IsStandardHandle(HANDLE handle) {
  return handle == GetStdHandle(STD_INPUT_HANDLE) || handle == GetStdHandle(STD_OUTPUT_HANDLE) ||
         handle == GetStdHandle(STD_ERROR_HANDLE);
}

// Kernel handle numbers are multiples of 4; a few thousand covers what a fresh process holds.
int CountStrayPipes() {
  int count = 0;
  for (ULONG_PTR value = 4; value < 16384; value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (IsStandardHandle(handle) || !GetHandleInformation(handle, &flags)) continue;
    if (GetFileType(handle) == FILE_TYPE_PIPE) ++count;
  }
  return count;
}

int Watcher(DWORD pid, const wchar_t* file, const wchar_t* eventName) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName);
  if (ready != nullptr) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  if (process == nullptr) {
    WriteFileText(file, "no process");
    return 1;
  }
  DWORD code = 0;
  if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) {
    WriteFileText(file, "still running");
  } else {
    WriteFileText(file, std::to_string(code));
  }
  CloseHandle(process);
  return 0;
}

bool WatchMe(const wchar_t* file) {
  const std::wstring eventName = L"velmora-watch-" + std::to_wstring(GetCurrentProcessId());
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  PROCESS_INFORMATION info{};
  const std::wstring arguments =
      L"watcher " + std::to_wstring(GetCurrentProcessId()) + L" \"" + file + L"\" " + eventName;
  // Detached: Wine hands a console child its parent's standard handles even without inheritance,
  // and the watcher must not hold the pipe.
  const bool started = Start(arguments, FALSE, DETACHED_PROCESS, info);
  if (started) {
    // Not on until the watcher holds this process, or a quick end could slip past it.
    WaitForSingleObject(ready, 30000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(ready);
  return started;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring step = argv[i];
    const bool hasArgument = i + 1 < argc;
    if (step == L"write" && hasArgument) {
      const unsigned long count = std::wcstoul(argv[++i], nullptr, 10);
      std::string bytes(count, '\0');
      for (unsigned long k = 0; k < count; ++k) bytes[k] = static_cast<char>('A' + k % 26);
      WriteBytes(Out(), bytes);
    } else if (step == L"hex" && hasArgument) {
      WriteBytes(Out(), FromHex(argv[++i]));
    } else if (step == L"errhex" && hasArgument) {
      WriteBytes(GetStdHandle(STD_ERROR_HANDLE), FromHex(argv[++i]));
    } else if (step == L"sleep" && hasArgument) {
      Sleep(static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10)));
    } else if (step == L"close") {
      // Standard output and standard error are the same inherited handle.
      HANDLE output = Out();
      HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
      CloseHandle(output);
      if (error != output) CloseHandle(error);
    } else if (step == L"watch-me" && hasArgument) {
      if (!WatchMe(argv[++i])) return 90;
    } else if (step == L"spawn" && hasArgument) {
      PROCESS_INFORMATION info{};
      if (!Start(argv[++i], TRUE, 0, info)) return 91;
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    } else if (step == L"argv") {
      std::string lines;
      for (++i; i < argc; ++i) lines += Escape(argv[i]) + "\n";
      WriteBytes(Out(), lines);
    } else if (step == L"probe" && hasArgument) {
      const auto handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::wcstoull(argv[++i], nullptr, 10)));
      DWORD flags = 0;
      const bool open = GetHandleInformation(handle, &flags) != 0 && GetFileType(handle) == FILE_TYPE_PIPE;
      WriteBytes(Out(), std::string(open ? "inherited" : "absent") + " strays=" + std::to_string(CountStrayPipes()));
    } else if (step == L"stdin") {
      HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
      DWORD flags = 0;
      const bool open = input != nullptr && input != INVALID_HANDLE_VALUE && GetHandleInformation(input, &flags);
      std::string text = "stdin=none";
      if (open) {
        const DWORD type = GetFileType(input);
        text = "stdin=" + std::to_string(type) + ":";
        char buffer[100];
        DWORD got = 0;
        while (type == FILE_TYPE_PIPE && text.size() < 100 && ReadFile(input, buffer, sizeof buffer, &got, nullptr) &&
               got > 0) {
          text.append(buffer, got);
        }
      }
      WriteBytes(Out(), text);
    } else if (step == L"record" && hasArgument) {
      STARTUPINFOW startup{};
      GetStartupInfoW(&startup);
      std::string text = Escape(GetCommandLineW()) + "\n";
      text += "show=" + std::to_string((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1) + "\n";
      text += "strays=" + std::to_string(CountStrayPipes()) + "\n";
      WriteFileText(argv[++i], text);
    } else if (step == L"exit" && hasArgument) {
      return static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
    } else if (step == L"watcher" && i + 3 < argc) {
      return Watcher(static_cast<DWORD>(std::wcstoul(argv[i + 1], nullptr, 10)), argv[i + 2], argv[i + 3]);
    } else {
      return 99;
    }
  }
  return 0;
}
