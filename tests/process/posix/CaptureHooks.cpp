// The POSIX side of the capture contract (tests/process/CaptureContract.h): after every case no
// child and no descriptor is left; there are no window messages.

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "CaptureContract.h"
#include "tests/support/Files.h"
#include "tests/support/posix/Leftovers.h"

namespace velmora::process::contract {

namespace {
int g_descriptorsBefore = 0;
}  // namespace

bool ProcessRuns(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  // The state follows the command's name in parentheses, which may itself hold one.
  const std::string stat = test::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return ::kill(static_cast<pid_t>(pid), 0) == 0;
  return stat[close + 2] != 'Z';
}

void BeforeCase() {
  ASSERT_TRUE(test::HasNoChildren()) << "a child was left by an earlier case";
  g_descriptorsBefore = test::OpenDescriptorCount();
  ASSERT_GT(g_descriptorsBefore, 0);
}

void AfterCase() {
  EXPECT_TRUE(test::HasNoChildren()) << "a child (zombie or running) was left behind";
  EXPECT_EQ(test::OpenDescriptorCount(), g_descriptorsBefore) << "a descriptor was left open";
}

MessageSource::MessageSource() = default;
MessageSource::~MessageSource() = default;

void HandleWaitingMessages() {}

}  // namespace velmora::process::contract
