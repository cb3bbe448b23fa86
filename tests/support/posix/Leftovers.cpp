/*
 * Finds what this process still holds, its open descriptors and its child processes, by reading
 * /proc. HasNoChildren asks waitpid instead, which reaps an ended child if it meets one, so call
 * Children first when zombies matter.
 */
#include "Leftovers.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmora::test {

int OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the directory's own
}

bool HasNoChildren() {
  int status = 0;
  // 0 means a child still runs, a pid means one had ended and is now reaped; only ECHILD means
  // there is none.
  const pid_t r = ::waitpid(-1, &status, WNOHANG);
  return r < 0 && errno == ECHILD;
}

std::vector<ChildProcess> Children() {
  std::vector<ChildProcess> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // "PID (COMM) STATE PPID ...": the command name may hold spaces and parentheses.
    const std::size_t close = stat.rfind(')');
    // In "12 (sh) S 1 ..." the parenthesis is at 6, the state at 8 and the parent at 10. A process
    // that has gone since the listing reads as empty text and is skipped.
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    const char state = stat[close + 2];
    const std::size_t ppidAt = close + 4;
    const std::string ppid = stat.substr(ppidAt, stat.find(' ', ppidAt) - ppidAt);
    if (ppid != self) continue;
    std::error_code error;
    // A zombie's link cannot be read, which leaves `program` empty.
    const std::string program = std::filesystem::read_symlink("/proc/" + pid + "/exe", error).string();
    found.push_back({std::stoi(pid), state, program});
  }
  ::closedir(proc);
  return found;
}

std::vector<ChildProcess> ChildrenRunning(const std::string& program) {
  std::vector<ChildProcess> found;
  for (const ChildProcess& child : Children()) {
    if (child.state == 'Z' || child.program == program) found.push_back(child);
  }
  return found;
}

}  // namespace velmora::test
