#pragma once
// The primitives that each platform supplies for a captured run (process/posix, process/win32);
// process/Capture.cpp writes the policy over them. Internal to process/.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Command.h"
#include "process/Process.h"

namespace velmora::process::detail {

// A console tool started hidden, its standard output and standard error on one pipe whose read
// end this object owns. Destroying it kills the tool if it still runs, reaps it and closes
// everything.
class CapturedChild {
 public:
  // Null when the tool could not be started; `failure` then says whether it is missing
  // (CaptureEnd::Missing) or there but not startable (CaptureEnd::NotStarted).
  static std::unique_ptr<CapturedChild> Start(const base::Command& command, CaptureEnd& failure);
  ~CapturedChild();
  CapturedChild(const CapturedChild&) = delete;
  CapturedChild& operator=(const CapturedChild&) = delete;

  enum class Read {
    Chunk,    // up to 1024 bytes were appended
    End,      // every holder of the write end has closed it (or reading failed)
    Waiting,  // nothing came within the wait
  };
  // Waits at most `waitMs` for output, running `pump` (if any) whenever window messages may be
  // waiting; appends at most one chunk to `bytes`.
  Read ReadChunk(int waitMs, MessagePump pump, std::string& bytes);

  // Turns raw output into UTF-8 text; a character split between chunks stays whole.
  void Decode(std::string_view bytes, std::string& text);
  void FinishDecoding(std::string& text);

  // Waits at most `timeoutMs` for the tool's end; true when it has ended.
  bool WaitForEnd(int timeoutMs);
  // Ends the tool at once and waits until it is gone.
  void Kill();
  // The exit status once the tool ended by itself; empty otherwise.
  std::optional<int> ExitStatus() const;

  struct State;  // the back end's

 private:
  explicit CapturedChild(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velmora::process::detail
