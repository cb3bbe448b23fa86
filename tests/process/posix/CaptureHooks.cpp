// The POSIX side of the capture contract (tests/process/CaptureContract.h): after every case no
// child and no descriptor is left; there are no window messages.

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "CaptureContract.h"
#include "tests/support/posix/Leftovers.h"

namespace velmora::process::contract {

namespace {
int g_descriptorsBefore = 0;
}  // namespace

bool ProcessRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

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
