// A thousand runner calls of each kind leave nothing behind: the same open descriptors, no child
// (running or zombie), and memory that stays flat. The figures are printed for the record.
//
// Half of the until-answer calls wait for their time-out, so those run in 100 threads; the runner
// keeps no state between calls, which also makes this a test of calls side by side.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process/Process.h"
#include "tests/support/ScriptedChild.h"
#include "tests/support/posix/Leftovers.h"

namespace velmora::process {
namespace {

using test::Child;
using test::HasNoChildren;
using test::OpenDescriptorCount;

constexpr int kCalls = 1000;
constexpr int kThreads = 100;
// Memory may move a little with the allocator's whims; a leak of even 1 KB per call would not fit.
constexpr long kRssGrowthLimitKb = 1024;

// AddressSanitizer holds freed memory in quarantine, so resident memory grows by design there; its
// own leak checker judges memory in that build, and the figure is only reported. The sanitizer build
// says so itself, since it leaves the tests' own code uninstrumented.
#if defined(VELMORA_SANITIZED) || defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgeResidentMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kJudgeResidentMemory = false;
#else
constexpr bool kJudgeResidentMemory = true;
#endif
#else
constexpr bool kJudgeResidentMemory = true;
#endif

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Footprint {
  int descriptors = 0;
  long rssKb = 0;
};

Footprint Measure() { return {OpenDescriptorCount(), ResidentKb()}; }

// Runs `calls` calls of `one` (spread over `threads` threads), after a warm-up round that lets the
// allocator and the thread stacks settle, and checks what they left behind. `one` returns whether
// its call gave what was expected; the number of misses must be 0.
void ExpectNoLeak(const char* kind, int calls, int threads, const std::function<bool()>& one) {
  auto round = [&](int count) {
    std::atomic<int> misses{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = t; i < count; i += threads) {
          if (!one()) ++misses;
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    return misses.load();
  };
  ASSERT_TRUE(HasNoChildren());
  ASSERT_EQ(round(threads > 1 ? threads : 50), 0) << kind << ": the warm-up calls did not give the expected results";
  const Footprint before = Measure();
  ASSERT_GT(before.descriptors, 0);
  ASSERT_GT(before.rssKb, 0);

  EXPECT_EQ(round(calls), 0) << kind << ": calls that did not give the expected result";

  const Footprint after = Measure();
  std::printf("%s: %d calls; descriptors %d -> %d; VmRSS %ld kB -> %ld kB (%+ld kB)\n", kind, calls, before.descriptors,
              after.descriptors, before.rssKb, after.rssKb, after.rssKb - before.rssKb);
  ::testing::Test::RecordProperty("rss_growth_kb", std::to_string(after.rssKb - before.rssKb));
  EXPECT_EQ(after.descriptors, before.descriptors) << kind << " left descriptors open";
  EXPECT_TRUE(HasNoChildren()) << kind << " left a child (running or zombie)";
  if (kJudgeResidentMemory) {
    EXPECT_LT(after.rssKb - before.rssKb, kRssGrowthLimitKb) << kind << ": memory grew";
  }
}

TEST(Leaks, ReadToEndCalls) {
  const base::Command command = Child("write 1500 errwrite 1500");
  ExpectNoLeak("read to end", kCalls, 1, [&] {
    const Captured c = Capture(command, 10000, ReadMode::ToEnd);
    return c.end == CaptureEnd::Finished && c.output.size() == 3000;
  });
}

// Half of the calls answer at once; the other half stay silent and are ended at the time-out.
TEST(Leaks, UntilAnswerCallsSideBySide) {
  const base::Command answers = Child("write 100");
  const base::Command silent = Child("sleep 60000");
  std::atomic<int> n{0};
  ExpectNoLeak("until answer", kCalls, kThreads, [&] {
    if (n++ % 2 == 0) {
      const Captured c = Capture(answers, 10000, ReadMode::UntilAnswer);
      return c.end == CaptureEnd::Finished && c.output.size() == 100;
    }
    const Captured c = Capture(silent, 0, ReadMode::UntilAnswer);
    return c.end == CaptureEnd::TimedOut && c.output.empty();
  });
}

TEST(Leaks, ProgramsThatDoNotExist) {
  std::atomic<int> n{0};
  ExpectNoLeak("missing program", kCalls, 1, [&] {
    // A full path, and a bare name that is looked up on PATH.
    const base::Command command = n++ % 2 == 0
                                      ? base::Command{"/nonexistent/velmora-no-such-tool", {{"devices", false}}}
                                      : base::Command{"velmora-no-such-tool-on-path", {{"devices", false}}};
    const Captured c = Capture(command, 10000, ReadMode::ToEnd);
    return c.end == CaptureEnd::Missing && c.output.empty();
  });
}

// Read to end finishes when the output closes; the command, still running, is ended at once.
TEST(Leaks, TimeOuts) {
  const base::Command command = Child("text hello close sleep 60000");
  ExpectNoLeak("time-out", kCalls, 1, [&] {
    const Captured c = Capture(command, 0, ReadMode::ToEnd);
    return c.end == CaptureEnd::TimedOut && c.output.empty();
  });
}

}  // namespace
}  // namespace velmora::process
