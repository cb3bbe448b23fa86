#pragma once
// What the POSIX process tests check beyond the contract: this process's open descriptors and its
// children.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::process::testing {

// The number of descriptors this process has open (the directory's own not counted).
inline int OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;
}

// True when this process has no child at all, running or ended (no zombie).
inline bool HasNoChildren() {
  int status = 0;
  const pid_t r = ::waitpid(-1, &status, WNOHANG);
  return r < 0 && errno == ECHILD;
}

}  // namespace velmora::process::testing
