// The Win32 back end of the child-process runner: CreateProcessW with a pipe for the child's
// standard output and standard error, and no shell.
#include "process/Process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <process.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process/Utf8Decoder.h"

namespace velmora::process {
namespace {

constexpr DWORD kReadBufferSize = 1024;
constexpr DWORD kSingleReadPauseMs = 1000;
constexpr DWORD kPollMs = 20;
// What a command stopped at the time-out exits with: ERROR_CANCELLED.
constexpr UINT kTimedOutExitCode = 1223;
// How long to wait for a command we have ended to be gone, so that it holds nothing of ours when
// the call returns.
constexpr DWORD kTerminationWaitMs = 5000;
// CREATE_NEW_CONSOLE, so a console tool gets a (hidden) console of its own, and 0x00100000, the
// bit that the headers name PROCESS_MODE_BACKGROUND_BEGIN. That bit is not among CreateProcess's
// documented flags: Wine accepts it; that every Windows version does is unverified.
constexpr DWORD kCaptureCreationFlags = CREATE_NEW_CONSOLE | 0x00100000;

MessagePump g_messagePump = nullptr;

// Owns one kernel handle and closes it exactly once.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~UniqueHandle() { Reset(); }

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() { return std::exchange(handle_, nullptr); }
  void Reset(HANDLE handle = nullptr) {
    if (*this) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::optional<std::wstring> Widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

void AppendUtf8(std::wstring_view wide, std::string& out) {
  if (wide.empty()) return;
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data() + start, length, nullptr, nullptr);
}

// Decodes the tools' output from the ANSI code page into UTF-8, chunk by chunk. A double-byte
// character whose lead byte ends one chunk is held back and decoded whole with the next chunk, and
// where the ANSI code page is UTF-8 the UTF-8 decoder does the same for longer characters.
class AnsiDecoder {
 public:
  AnsiDecoder() : codePage_(GetACP()) {}

  void Feed(std::string_view bytes, std::string& out) {
    if (codePage_ == CP_UTF8) {
      utf8_.Feed(bytes, out);
      return;
    }
    std::string chunk = std::exchange(pending_, std::string());
    chunk.append(bytes);
    // Lead and trail byte ranges overlap, so only a walk from the start tells whether the last
    // byte begins a character.
    std::size_t i = 0;
    while (i < chunk.size()) {
      i += IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(chunk[i])) ? std::size_t{2} : std::size_t{1};
    }
    if (i > chunk.size()) {
      pending_ = chunk.substr(chunk.size() - 1);
      chunk.pop_back();
    }
    Convert(chunk, out);
  }

  void Finish(std::string& out) {
    if (codePage_ == CP_UTF8) {
      utf8_.Finish(out);
      return;
    }
    Convert(std::exchange(pending_, std::string()), out);
  }

 private:
  void Convert(std::string_view bytes, std::string& out) const {
    if (bytes.empty()) return;
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage_, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage_, 0, bytes.data(), size, wide.data(), length);
    AppendUtf8(wide, out);
  }

  UINT codePage_;
  Utf8Decoder utf8_;
  std::string pending_;
};

// Appends one chunk as read: only the bytes before its first zero byte count.
void AppendChunk(const char* data, DWORD size, AnsiDecoder& decoder, std::string& out) {
  const std::string_view bytes(data, size);
  decoder.Feed(bytes.substr(0, bytes.find('\0')), out);
}

bool IsInheritable(HANDLE handle) {
  DWORD flags = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetHandleInformation(handle, &flags) &&
         (flags & HANDLE_FLAG_INHERIT) != 0;
}

// A process-creation attribute list naming the only handles a child may inherit.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return;
    storage_ = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialized_ = list;
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                  handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      list_ = list;
    }
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  ~InheritList() {
    if (initialized_ != nullptr) DeleteProcThreadAttributeList(initialized_);
  }

  // Null when the system could not build the list.
  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<unsigned char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST initialized_ = nullptr;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts `commandLine` hidden, with `output` as its standard output and standard error and this
// process's standard input, inheriting those handles and no other where the system allows a list.
bool StartHidden(const std::wstring& commandLine, HANDLE output, PROCESS_INFORMATION& info) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::vector<HANDLE> inherited{output};
  if (IsInheritable(input) && input != output) {
    inherited.push_back(input);
  } else {
    // A handle the child does not inherit would be a number that means nothing, or something else,
    // on its side.
    input = nullptr;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;

  // CreateProcessW may write into its command line, so each attempt gets a fresh copy.
  auto create = [&](DWORD extraFlags) {
    std::wstring writable = commandLine;
    return CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, kCaptureCreationFlags | extraFlags,
                          nullptr, nullptr, &startup.StartupInfo, &info) != 0;
  };

  const InheritList list(std::move(inherited));
  if (list.Get() != nullptr) {
    startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    startup.lpAttributeList = list.Get();
    if (create(EXTENDED_STARTUPINFO_PRESENT)) return true;
    // A system that refuses the list (Windows 7 with console pseudo-handles, for one) says so with
    // ERROR_INVALID_PARAMETER; start without it there. The read end is not inheritable either way.
    if (GetLastError() != ERROR_INVALID_PARAMETER) return false;
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    startup.lpAttributeList = nullptr;
  }
  return create(0);
}

void PumpMessages() {
  if (g_messagePump != nullptr) g_messagePump();
}

// The read-to-end mode's reading, done on a thread of its own so that this thread can process
// window messages the moment they arrive, also while the command is silent. The reader shares the
// state, read end included, so that it stays sound even if this thread leaves early.
struct ReadToEndState {
  UniqueHandle pipe;
  std::string output;
  AnsiDecoder decoder;
};

void ReadChunksToEnd(ReadToEndState& state) {
  char buffer[kReadBufferSize];
  try {
    DWORD got = 0;
    while (ReadFile(state.pipe.Get(), buffer, kReadBufferSize, &got, nullptr) && got > 0) {
      AppendChunk(buffer, got, state.decoder, state.output);
    }
    state.decoder.Finish(state.output);
  } catch (const std::bad_alloc&) {
    // Keep what fits; the reading ends here as on a failed read.
  }
}

unsigned __stdcall ReaderThread(void* argument) {
  using Reference = std::shared_ptr<ReadToEndState>;
  const std::unique_ptr<Reference> state(static_cast<Reference*>(argument));
  ReadChunksToEnd(**state);
  return 0;
}

// Waits for `thread` to end, processing waiting window messages before and while it runs.
void WaitPumpingMessages(HANDLE thread) {
  if (g_messagePump == nullptr) {
    WaitForSingleObject(thread, INFINITE);
    return;
  }
  for (;;) {
    PumpMessages();
    const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) return;
    if (woken != WAIT_OBJECT_0 + 1) {
      WaitForSingleObject(thread, INFINITE);
      return;
    }
  }
}

// Reads until every holder of the pipe's write end has closed it (or a read fails or delivers
// nothing), and closes the read end.
std::string ReadToEnd(UniqueHandle pipe) {
  auto state = std::make_shared<ReadToEndState>();
  state->pipe = std::move(pipe);
  auto threadReference = std::make_unique<std::shared_ptr<ReadToEndState>>(state);
  const auto started = _beginthreadex(nullptr, 0, ReaderThread, threadReference.get(), 0, nullptr);
  if (started == 0) {
    ReadChunksToEnd(*state);
  } else {
    threadReference.release();  // the thread's now
    const UniqueHandle thread(reinterpret_cast<HANDLE>(started));
    WaitPumpingMessages(thread.Get());
  }
  PumpMessages();
  return std::move(state->output);
}

// Pauses, then takes one read of at most a buffer's worth, waiting at most `timeoutMs` for
// something to read or for the pipe's end. Returns false when that wait ran out.
bool ReadOnce(HANDLE pipe, int timeoutMs, std::string& out) {
  Sleep(kSingleReadPauseMs);
  // A blocking ReadFile could wait for ever on a silent command, and an anonymous pipe cannot be
  // read with a time-out: poll it instead.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return true;  // the pipe's end
    if (available > 0) break;
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
  char buffer[kReadBufferSize];
  DWORD got = 0;
  if (ReadFile(pipe, buffer, kReadBufferSize, &got, nullptr) && got > 0) {
    AnsiDecoder decoder;
    AppendChunk(buffer, got, decoder, out);
    decoder.Finish(out);
  }
  return true;
}

void EndTimedOut(HANDLE process, Captured& result) {
  TerminateProcess(process, kTimedOutExitCode);
  WaitForSingleObject(process, kTerminationWaitMs);
  result.output.clear();
  result.end = CaptureEnd::TimedOut;
  result.exitCode = -1;
}

}  // namespace

Captured Capture(std::string_view commandLine, int timeoutMs, bool singleRead) {
  Captured result;
  if (commandLine.empty() || commandLine.find('\0') != std::string_view::npos) return result;
  const std::optional<std::wstring> wideCommandLine = Widen(commandLine);
  if (!wideCommandLine) return result;

  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = nullptr;
  security.bInheritHandle = TRUE;
  HANDLE rawRead = nullptr;
  HANDLE rawWrite = nullptr;
  const bool piped = CreatePipe(&rawRead, &rawWrite, &security, 0) != 0;
  UniqueHandle readEnd(rawRead);  // owns whatever was returned, even on failure
  UniqueHandle writeEnd(rawWrite);
  if (!piped) return result;
  // Only the child's end may be inherited: a background server that the child starts (adb's) would
  // otherwise hold our read end for as long as it lives.
  SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

  PROCESS_INFORMATION info{};
  const bool started = StartHidden(*wideCommandLine, writeEnd.Get(), info);
  // Our copy of the write end goes at once, so that the pipe ends when the child's holders close it.
  writeEnd.Reset();
  if (!started) return result;
  const UniqueHandle thread(info.hThread);
  const UniqueHandle process(info.hProcess);

  if (singleRead) {
    if (!ReadOnce(readEnd.Get(), timeoutMs, result.output)) {
      // Nothing written within the time-out: a command still running then is ended like one that
      // outlives the wait below.
      if (WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) {
        EndTimedOut(process.Get(), result);
        return result;
      }
    }
  } else {
    result.output = ReadToEnd(std::move(readEnd));
  }

  const DWORD waitMs = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;
  if (WaitForSingleObject(process.Get(), waitMs) == WAIT_TIMEOUT) {
    EndTimedOut(process.Get(), result);
    return result;
  }
  result.end = CaptureEnd::Finished;
  DWORD exitCode = 0;
  if (GetExitCodeProcess(process.Get(), &exitCode) && exitCode != STILL_ACTIVE) {
    result.exitCode = static_cast<int>(exitCode);
  }
  return result;
}

std::string RunCaptured(std::string_view commandLine, int timeoutMs, bool singleRead) {
  return Capture(commandLine, timeoutMs, singleRead).output;
}

bool StartProgram(std::string_view exePath, bool waitForExit, std::string_view extraArgs, int showState) {
  if (exePath.empty() || exePath.find('\0') != std::string_view::npos ||
      extraArgs.find('\0') != std::string_view::npos) {
    return false;
  }
  const std::optional<std::wstring> application = Widen(exePath);
  const std::optional<std::wstring> arguments = Widen(extraArgs);
  if (!application || !arguments) return false;
  std::wstring commandLine = L"\"" + *application + L"\"" + *arguments;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application->c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &info)) {
    return false;
  }
  UniqueHandle thread(info.hThread);
  const UniqueHandle process(info.hProcess);
  thread.Reset();
  if (waitForExit) WaitForSingleObject(process.Get(), INFINITE);
  return true;
}

void SetMessagePump(MessagePump pump) { g_messagePump = pump; }

}  // namespace velmora::process
