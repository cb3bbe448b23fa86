#include "workflow/ToolCall.h"

namespace velmora::workflow {
namespace {

// The tool's file name, as the user knows it: "adb" for ".../platform-tools/adb".
std::string ToolName(const std::string& program) {
  const std::size_t slash = program.find_last_of("/\\");
  std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

}  // namespace

std::string UnansweredCall(const process::Captured& call, const base::Command& command, int timeoutMs) {
  const std::string tool = ToolName(command.program);
  switch (call.end) {
    case process::CaptureEnd::Finished: return {};
    case process::CaptureEnd::Missing: return "There is no " + tool + " at \"" + command.program + "\".";
    case process::CaptureEnd::NotStarted:
      return "\"" + command.program +
             "\" is there but could not be started; check that it is a program for this "
             "computer and that it may be run.";
    case process::CaptureEnd::TimedOut:
      return tool + " did not finish within " + std::to_string(timeoutMs / 1000) + " s and was ended.";
    case process::CaptureEnd::Cancelled: return tool + " was ended because the window was closed.";
  }
  return {};
}

std::string FailedExit(const process::Captured& call, const base::Command& command) {
  if (call.end != process::CaptureEnd::Finished || !call.exitStatus || *call.exitStatus == 0) return {};
  return ToolName(command.program) + " ended with exit status " + std::to_string(*call.exitStatus) +
         ", which is no success; the log shows what it said.";
}

}  // namespace velmora::workflow
