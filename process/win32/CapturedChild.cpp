// The Win32 primitives of a captured run: CreateProcessW with a pipe for the child's standard
// output and standard error, never a shell; a reader thread, so that waiting for output can also
// wait for window messages; TerminateProcess for ending; output decoded from the ANSI code page.

#include "process/CapturedChild.h"

#include <process.h>

#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/CommandLine.h"
#include "base/UniqueHandle.h"
#include "base/Utf16.h"
#include "base/Utf8Decoder.h"

namespace velmora::process::detail {
namespace {

using base::UniqueHandle;

constexpr DWORD kReadBufferSize = 1024;
// What a command stopped at the time-out exits with: ERROR_CANCELLED.
constexpr UINT kTimedOutExitCode = 1223;
// How long to wait for a command we have ended to be gone, so that it holds nothing of ours when
// the call returns.
constexpr DWORD kTerminationWaitMs = 5000;
// How long the reader thread is given to notice that its read was cancelled.
constexpr DWORD kReaderStopWaitMs = 1000;
// CREATE_NEW_CONSOLE, so a console tool gets a (hidden) console of its own, and 0x00100000, the
// bit that the headers name PROCESS_MODE_BACKGROUND_BEGIN. That bit is not among CreateProcess's
// documented flags: Wine accepts it; that every Windows version does is unverified.
constexpr DWORD kCaptureCreationFlags = CREATE_NEW_CONSOLE | 0x00100000;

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
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return;
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage_, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage_, 0, bytes.data(), size, wide.data(), length);
    out += base::Narrow(wide);
  }

  UINT codePage_;
  base::Utf8Decoder utf8_;
  std::string pending_;
};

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
    return CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, kCaptureCreationFlags | extraFlags, nullptr,
                          nullptr, &startup.StartupInfo, &info) != 0;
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

// What the reader thread shares with the call: the read end, the chunks read and not yet taken,
// and an event that says something happened. Shared, so that it stays sound if the call returns
// while the thread still reads (a background server may hold the pipe for as long as it lives).
struct Reader {
  UniqueHandle pipe;
  UniqueHandle event;  // auto-reset: set after every chunk and at the end
  std::mutex mutex;
  std::deque<std::string> chunks;
  bool ended = false;
};

void ReadChunks(Reader& reader) {
  char buffer[kReadBufferSize];
  DWORD got = 0;
  try {
    while (ReadFile(reader.pipe.Get(), buffer, kReadBufferSize, &got, nullptr) && got > 0) {
      {
        const std::lock_guard<std::mutex> lock(reader.mutex);
        reader.chunks.emplace_back(buffer, got);
      }
      SetEvent(reader.event.Get());
    }
  } catch (const std::bad_alloc&) {
    // Keep what fits; the reading ends here as on a failed read.
  }
  {
    const std::lock_guard<std::mutex> lock(reader.mutex);
    reader.ended = true;
  }
  SetEvent(reader.event.Get());
}

unsigned __stdcall ReaderThread(void* argument) {
  const std::unique_ptr<std::shared_ptr<Reader>> reader(static_cast<std::shared_ptr<Reader>*>(argument));
  ReadChunks(**reader);
  return 0;
}

}  // namespace

struct CapturedChild::State {
  UniqueHandle process;
  std::shared_ptr<Reader> reader;
  UniqueHandle readerThread;
  AnsiDecoder decoder;
  bool ended = false;
  std::optional<int> exitStatus;

  bool Ended() {
    if (ended) return true;
    if (WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) return false;
    MarkEnded();
    return true;
  }
  void MarkEnded() {
    ended = true;
    DWORD code = 0;
    if (GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE) exitStatus = static_cast<int>(code);
  }
};

std::unique_ptr<CapturedChild> CapturedChild::Start(const base::Command& command, CaptureEnd& failure) {
  failure = CaptureEnd::NotStarted;
  if (command.program.empty()) return nullptr;
  const std::string commandLine = base::CommandText(command);
  if (commandLine.find('\0') != std::string::npos) return nullptr;

  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = nullptr;
  security.bInheritHandle = TRUE;
  HANDLE rawRead = nullptr;
  HANDLE rawWrite = nullptr;
  const bool piped = CreatePipe(&rawRead, &rawWrite, &security, 0) != 0;
  UniqueHandle readEnd(rawRead);  // owns whatever was returned, even on failure
  UniqueHandle writeEnd(rawWrite);
  if (!piped) return nullptr;
  // Only the child's end may be inherited: a background server that the child starts (adb's) would
  // otherwise hold our read end for as long as it lives.
  SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

  auto reader = std::make_shared<Reader>();
  reader->event = UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!reader->event) return nullptr;

  PROCESS_INFORMATION info{};
  const bool started = StartHidden(base::Widen(commandLine), writeEnd.Get(), info);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  // Our copy of the write end goes at once, so that the pipe ends when the child's holders close it.
  writeEnd.Reset();
  if (!started) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) failure = CaptureEnd::Missing;
    return nullptr;
  }
  UniqueHandle(info.hThread).Reset();

  auto state = std::make_unique<State>();
  state->process = UniqueHandle(info.hProcess);
  reader->pipe = std::move(readEnd);
  state->reader = reader;
  auto threadReference = std::make_unique<std::shared_ptr<Reader>>(reader);
  const auto thread = _beginthreadex(nullptr, 0, ReaderThread, threadReference.get(), 0, nullptr);
  if (thread == 0) {
    TerminateProcess(state->process.Get(), kTimedOutExitCode);
    WaitForSingleObject(state->process.Get(), kTerminationWaitMs);
    return nullptr;
  }
  threadReference.release();  // the thread's now
  state->readerThread = UniqueHandle(reinterpret_cast<HANDLE>(thread));
  return std::unique_ptr<CapturedChild>(new CapturedChild(std::move(state)));
}

CapturedChild::CapturedChild(std::unique_ptr<State> state) : state_(std::move(state)) {}

CapturedChild::~CapturedChild() {
  Kill();
  // A descendant may still hold the pipe: stop the thread's read rather than wait for it. Where
  // the read cannot be cancelled the thread ends with the pipe, owning all it uses.
  // A cancel that comes between two reads is lost, so it is repeated until the thread ends.
  if (state_->readerThread) {
    const ULONGLONG deadline = GetTickCount64() + kReaderStopWaitMs;
    while (WaitForSingleObject(state_->readerThread.Get(), 0) == WAIT_TIMEOUT && GetTickCount64() < deadline) {
      CancelSynchronousIo(state_->readerThread.Get());
      WaitForSingleObject(state_->readerThread.Get(), 20);
    }
  }
}

CapturedChild::Read CapturedChild::ReadChunk(int waitMs, MessagePump pump, std::string& bytes) {
  Reader& reader = *state_->reader;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitMs > 0 ? waitMs : 0);
  HANDLE event = reader.event.Get();
  for (;;) {
    bool got = false;
    {
      const std::lock_guard<std::mutex> lock(reader.mutex);
      if (!reader.chunks.empty()) {
        bytes += reader.chunks.front();
        reader.chunks.pop_front();
        if (!reader.chunks.empty()) SetEvent(event);
        got = true;
      } else if (reader.ended) {
        return Read::End;
      }
    }
    if (got) {
      if (pump != nullptr) pump();
      return Read::Chunk;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return Read::Waiting;
    const auto left = static_cast<DWORD>(deadline - now);
    if (pump == nullptr) {
      WaitForSingleObject(event, left);
      continue;
    }
    // Wakes for the reader's event or for a window message, whichever comes first.
    if (MsgWaitForMultipleObjects(1, &event, FALSE, left, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) pump();
  }
}

void CapturedChild::Decode(std::string_view bytes, std::string& text) { state_->decoder.Feed(bytes, text); }

void CapturedChild::FinishDecoding(std::string& text) { state_->decoder.Finish(text); }

bool CapturedChild::WaitForEnd(int timeoutMs) {
  if (state_->Ended()) return true;
  const DWORD waitMs = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;
  if (WaitForSingleObject(state_->process.Get(), waitMs) == WAIT_TIMEOUT) return false;
  state_->MarkEnded();
  return true;
}

void CapturedChild::Kill() {
  if (state_->Ended()) return;
  TerminateProcess(state_->process.Get(), kTimedOutExitCode);
  WaitForSingleObject(state_->process.Get(), kTerminationWaitMs);
  state_->ended = true;
  state_->exitStatus.reset();
}

std::optional<int> CapturedChild::ExitStatus() const { return state_->exitStatus; }

}  // namespace velmora::process::detail
