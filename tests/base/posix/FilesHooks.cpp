// The POSIX side of the file and archive contract (tests/base/FilesContract.h): no descriptor left
// open after a case; a private folder has mode 0700 and this user as its owner.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FilesContract.h"
#include "tests/support/posix/Leftovers.h"

namespace velmora::base::contract {
namespace {
int g_descriptorsBefore = 0;
}  // namespace

void BeforeCase() { g_descriptorsBefore = test::OpenDescriptorCount(); }

void AfterCase() { EXPECT_EQ(test::OpenDescriptorCount(), g_descriptorsBefore) << "a descriptor was left open"; }

bool OnlyOwnerMayEnter(const std::string& folder, std::string& why) {
  struct stat status;
  if (::lstat(folder.c_str(), &status) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (status.st_uid != ::geteuid()) {
    why = "owned by user " + std::to_string(status.st_uid);
    return false;
  }
  if ((status.st_mode & 07777) != S_IRWXU) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    why = std::string("mode ") + mode;
    return false;
  }
  return true;
}

}  // namespace velmora::base::contract
