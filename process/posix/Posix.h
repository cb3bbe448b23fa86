#pragma once
// What the POSIX back end's two halves share: descriptors placed out of the standard streams' way,
// close-on-exec pipes and argument vectors. Internal to process/posix.

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/UniqueFd.h"

extern "C" {
extern char** environ;
}

// glibc 2.34 brought _Fork, close_range and posix_spawn_file_actions_addclosefrom_np.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define VELMORA_GLIBC_2_34 1
#else
#define VELMORA_GLIBC_2_34 0
#endif

namespace velmora::process::posix {

using base::UniqueFd;

// A descriptor at 3 or above, so that placing it on 0, 1 or 2 in a child is always a real dup2
// (which clears close-on-exec) and it never stands where the child expects its standard streams.
inline UniqueFd AboveStandardStreams(UniqueFd fd) {
  if (!fd.Valid() || fd.Get() > 2) return fd;
  return UniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 3));
}

struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

// A close-on-exec pipe with both ends above the standard streams; false when it cannot be made.
bool MakePipe(Pipe& pipe);

// An argument vector in the form exec wants; the strings are owned here.
class ArgVector {
 public:
  explicit ArgVector(std::vector<std::string> args) : args_(std::move(args)) {
    pointers_.reserve(args_.size() + 1);
    for (std::string& arg : args_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
  }
  ArgVector(const ArgVector&) = delete;
  ArgVector& operator=(const ArgVector&) = delete;

  bool Empty() const { return args_.empty(); }
  const std::string& Program() const { return args_.front(); }
  char* const* Data() const { return pointers_.data(); }
  // An argument with a zero byte in it cannot be passed on: exec would cut it short.
  bool HasZeroByte() const {
    return std::any_of(args_.begin(), args_.end(),
                       [](const std::string& a) { return a.find('\0') != std::string::npos; });
  }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

}  // namespace velmora::process::posix
