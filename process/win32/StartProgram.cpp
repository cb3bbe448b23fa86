// The Win32 StartProgram and StartWatchedProgram: a windowed program started with its own show
// state and no inherited handle; a hidden console tool without a console window.

#include "process/Process.h"

#include <utility>

#include "base/CommandLine.h"
#include "base/UniqueHandle.h"
#include "base/Utf16.h"

namespace velmora::process {
namespace {

// The new process's handle, or none when it could not be started.
base::UniqueHandle StartWindowed(const base::Command& command, int showState) {
  const std::string commandLine = base::CommandText(command);
  if (command.program.empty() || commandLine.find('\0') != std::string::npos) return {};
  const std::wstring application = base::Widen(command.program);
  std::wstring writable = base::Widen(commandLine);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  // A console tool started from this windowed program would otherwise get a console window of its
  // own, flashing up. Without an application name CreateProcessW takes the program from the
  // command line and adds ".exe", as for the captured tools, which are named without it.
  const bool hidden = showState == kShowHidden;
  const DWORD flags = NORMAL_PRIORITY_CLASS | (hidden ? CREATE_NO_WINDOW : 0);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(hidden ? nullptr : application.c_str(), writable.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      nullptr, &startup, &info)) {
    return {};
  }
  base::UniqueHandle(info.hThread).Reset();
  return base::UniqueHandle(info.hProcess);
}

class Win32WatchedProgram final : public WatchedProgram {
 public:
  explicit Win32WatchedProgram(base::UniqueHandle process) : process_(std::move(process)) {}

  std::optional<int> ExitStatus() override {
    if (WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.Get(), &code)) return -1;
    return static_cast<int>(code);
  }

 private:
  base::UniqueHandle process_;
};

}  // namespace

bool StartProgram(const base::Command& command, bool waitForExit, int showState) {
  const base::UniqueHandle process = StartWindowed(command, showState);
  if (!process) return false;
  if (waitForExit) WaitForSingleObject(process.Get(), INFINITE);
  return true;
}

std::unique_ptr<WatchedProgram> StartWatchedProgram(const base::Command& command, int showState) {
  base::UniqueHandle process = StartWindowed(command, showState);
  if (!process) return nullptr;
  return std::make_unique<Win32WatchedProgram>(std::move(process));
}

}  // namespace velmora::process
