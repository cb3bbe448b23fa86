// The POSIX back end of the child-process layer: console tools are started with
// posix_spawn, never through a shell, with their standard output and standard error on one pipe
// and no other inherited descriptor; windowed programs are started detached with a double fork.
// Every descriptor has an owner that closes it and every child is reaped, on every path.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process/CommandLine.h"
#include "process/Process.h"
#include "process/Utf8Decoder.h"

extern "C" {
extern char** environ;
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define VELMORA_GLIBC_2_34 1
#else
#define VELMORA_GLIBC_2_34 0
#endif

namespace velmora::process {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkSize = 1024;         // the tools' answers are read in 1024-byte chunks
constexpr int kSingleReadPauseMs = 1000;         // lets a tool write its answer before the one read
constexpr int kPipeBytes = 1 << 20;
constexpr int kPumpIntervalMs = 25;              // how often a silent tool lets the window breathe

std::atomic<MessagePump> g_pump{nullptr};

void RunPump() {
  if (MessagePump pump = g_pump.load(std::memory_order_acquire)) pump();
}

// ---------------------------------------------------------------------------------------------
// Owners

// Owns one file descriptor; closes it exactly once. Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);  // never retried: on Linux the descriptor is gone even on EINTR
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A descriptor at 3 or above, so that placing it on 0, 1 or 2 in a child is always a real dup2
// (which clears close-on-exec) and it never stands where the child expects its standard streams.
UniqueFd AboveStandardStreams(UniqueFd fd) {
  if (!fd.Valid() || fd.Get() > 2) return fd;
  return UniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 3));
}

struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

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

int WaitPidRetrying(pid_t pid, int* status, int options) {
  for (;;) {
    const pid_t r = ::waitpid(pid, status, options);
    if (r >= 0 || errno != EINTR) return static_cast<int>(r);
  }
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits until `fd` is readable (data, end of file or an error to report), at most `timeoutMs`
// (-1: no limit). Returns false on time-out or when poll itself fails.
bool WaitReadable(int fd, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : MillisecondsLeft(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Owns a started child until it is reaped; a child still running when its owner goes is killed and
// reaped, so no path leaves a zombie or a stray tool behind. Move-only.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec by design
#endif
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!reaped_) Kill();
  }

  // Whether the child has ended (it is then reaped); does not wait.
  bool HasEnded() { return reaped_ || TryReap(); }

  // Waits at most `timeoutMs` for the child's end; true when it ended (it is then reaped).
  bool WaitForEnd(int timeoutMs) {
    if (HasEnded()) return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (pidfd_.Valid()) {
      // The pid descriptor becomes readable when the child ends: no polling loop.
      while (!TryReap()) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return false;
        pollfd p{pidfd_.Get(), POLLIN, 0};
        if (::poll(&p, 1, left) < 0 && errno != EINTR) break;  // fall back to the bounded loop
      }
      if (reaped_) return true;
    }
    // Without pid descriptors (kernels before 5.3): a bounded wait whose steps grow to 50 ms.
    auto step = std::chrono::milliseconds(1);
    while (!TryReap()) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      std::this_thread::sleep_for(std::min<Clock::duration>(step, left));
      step = std::min(step * 2, std::chrono::milliseconds(50));
    }
    return true;
  }

  // Ends the child (the POSIX form of "TerminateProcess with exit code 1223") and reaps it.
  void Kill() noexcept {
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    const int r = WaitPidRetrying(pid_, &status, 0);
    MarkReaped(r == pid_ ? status : -1);
  }

  // The exit status when the child exited normally, else -1.
  int ExitCode() const { return reaped_ && exitedNormally_ ? exitStatus_ : -1; }

 private:
  bool TryReap() {
    if (reaped_) return true;
    int status = 0;
    const int r = WaitPidRetrying(pid_, &status, WNOHANG);
    if (r == 0) return false;
    // r == pid: ended. r < 0 (ECHILD): someone reaps for us (SIGCHLD ignored); it is gone too.
    MarkReaped(r == pid_ ? status : -1);
    return true;
  }

  void MarkReaped(int status) noexcept {
    reaped_ = true;
    pidfd_.Reset();
    exitedNormally_ = status != -1 && WIFEXITED(status);
    exitStatus_ = exitedNormally_ ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_;
  UniqueFd pidfd_;
  bool reaped_ = false;
  bool exitedNormally_ = false;
  int exitStatus_ = -1;
};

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

// ---------------------------------------------------------------------------------------------
// RunCaptured

class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnFileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  bool Ok() const { return ok_; }
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool Ok() const { return ok_; }
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// Starts `args` with standard input inherited, standard output and standard error on `outputFd`
// and no other descriptor. Returns the child's pid, or -1 when it could not be started (no such
// program, not executable, ...): posix_spawn reports a failed exec as its result.
pid_t SpawnCaptured(const ArgVector& args, int outputFd) {
  SpawnFileActions actions;
  SpawnAttributes attributes;
  if (!actions.Ok() || !attributes.Ok()) return -1;
  // outputFd is 3 or above, so both dup2 calls produce descriptors without close-on-exec.
  if (::posix_spawn_file_actions_adddup2(actions.Get(), outputFd, STDOUT_FILENO) != 0 ||
      ::posix_spawn_file_actions_adddup2(actions.Get(), outputFd, STDERR_FILENO) != 0) {
    return -1;
  }
#if VELMORA_GLIBC_2_34
  // Descriptors that a library opened without close-on-exec do not reach the child either.
  if (::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3) != 0) return -1;
#endif
  // The child starts with no blocked signals and with SIGPIPE and SIGXFSZ at their defaults, even
  // when this process ignores them.
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  if (::posix_spawnattr_setsigmask(attributes.Get(), &none) != 0 ||
      ::posix_spawnattr_setsigdefault(attributes.Get(), &defaults) != 0 ||
      ::posix_spawnattr_setflags(attributes.Get(),
                                 static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) != 0) {
    return -1;
  }

  pid_t pid = -1;
  const std::string& program = args.Program();
  // The tools' command lines carry full paths; a bare name is looked up on PATH.
  const bool search = program.find('/') == std::string::npos;
  const int error = search ? ::posix_spawnp(&pid, program.c_str(), actions.Get(), attributes.Get(), args.Data(), environ)
                           : ::posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), args.Data(), environ);
  return error == 0 ? pid : -1;
}

// Appends one chunk read from the pipe: only the bytes before its first zero byte count.
void AppendChunk(const char* data, std::size_t size, Utf8Decoder& decoder, std::string& output) {
  const void* zero = std::memchr(data, 0, size);
  if (zero != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
  decoder.Feed(std::string_view(data, size), output);
}

// Reads until every holder of the write end has closed it, or a read fails. The installed pump
// runs after each chunk and every kPumpIntervalMs while the pipe stays silent.
void ReadToEnd(int fd, Utf8Decoder& decoder, std::string& output) {
  std::array<char, kChunkSize> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      AppendChunk(buffer.data(), static_cast<std::size_t>(n), decoder, output);
      RunPump();
      continue;
    }
    if (n == 0) return;  // every holder of the write end has closed it
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return;  // a failed read keeps what was collected
    // Nothing yet: wait for the next chunk, letting the window breathe while the tool is silent.
    const bool pumping = g_pump.load(std::memory_order_acquire) != nullptr;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, pumping ? kPumpIntervalMs : -1);
    if (r == 0) {
      RunPump();
    } else if (r < 0 && errno != EINTR) {
      return;
    }
  }
}

// The single read: at most one chunk, waiting at most `timeoutMs` for it. False when nothing came
// within the time-out (neither data nor the pipe's end).
bool ReadOnce(int fd, int timeoutMs, Utf8Decoder& decoder, std::string& output) {
  if (!WaitReadable(fd, timeoutMs)) return false;
  std::array<char, kChunkSize> buffer;
  ssize_t n;
  do {
    n = ::read(fd, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n > 0) AppendChunk(buffer.data(), static_cast<std::size_t>(n), decoder, output);
  return true;
}

// ---------------------------------------------------------------------------------------------
// StartProgram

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
  int errorFd;      // the write end of the close-on-exec error pipe
  int fdLimit;      // where closing descriptors one by one stops, if close_range is missing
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

}  // namespace

// -------------------------------------------------------------------------------------------------

Captured Capture(std::string_view commandLine, int timeoutMs, bool singleRead) {
  Captured result;
  timeoutMs = std::max(timeoutMs, 0);
  const ArgVector args(SplitCommandLine(commandLine));
  if (args.Empty() || args.HasZeroByte()) return result;

  Pipe pipe;
  if (!MakePipe(pipe)) return result;
  const int flags = ::fcntl(pipe.readEnd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(pipe.readEnd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) return result;

  const pid_t pid = SpawnCaptured(args, pipe.writeEnd.Get());
  pipe.writeEnd.Reset();  // step 5: at once, whether or not the start succeeded
  if (pid < 0) return result;
  Child child(pid);

  Utf8Decoder decoder;
  std::string output;
  if (singleRead) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSingleReadPauseMs));
    if (!ReadOnce(pipe.readEnd.Get(), timeoutMs, decoder, output) && !child.HasEnded()) {
      child.Kill();  // nothing came and the command did not end within the time-out: never wait for ever
      result.end = CaptureEnd::TimedOut;
      return result;
    }
  } else {
    ReadToEnd(pipe.readEnd.Get(), decoder, output);
  }
  decoder.Finish(output);

  if (!child.WaitForEnd(timeoutMs)) {
    child.Kill();
    result.end = CaptureEnd::TimedOut;
    return result;  // the output collected is discarded
  }
  result.output = std::move(output);
  result.end = CaptureEnd::Finished;
  result.exitCode = child.ExitCode();
  return result;
}

std::string RunCaptured(std::string_view commandLine, int timeoutMs, bool singleRead) {
  return Capture(commandLine, timeoutMs, singleRead).output;
}

bool StartProgram(std::string_view exePath, bool waitForExit, std::string_view extraArgs, int showState) {
  (void)showState;  // no meaning on POSIX
  if (exePath.empty() || exePath.find('\0') != std::string_view::npos) return false;

  // Quoted with its quotes escaped: a folder name holding '"' (legal here, unlike on Windows) must
  // not split the path into arguments of its own.
  std::string commandLine = QuoteArgument(exePath);
  commandLine.append(extraArgs);
  std::vector<std::string> split = SplitCommandLine(commandLine);
  if (split.empty()) split.emplace_back(exePath);
  const ArgVector args(std::move(split));
  if (args.HasZeroByte()) return false;
  const std::string path(exePath);  // the application name: exec'd as given, no PATH search

  UniqueFd devNull = AboveStandardStreams(UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC)));
  Pipe errors;
  if (!devNull.Valid() || !MakePipe(errors)) return false;
  const DetachedLaunch launch{path.c_str(), args.Data(), devNull.Get(), errors.writeEnd.Get(), DescriptorLimit()};

  // No handler of this program may run in the child before exec: block every signal around fork.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ForkProcess();
  if (pid == 0) {
    if (!waitForExit) {
      // Double fork: the program's parent is gone at once, so it is never our zombie.
      const pid_t grandchild = ForkProcess();
      if (grandchild < 0) ReportAndExit(launch.errorFd, errno);
      if (grandchild > 0) ::_exit(0);
    }
    ExecDetached(launch);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return false;

  errors.writeEnd.Reset();
  devNull.Reset();
  int status = 0;
  if (!waitForExit) WaitPidRetrying(pid, &status, 0);  // the intermediate ends at once

  // The error pipe closes at a successful exec; an errno arrives when the start failed.
  int error = 0;
  ssize_t n;
  do {
    n = ::read(errors.readEnd.Get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  const bool started = n == 0;

  if (waitForExit) WaitPidRetrying(pid, &status, 0);  // no limit; a failed wait is passed over
  return started;
}

void SetMessagePump(MessagePump pump) { g_pump.store(pump, std::memory_order_release); }

}  // namespace velmora::process
