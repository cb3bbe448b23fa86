#include <fcntl.h>
#include <unistd.h>

#include "process/posix/Posix.h"

namespace velmora::process::posix {
namespace {

constexpr int kPipeBytes = 1 << 20;

}  // namespace

bool MakePipe(Pipe& pipe) {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.readEnd = AboveStandardStreams(UniqueFd(fds[0]));
  pipe.writeEnd = AboveStandardStreams(UniqueFd(fds[1]));
  // A roomier pipe lets a fast writer run ahead of our small reads instead of stalling on a full
  // buffer after every 64 KiB; best effort, the default size works too.
  if (pipe.readEnd.Valid()) ::fcntl(pipe.readEnd.Get(), F_SETPIPE_SZ, kPipeBytes);
  return pipe.readEnd.Valid() && pipe.writeEnd.Valid();
}

}  // namespace velmora::process::posix
