// The Win32 StartProgram: a windowed program started with its own show state and no inherited
// handle.

#include "process/Process.h"

#include "base/CommandLine.h"
#include "base/UniqueHandle.h"
#include "base/Utf16.h"

namespace velmora::process {

bool StartProgram(const base::Command& command, bool waitForExit, int showState) {
  const std::string commandLine = base::CommandText(command);
  if (command.program.empty() || commandLine.find('\0') != std::string::npos) return false;
  const std::wstring application = base::Widen(command.program);
  std::wstring writable = base::Widen(commandLine);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &info)) {
    return false;
  }
  base::UniqueHandle(info.hThread).Reset();
  const base::UniqueHandle process(info.hProcess);
  if (waitForExit) WaitForSingleObject(process.Get(), INFINITE);
  return true;
}

}  // namespace velmora::process
