// The helpers of CaptureContract.h that every platform shares.

#include "CaptureContract.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace velmora::process {

std::ostream& operator<<(std::ostream& out, CaptureEnd end) {
  switch (end) {
    case CaptureEnd::Finished: return out << "Finished";
    case CaptureEnd::Missing: return out << "Missing";
    case CaptureEnd::NotStarted: return out << "NotStarted";
    case CaptureEnd::TimedOut: return out << "TimedOut";
    case CaptureEnd::Cancelled: return out << "Cancelled";
  }
  return out << "?";
}

namespace contract {

std::optional<int> WaitForExit(WatchedProgram& program) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<int> status;
  while (!(status = program.ExitStatus()) && MillisecondsSince(start) < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

}  // namespace contract
}  // namespace velmora::process
