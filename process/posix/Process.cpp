// Placeholder until the POSIX back end lands.
#include "process/Process.h"

namespace velmora::process {

Captured Capture(std::string_view, int, bool) { return {}; }
std::string RunCaptured(std::string_view commandLine, int timeoutMs, bool singleRead) {
  return Capture(commandLine, timeoutMs, singleRead).output;
}
bool StartProgram(std::string_view, bool, std::string_view, int) { return false; }
void SetMessagePump(MessagePump) {}

}  // namespace velmora::process
