#pragma once
// What a test leaves behind in this process: its open descriptors and its children, running or
// ended but not reaped.

#include <string>
#include <vector>

namespace velmora::test {

// The number of descriptors this process has open.
int OpenDescriptorCount();

// True when this process has no child at all, running or ended (no zombie).
bool HasNoChildren();

struct ChildProcess {
  int pid = 0;
  char state = '?';  // as /proc reports it: 'Z' for a zombie
  std::string program;
};

// The processes whose parent is this process, running or ended but not reaped.
std::vector<ChildProcess> Children();

// The children of this process that run `program` (zombies included, whatever they ran).
std::vector<ChildProcess> ChildrenRunning(const std::string& program);

}  // namespace velmora::test
