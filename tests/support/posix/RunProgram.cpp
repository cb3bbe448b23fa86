/*
 * Starts programs with posix_spawn, collects their output through pipes and turns their end into
 * an exit code. Run does this in one call: it spawns, polls both pipes until they end or time runs
 * out, then reaps. Background keeps the pid and the pipe between calls, and a pid of -1 means
 * there is no child left to signal or reap. Deadlines use the steady clock, so setting the system
 * time does not move them.
 */
#include "RunProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace velmora::test {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, since poll takes a negative time as no limit. A rest under one millisecond is
  // cut to 0 and counts as expired.
  return left > 0 ? static_cast<int>(left) : 0;
}

// The map gives each name one value, so an override replaces the inherited one: HOME=/root with
// HOME set to /tmp/h gives a single HOME=/tmp/h. An entry is split at its first '=', so values may
// hold more of them.
std::vector<std::string> MergedEnvironment(const Environment& overrides) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    std::size_t equals = text.find('=');
    if (equals != std::string::npos) {
      merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : overrides) {
    merged[name] = value;
  }
  std::vector<std::string> flat;
  for (const auto& [name, value] : merged) {
    flat.push_back(name + "=" + value);
  }
  return flat;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The null at the
// end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Spawns with stdin from /dev/null, stdout to `outFd`, stderr to `errFd` (or a file when errPath
// is set); every other descriptor of ours is close-on-exec.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& overrides, int outFd, int errFd,
            const std::string& errPath, const std::string& workingDir = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order they are added, so a relative path opened below
  // is looked up in the new folder.
  if (!workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy made by dup2 is not close-on-exec, so it survives into the program while the pipe's
  // own descriptors close.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(overrides);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = -1;
  // The result is an error number, not -1 with errno.
  int failed = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Polls because waitpid has no time limit. The child is looked at before the clock, so even an
// expired deadline gets one try. -1 means a signal ended it or the wait failed; nothing means it
// still runs and is not reaped.
std::optional<int> WaitFor(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 && errno != EINTR) {
      return -1;
    }
    if (Clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const Environment& overrides, int timeoutMs,
              const std::string& workingDir) {
  RunResult result;
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    return result;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  // Our write ends are closed straight after the spawn. While one stayed open, the pipes would
  // never report their end and the loop would run to the time-out.
  pid_t pid = Spawn(argv, overrides, outPipe[1], errPipe[1], "", workingDir);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd readers[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // After a failed spawn nothing is read, and the result keeps exit code -1 without a time-out.
  int open = pid > 0 ? 2 : 0;
  while (open > 0) {
    int left = MillisecondsLeft(deadline);
    if (left == 0) {
      result.timedOut = true;
      break;
    }
    if (::poll(readers, 2, left) <= 0) {
      // A signal or an expired wait both lead back to the deadline check.
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data must be read too, because the read that returns 0 is what ends the
      // stream.
      if (readers[i].fd < 0 || !(readers[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        continue;
      }
      char buffer[65536];
      ssize_t got = ::read(readers[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll passes over a negative descriptor; the real one is still closed through the pipe
        // array below.
        readers[i].fd = -1;
        --open;
      }
    }
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  if (pid > 0) {
    // A program may close its output before it exits, so the time left is spent waiting for the
    // exit itself.
    std::optional<int> code = result.timedOut ? std::nullopt : WaitFor(pid, deadline);
    if (!code) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    } else {
      result.exitCode = *code;
    }
  }
  return result;
}

Background::Background(Background&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)), buffered_(std::move(other.buffered_)) {}

Background& Background::operator=(Background&& other) noexcept {
  if (this != &other) {
    // The program held so far is ended before the other is taken over.
    Reset();
    pid_ = std::exchange(other.pid_, -1);
    out_ = std::exchange(other.out_, -1);
    buffered_ = std::move(other.buffered_);
  }
  return *this;
}

Background::~Background() { Reset(); }

// SIGKILL cannot be caught or ignored, so the wait that follows has an end to wait for. Setting
// both fields to -1 makes a second call harmless.
void Background::Reset() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (out_ >= 0) {
    ::close(out_);
    out_ = -1;
  }
}

std::optional<Background> Background::Start(const std::vector<std::string>& argv, const std::string& errorPath) {
  int outPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  // The -1 is not used while `errorPath` names a file.
  pid_t pid = Spawn(argv, {}, outPipe[1], -1, errorPath);
  ::close(outPipe[1]);
  if (pid <= 0) {
    ::close(outPipe[0]);
    return std::nullopt;
  }
  Background background;
  background.pid_ = pid;
  background.out_ = outPipe[0];
  return background;
}

std::optional<std::string> Background::ReadLine(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One read may bring several lines or part of one. After "port 5555\nrea" the caller gets
    // "port 5555" and "rea" waits for its rest. Lines already buffered are given out even with no
    // time left.
    std::size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    int left = MillisecondsLeft(deadline);
    if (out_ < 0 || left == 0) {
      return std::nullopt;
    }
    pollfd reader{out_, POLLIN, 0};
    if (::poll(&reader, 1, left) <= 0) {
      continue;
    }
    char buffer[4096];
    ssize_t got = ::read(out_, buffer, sizeof buffer);
    // An unfinished last line is not returned.
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<int> Background::WaitExit(int timeoutMs) {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  std::optional<int> code = WaitFor(pid_, Clock::now() + std::chrono::milliseconds(timeoutMs));
  if (code) {
    // Once reaped, the pid may belong to another process, so it is forgotten before Reset could
    // signal it.
    pid_ = -1;
  }
  return code;
}

int Background::Stop(int timeoutMs) {
  if (pid_ <= 0) {
    return -1;
  }
  ::kill(pid_, SIGTERM);
  // A program that SIGTERM itself ends gives -1 as well, since it did not exit normally.
  std::optional<int> code = WaitExit(timeoutMs);
  if (!code) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }
  return *code;
}

bool LoopbackPortListens(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool listens = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return listens;
}

std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry in PATH, as between the colons of "/bin::/usr/bin", means the current folder.
    std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

bool InPath(const std::string& program) { return !FindInPath(program).empty(); }

}  // namespace velmora::test
