// The POSIX primitives of a captured run: posix_spawn, never a shell, with standard output and
// standard error on one pipe and no other inherited descriptor; poll for reading; a pid descriptor
// for waiting; SIGKILL for ending. Every descriptor has an owner and every child is reaped.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "base/Utf8Decoder.h"
#include "process/CapturedChild.h"
#include "process/posix/Posix.h"

namespace velmora::process::detail {
namespace {

using Clock = std::chrono::steady_clock;
using base::RetryOnEintr;
using posix::ArgVector;
using posix::UniqueFd;

constexpr std::size_t kChunkSize = 1024;  // the tools' answers are read in 1024-byte chunks
constexpr int kPumpIntervalMs = 25;       // how often a silent tool lets the window breathe

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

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
// and no other descriptor. Returns the child's pid, or -1 when it could not be started, with
// `error` the reason (ENOENT: no such program; EACCES: not executable ...): posix_spawn reports a
// failed exec as its result.
pid_t SpawnCaptured(const ArgVector& args, int outputFd, int& error) {
  error = EINVAL;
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
  // The tools are named by full paths; a bare name is looked up on PATH.
  const bool search = program.find('/') == std::string::npos;
  error = search ? ::posix_spawnp(&pid, program.c_str(), actions.Get(), attributes.Get(), args.Data(), environ)
                 : ::posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), args.Data(), environ);
  return error == 0 ? pid : -1;
}

}  // namespace

struct CapturedChild::State {
  UniqueFd readEnd;
  pid_t pid = -1;
  UniqueFd pidfd;
  bool reaped = false;
  std::optional<int> exitStatus;
  base::Utf8Decoder decoder;

  void MarkReaped(int status) noexcept {
    reaped = true;
    pidfd.Reset();
    if (status != -1 && WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
  }

  bool TryReap() {
    if (reaped) return true;
    int status = 0;
    const pid_t r = RetryOnEintr([&] { return ::waitpid(pid, &status, WNOHANG); });
    if (r == 0) return false;
    // r == pid: ended. r < 0 (ECHILD): someone reaps for us (SIGCHLD ignored); it is gone too.
    MarkReaped(r == pid ? status : -1);
    return true;
  }
};

std::unique_ptr<CapturedChild> CapturedChild::Start(const base::Command& command, CaptureEnd& failure) {
  failure = CaptureEnd::NotStarted;
  if (command.program.empty()) return nullptr;
  const ArgVector args(command.Argv());
  if (args.HasZeroByte()) return nullptr;

  posix::Pipe pipe;
  if (!posix::MakePipe(pipe)) return nullptr;
  const int flags = ::fcntl(pipe.readEnd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(pipe.readEnd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) return nullptr;

  int error = 0;
  const pid_t pid = SpawnCaptured(args, pipe.writeEnd.Get(), error);
  pipe.writeEnd.Reset();  // at once, whether or not the start succeeded: the pipe ends with the child's holders
  if (pid < 0) {
    // A folder on the way that is a file (ENOTDIR) means the program is not there either.
    if (error == ENOENT || error == ENOTDIR) failure = CaptureEnd::Missing;
    return nullptr;
  }

  auto state = std::make_unique<State>();
  state->readEnd = std::move(pipe.readEnd);
  state->pid = pid;
#ifdef SYS_pidfd_open
  state->pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec by design
#endif
  return std::unique_ptr<CapturedChild>(new CapturedChild(std::move(state)));
}

CapturedChild::CapturedChild(std::unique_ptr<State> state) : state_(std::move(state)) {}

CapturedChild::~CapturedChild() { Kill(); }

CapturedChild::Read CapturedChild::ReadChunk(int waitMs, MessagePump pump, std::string& bytes) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  std::array<char, kChunkSize> buffer;
  for (;;) {
    const ssize_t n = ::read(state_->readEnd.Get(), buffer.data(), buffer.size());
    if (n > 0) {
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
      if (pump != nullptr) pump();
      return Read::Chunk;
    }
    if (n == 0) return Read::End;  // every holder of the write end has closed it
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Read::End;  // a failed read keeps what was collected
    // Nothing yet: wait, letting the window breathe while the tool is silent.
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return Read::Waiting;
    pollfd p{state_->readEnd.Get(), POLLIN, 0};
    const int r = ::poll(&p, 1, pump != nullptr ? std::min(left, kPumpIntervalMs) : left);
    if (r == 0 && pump != nullptr) pump();
    if (r < 0 && errno != EINTR) return Read::End;
  }
}

void CapturedChild::Decode(std::string_view bytes, std::string& text) { state_->decoder.Feed(bytes, text); }

void CapturedChild::FinishDecoding(std::string& text) { state_->decoder.Finish(text); }

bool CapturedChild::WaitForEnd(int timeoutMs) {
  State& s = *state_;
  if (s.TryReap()) return true;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  if (s.pidfd.Valid()) {
    // The pid descriptor becomes readable when the child ends: no polling loop.
    while (!s.TryReap()) {
      const int left = MillisecondsLeft(deadline);
      if (left == 0) return false;
      pollfd p{s.pidfd.Get(), POLLIN, 0};
      if (::poll(&p, 1, left) < 0 && errno != EINTR) break;  // fall back to the bounded loop
    }
    if (s.reaped) return true;
  }
  // Without pid descriptors (kernels before 5.3): a bounded wait whose steps grow to 50 ms.
  auto step = std::chrono::milliseconds(1);
  while (!s.TryReap()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(step, left));
    step = std::min(step * 2, std::chrono::milliseconds(50));
  }
  return true;
}

void CapturedChild::Kill() {
  State& s = *state_;
  if (s.reaped) return;
  ::kill(s.pid, SIGKILL);
  int status = 0;
  const pid_t r = RetryOnEintr([&] { return ::waitpid(s.pid, &status, 0); });
  s.MarkReaped(r == s.pid ? status : -1);
}

std::optional<int> CapturedChild::ExitStatus() const { return state_->exitStatus; }

}  // namespace velmora::process::detail
