// velmora_testchild MODE ARGS...: a tiny child program for the process runner's tests. All output
// goes through write(2), unbuffered, so what reaches the pipe and when is exactly as written here.
//
//   write N out|err|both    N bytes of 'a'..'z' repeated; "both": the first half on stdout, the rest on stderr
//   chunks HEX...           each argument's bytes in one write to stdout, 200 ms apart
//   after MS HEX            sleeps MS, then writes HEX's bytes to stdout
//   hold MS HEX...          each argument's bytes in one write to stdout, 200 ms apart, then
//                           sleeps MS with its output still open
//   exit N                  ends with exit status N, writing nothing
//   sleep MS [PIDFILE]      writes its pid to PIDFILE, then sleeps MS without writing
//   close-and-sleep MS [PIDFILE]  writes its pid to PIDFILE and "hello\n" to stdout, closes stdout
//                           and stderr, sleeps MS
//   grandchild-holds MS     writes "parent\n" and ends at once; a grandchild keeps the pipe, and
//                           after MS writes "grandchild\n" and ends
//   grandchild-detached MS  a grandchild with its streams on /dev/null sleeps MS; writes "parent\n"
//   list-fds                one line "fd N -> TARGET" for each open descriptor
//   echo-args               "argc N", then "arg HEX" for each argument after the first
//   slow N MS               "line I\n" N times, MS apart
//   touch PATH              creates PATH holding "started\n"
//   touch-after MS PATH     sleeps MS, then as touch
//   report PATH             writes to PATH its session, process group and open descriptors

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

void WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::_Exit(3);
    }
    done += static_cast<std::size_t>(n);
  }
}

void SleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long Number(const char* text) { return std::strtol(text, nullptr, 10); }

std::string Pattern(std::size_t from, std::size_t to) {
  std::string s;
  s.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

std::string FromHex(const char* hex) {
  std::string out;
  const std::size_t n = std::strlen(hex);
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    const char pair[3] = {hex[i], hex[i + 1], '\0'};
    out.push_back(static_cast<char>(std::strtol(pair, nullptr, 16)));
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string OpenDescriptors() {
  std::string out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "no /proc/self/fd\n";
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = static_cast<int>(Number(entry->d_name));
    if (fd == own) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    out += "fd " + std::to_string(fd) + " -> " + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?") + "\n";
  }
  ::closedir(dir);
  return out;
}

void WriteFile(const char* path, const std::string& content) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::_Exit(4);
  WriteAll(fd, content);
  ::close(fd);
}

void ToDevNull() {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) std::_Exit(5);
  for (int target = 0; target <= 2; ++target) ::dup2(null, target);
  if (null > 2) ::close(null);
}

int Usage() {
  WriteAll(2, "velmora_testchild: unknown mode or missing arguments\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  const std::vector<const char*> args(argv + 2, argv + argc);

  if (mode == "write" && args.size() == 2) {
    const auto n = static_cast<std::size_t>(Number(args[0]));
    const std::string where = args[1];
    if (where == "out") WriteAll(1, Pattern(0, n));
    else if (where == "err") WriteAll(2, Pattern(0, n));
    else if (where == "both") {
      WriteAll(1, Pattern(0, n / 2));
      WriteAll(2, Pattern(n / 2, n));
    } else {
      return Usage();
    }
    return 0;
  }
  if (mode == "chunks") {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) SleepMs(200);
      WriteAll(1, FromHex(args[i]));
    }
    return 0;
  }
  if (mode == "hold" && !args.empty()) {
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (i > 1) SleepMs(200);
      WriteAll(1, FromHex(args[i]));
    }
    SleepMs(Number(args[0]));
    return 0;
  }
  if (mode == "after" && args.size() == 2) {
    SleepMs(Number(args[0]));
    WriteAll(1, FromHex(args[1]));
    return 0;
  }
  if (mode == "exit" && args.size() == 1) return static_cast<int>(Number(args[0]));
  if (mode == "sleep" && !args.empty()) {
    if (args.size() > 1) WriteFile(args[1], std::to_string(::getpid()));
    SleepMs(Number(args[0]));
    return 0;
  }
  if (mode == "close-and-sleep" && !args.empty()) {
    if (args.size() > 1) WriteFile(args[1], std::to_string(::getpid()));
    WriteAll(1, "hello\n");
    ::close(1);
    ::close(2);
    SleepMs(Number(args[0]));
    return 0;
  }
  if (mode == "grandchild-holds" && args.size() == 1) {
    WriteAll(1, "parent\n");
    const pid_t pid = ::fork();
    if (pid < 0) return 6;
    if (pid == 0) {
      SleepMs(Number(args[0]));
      WriteAll(1, "grandchild\n");
      std::_Exit(0);
    }
    return 0;
  }
  if (mode == "grandchild-detached" && args.size() == 1) {
    const pid_t pid = ::fork();
    if (pid < 0) return 6;
    if (pid == 0) {
      ToDevNull();
      ::setsid();
      SleepMs(Number(args[0]));
      std::_Exit(0);
    }
    WriteAll(1, "parent\n");
    return 0;
  }
  if (mode == "list-fds") {
    WriteAll(1, OpenDescriptors());
    return 0;
  }
  if (mode == "echo-args") {
    std::string out = "argc " + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i) out += "arg " + ToHex(argv[i]) + "\n";
    WriteAll(1, out);
    return 0;
  }
  if (mode == "slow" && args.size() == 2) {
    const long count = Number(args[0]);
    for (long i = 0; i < count; ++i) {
      if (i > 0) SleepMs(Number(args[1]));
      WriteAll(1, "line " + std::to_string(i) + "\n");
    }
    return 0;
  }
  if (mode == "touch" && args.size() == 1) {
    WriteFile(args[0], "started\n");
    return 0;
  }
  if (mode == "touch-after" && args.size() == 2) {
    SleepMs(Number(args[0]));
    WriteFile(args[1], "started\n");
    return 0;
  }
  if (mode == "report" && args.size() == 1) {
    std::string out = "sid " + std::to_string(::getsid(0)) + "\npgid " + std::to_string(::getpgrp()) + "\n";
    out += OpenDescriptors();
    WriteFile(args[0], out);
    return 0;
  }
  return Usage();
}
