// The capture policy, written once for every platform: what is read, for how long, what is kept
// and what is discarded. The back ends only start, read, wait and kill (process/CapturedChild.h).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

#include "process/CapturedChild.h"
#include "process/Process.h"

namespace velmora::process {
namespace {

using Clock = std::chrono::steady_clock;
using detail::CapturedChild;

// How often a wait comes back to look whether the runs have been cancelled since.
constexpr int kSliceMs = 100;
// How long a tool that gave its whole answer has to end by itself before it is ended.
constexpr int kAfterAnswerMs = 250;

std::atomic<MessagePump> g_pump{nullptr};
std::atomic<bool> g_cancelled{false};

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// The moment reading must stop, if there is one: reading to the end has none.
bool ReadingDeadline(ReadMode mode, Clock::time_point started, int timeoutMs, Clock::time_point& deadline) {
  if (mode != ReadMode::UntilAnswer) return false;
  deadline = started + std::chrono::milliseconds(timeoutMs);
  return true;
}

bool Cancelled() { return g_cancelled.load(std::memory_order_acquire); }

// Only the bytes before a chunk's first zero byte count.
std::string_view BeforeZero(std::string_view chunk) { return chunk.substr(0, chunk.find('\0')); }

}  // namespace

Captured Capture(const base::Command& command, int timeoutMs, ReadMode mode, AnswerTest answerComplete) {
  Captured result;
  if (Cancelled()) {
    result.end = CaptureEnd::Cancelled;
    return result;
  }
  timeoutMs = std::max(timeoutMs, 0);
  std::unique_ptr<CapturedChild> child = CapturedChild::Start(command, result.end);
  if (!child) return result;

  const Clock::time_point started = Clock::now();
  std::string output;
  std::string chunk;
  bool readingTimedOut = false;
  bool answerWhole = false;
  for (;;) {
    Clock::time_point deadline;
    const bool bounded = ReadingDeadline(mode, started, timeoutMs, deadline);
    const int left = bounded ? MillisecondsLeft(deadline) : INT_MAX;
    chunk.clear();
    const CapturedChild::Read read =
        child->ReadChunk(std::min(left, kSliceMs), g_pump.load(std::memory_order_acquire), chunk);
    // The pump may have cancelled (the window closed): the tool ends now, its answer unread.
    if (Cancelled()) {
      child->Kill();
      result.end = CaptureEnd::Cancelled;
      return result;
    }
    if (read == CapturedChild::Read::End) break;
    if (read == CapturedChild::Read::Waiting) {
      if (bounded && MillisecondsLeft(deadline) == 0) {
        readingTimedOut = true;
        break;
      }
      continue;
    }
    if (mode == ReadMode::UntilAnswer && output.size() >= kAnswerLimit) continue;  // keep draining, keep nothing
    child->Decode(BeforeZero(chunk), output);
    if (mode == ReadMode::UntilAnswer && answerComplete != nullptr && answerComplete(output)) {
      answerWhole = true;
      break;
    }
  }
  child->FinishDecoding(output);

  // A tool that has given its whole answer has nothing more to say: it does not keep the call.
  if (answerWhole) {
    if (!child->WaitForEnd(std::min(kAfterAnswerMs, timeoutMs))) child->Kill();
    result.output = std::move(output);
    result.end = CaptureEnd::Finished;
    result.exitStatus = child->ExitStatus();
    return result;
  }
  // The wait for the end starts when reading has ended; a reading that used up the time-out
  // leaves none.
  if (!child->WaitForEnd(readingTimedOut ? 0 : timeoutMs)) {
    child->Kill();
    result.end = CaptureEnd::TimedOut;
    return result;  // what was collected is discarded
  }
  result.output = std::move(output);
  result.end = CaptureEnd::Finished;
  result.exitStatus = child->ExitStatus();
  return result;
}

std::string RunCaptured(const base::Command& command, int timeoutMs, ReadMode mode, AnswerTest answerComplete) {
  return Capture(command, timeoutMs, mode, answerComplete).output;
}

void SetCancelled(bool cancelled) { g_cancelled.store(cancelled, std::memory_order_release); }

void SetMessagePump(MessagePump pump) { g_pump.store(pump, std::memory_order_release); }

}  // namespace velmora::process
