/*
 * Does the scripted child's system work on POSIX: raw descriptor output and input, deliberate
 * crashes, starting copies of itself, reports on its own process, and file access. main stores the
 * arguments in two globals before calling Main; CommandLine, ProgramName and StartSelf read them
 * later.
 */
#include "../Platform.h"

#include "../Spelling.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::testchild {

namespace {

std::string g_argv0;
std::vector<std::string> g_args;

// write may take fewer bytes than asked: if 4 of 10 go out, the next round sends the other 6. An
// interrupted call is retried; any other failure ends the process at once, without exit handlers.
void WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::_Exit(3);
    }
    done += static_cast<std::size_t>(n);
  }
}

void ToDevNull() {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) std::_Exit(5);
  for (int target = 0; target <= 2; ++target) ::dup2(null, target);
  // If a standard descriptor was closed, open may have returned 0, 1 or 2 itself; closing it would
  // undo the redirection.
  if (null > 2) ::close(null);
}

}  // namespace

void Write(Stream stream, std::string_view bytes) { WriteAll(stream == Stream::Out ? 1 : 2, bytes); }

void CloseOutput() {
  ::close(1);
  ::close(2);
}

std::string ReadInput(std::size_t limit) {
  std::string bytes;
  char buffer[512];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of input and a read error, such as a closed standard input, both end the loop and keep
    // what was read.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void Crash(const std::string& fault) {
  const rlimit noCore{0, 0};  // a crash on purpose leaves no core file behind
  ::setrlimit(RLIMIT_CORE, &noCore);
  const int signal = fault == "abort" ? SIGABRT : SIGSEGV;
  // The system's own end, even where a sanitizer would catch the signal and report instead.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(5);  // only if the signal was ignored
}

// The child is a fork without exec that runs Main on the script in its copy of this process. True
// tells only that the fork worked, not how the script fares.
bool StartSelf(const std::vector<std::string>& script, bool detached) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid > 0) return true;
  if (detached) {
    ToDevNull();
    ::setsid();
  }
  ::unsetenv("VELMORA_STANDIN_DIR");
  std::vector<std::string> args{g_argv0};
  args.insert(args.end(), script.begin(), script.end());
  // _Exit keeps the child from returning into the parent's remaining steps and from flushing stdio
  // buffers copied from it.
  std::_Exit(Main(args));
}

long ProcessId() { return static_cast<long>(::getpid()); }

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
std::string ProgramName() { return g_argv0.substr(g_argv0.find_last_of('/') + 1); }

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string CommandLine() {
  std::string line;
  for (const std::string& arg : g_args) line += (line.empty() ? "" : " ") + Bracketed(arg);
  return line;
}

std::string StartDetails() {
  return "sid " + std::to_string(::getsid(0)) + "\npgid " + std::to_string(::getpgrp()) + "\n" + OpenHandles();
}

std::string OpenHandles() {
  std::string out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "no /proc/self/fd\n";
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    // The descriptor opened for this listing is left out.
    if (fd == own) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no ending null, so the length comes from n; targets over 511 bytes are cut.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    out +=
        "fd " + std::to_string(fd) + " -> " + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?") + "\n";
  }
  ::closedir(dir);
  return out;
}

bool WatchExitCode(const std::string&) { return false; }

int Watcher(const std::string&, const std::string&, const std::string&) { return 2; }

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

// Readers see the old file or the whole new one, since rename swaps them in one step. A failed
// write ends the process with path untouched.
bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string part = path + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  WriteAll(fd, bytes);
  ::close(fd);
  return ::rename(part.c_str(), path.c_str()) == 0;
}

void AppendToFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A file that cannot be opened is skipped silently, but a failed write still ends the process.
  if (fd < 0) return;
  WriteAll(fd, bytes);
  ::close(fd);
}

}  // namespace velmora::testchild

int main(int argc, char** argv) {
  velmora::testchild::g_args.assign(argv, argv + argc);
  velmora::testchild::g_argv0 = argc > 0 ? argv[0] : "";
  return velmora::testchild::Main(velmora::testchild::g_args);
}
