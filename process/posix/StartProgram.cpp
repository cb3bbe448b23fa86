// The POSIX StartProgram and StartWatchedProgram: a windowed program started detached, in a session
// of its own (with a double fork when no one watches it); never a shell.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "process/Process.h"
#include "process/posix/Posix.h"

namespace velmora::process {
namespace {

using base::RetryOnEintr;
using posix::AboveStandardStreams;
using posix::ArgVector;
using posix::UniqueFd;

// Between fork and exec only async-signal-safe calls: the process may have other threads.
pid_t ForkProcess() {
#if VELMORA_GLIBC_2_34
  return ::_Fork();  // no fork handlers: nothing but async-signal-safe code runs in the child
#else
  return ::fork();
#endif
}

void CloseRange(int first, int last, int fallbackLimit) {
  if (first > last) return;
#if VELMORA_GLIBC_2_34
  if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
#elif defined(SYS_close_range)
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0) return;
#endif
  for (int fd = first; fd <= last && fd < fallbackLimit; ++fd) ::close(fd);
}

[[noreturn]] void ReportAndExit(int errorFd, int error) {
  const ssize_t ignored = ::write(errorFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

struct DetachedLaunch {
  const char* path;
  char* const* argv;
  int devNull;
  int errorFd;  // the write end of the close-on-exec error pipe
  int fdLimit;  // where closing descriptors one by one stops, if close_range is missing
};

// In the child: a session of its own, standard streams on /dev/null, no other descriptor but the
// error pipe (closed by exec), default signal handling; then exec. Reports errno if exec fails.
[[noreturn]] void ExecDetached(const DetachedLaunch& launch) {
  ::setsid();
  for (int target = 0; target <= 2; ++target) {
    if (::dup2(launch.devNull, target) < 0) ReportAndExit(launch.errorFd, errno);
  }
  CloseRange(3, launch.errorFd - 1, launch.fdLimit);
  CloseRange(launch.errorFd + 1, INT_MAX, launch.fdLimit);
  // Handlers of this program must not run here; ignored SIGPIPE would be inherited by exec.
  struct sigaction action;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigaction(sig, nullptr, &action) != 0) continue;
    if (sig == SIGPIPE || (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL)) {
      action.sa_handler = SIG_DFL;
      action.sa_flags = 0;
      ::sigaction(sig, &action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(launch.path, launch.argv, environ);
  ReportAndExit(launch.errorFd, errno);
}

int DescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
  }
  return 65536;
}

// What a start made: our child's pid (-1 when no child was made) and whether the program's exec
// succeeded.
struct Spawned {
  pid_t child = -1;
  bool started = false;
};

// Starts `command` detached (ExecDetached). With `doubleFork` the program runs as the child of an
// intermediate that ends at once and is reaped here, so the program is never our zombie; without,
// the program is our child, which the caller must reap.
Spawned Spawn(const base::Command& command, bool doubleFork) {
  Spawned spawned;
  if (command.program.empty()) return spawned;
  const ArgVector args(command.Argv());
  if (args.HasZeroByte()) return spawned;
  const std::string& path = command.program;  // exec'd as given, no PATH search

  UniqueFd devNull = AboveStandardStreams(UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC)));
  posix::Pipe errors;
  if (!devNull.Valid() || !posix::MakePipe(errors)) return spawned;
  const DetachedLaunch launch{path.c_str(), args.Data(), devNull.Get(), errors.writeEnd.Get(), DescriptorLimit()};

  // No handler of this program may run in the child before exec: block every signal around fork.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ForkProcess();
  if (pid == 0) {
    if (doubleFork) {
      // The program's parent is gone at once, so it is never our zombie.
      const pid_t grandchild = ForkProcess();
      if (grandchild < 0) ReportAndExit(launch.errorFd, errno);
      if (grandchild > 0) ::_exit(0);
    }
    ExecDetached(launch);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return spawned;
  spawned.child = pid;

  errors.writeEnd.Reset();
  devNull.Reset();
  int status = 0;
  if (doubleFork) RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });  // the intermediate ends at once

  // The error pipe closes at a successful exec; an errno arrives when the start failed.
  int error = 0;
  const ssize_t n = RetryOnEintr([&] { return ::read(errors.readEnd.Get(), &error, sizeof error); });
  spawned.started = n == 0;
  return spawned;
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

class PosixWatchedProgram final : public WatchedProgram {
 public:
  explicit PosixWatchedProgram(pid_t pid) : pid_(pid) {}
  PosixWatchedProgram(const PosixWatchedProgram&) = delete;
  PosixWatchedProgram& operator=(const PosixWatchedProgram&) = delete;

  // A program still running is our child until it ends: a thread of its own waits for that end,
  // so it is reaped whenever it comes, and is never left as a zombie while this program lives.
  ~PosixWatchedProgram() override {
    if (status_ || Poll()) return;
    try {
      std::thread([pid = pid_] {
        int status = 0;
        RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the program is reaped when this process ends.
    }
  }

  std::optional<int> ExitStatus() override {
    if (!status_) Poll();
    return status_;
  }

 private:
  // Reaps the program if it has ended; true then.
  bool Poll() {
    int status = 0;
    const pid_t reaped = RetryOnEintr([&] { return ::waitpid(pid_, &status, WNOHANG); });
    if (reaped == 0) return false;
    status_ = reaped == pid_ ? StatusOf(status) : -1;  // -1: someone else reaped it
    return true;
  }

  pid_t pid_;
  std::optional<int> status_;
};

}  // namespace

bool StartProgram(const base::Command& command, bool waitForExit, int showState) {
  (void)showState;  // no meaning on POSIX
  const Spawned spawned = Spawn(command, !waitForExit);
  if (spawned.child < 0) return false;
  int status = 0;
  if (waitForExit)
    RetryOnEintr([&] { return ::waitpid(spawned.child, &status, 0); });  // no limit; a failed wait is passed over
  return spawned.started;
}

std::unique_ptr<WatchedProgram> StartWatchedProgram(const base::Command& command, int showState) {
  (void)showState;  // no meaning on POSIX
  const Spawned spawned = Spawn(command, false);
  if (spawned.child < 0) return nullptr;
  if (!spawned.started) {
    int status = 0;
    RetryOnEintr([&] { return ::waitpid(spawned.child, &status, 0); });  // the failed child ends at once
    return nullptr;
  }
  return std::make_unique<PosixWatchedProgram>(spawned.child);
}

}  // namespace velmora::process
