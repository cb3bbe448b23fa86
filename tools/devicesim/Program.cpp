/*
 * Starts a child with its output on a pipe, gathers that output until the pipe ends or time runs
 * out, then reaps the child. The result tells the outcomes apart: `started` stays false if the
 * launch failed, and `finished` if the child was killed.
 */
#include "Program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>

#include "Socket.h"

extern char** environ;

namespace velmora::devicesim {

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  ProgramResult result;
  if (argv.empty()) {
    return result;
  }
  int ends[2];
  // Close-on-exec keeps both ends out of the child; the copy made by dup2 as descriptor 1 does not
  // inherit the flag.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return result;
  }
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the read below would never see the end of the output.
  writeEnd.Reset();
  if (spawned != 0) {
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[16384];
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd waiter{readEnd.Get(), POLLIN, 0};
    if (::poll(&waiter, 1, static_cast<int>(left.count())) <= 0) {
      // Time-outs and interrupted polls both return to the deadline check.
      continue;
    }
    ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  // Killing comes first, or waitpid would wait for the child's own end.
  if (timedOut) {
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.finished = !timedOut;
  // A child ended by a signal keeps exitCode at -1.
  if (!timedOut && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace velmora::devicesim
