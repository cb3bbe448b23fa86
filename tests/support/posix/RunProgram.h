#pragma once
// Running programs from tests (adb, aapt, the simulator, the program itself): every call bounded
// in time, standard input from /dev/null, output and error collected apart, no descriptor of the
// test leaking into children.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;  // -1 when it did not finish normally
  bool timedOut = false;
  std::string All() const { return out + err; }
};

// Runs argv[0] (searched in PATH) with `overrides` added to this process's environment, in
// `workingDir` when one is given; a run that outlives `timeoutMs` is killed.
RunResult Run(const std::vector<std::string>& argv, const Environment& overrides, int timeoutMs,
              const std::string& workingDir = {});

// A program left running in the background; killed and reaped on destruction if still running.
class Background {
 public:
  Background() = default;
  Background(Background&& other) noexcept;
  Background& operator=(Background&& other) noexcept;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background();

  // Its standard output comes to us, its standard error goes to `errorPath`.
  static std::optional<Background> Start(const std::vector<std::string>& argv, const std::string& errorPath);
  // The next line of standard output, without its line break; nothing at the time-out or end.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Waits for the program to end by itself; its exit code, or nothing at the time-out.
  std::optional<int> WaitExit(int timeoutMs);
  // SIGTERM, then the wait; SIGKILL when it does not end in time. The exit code, or -1.
  int Stop(int timeoutMs);

 private:
  void Reset();

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// Whether something accepts connections on 127.0.0.1:`port` now.
bool LoopbackPortListens(std::uint16_t port);
// The executable file `program` names in PATH (as found, not resolved), or empty.
std::string FindInPath(const std::string& program);
bool InPath(const std::string& program);

}  // namespace velmora::test
