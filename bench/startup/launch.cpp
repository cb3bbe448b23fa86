// Starts a probe program RUNS times and reports the median time from exec to its first painted
// window and its peak resident memory.
// Usage: startup_launch RUNS PROGRAM [ARGS...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_launch RUNS PROGRAM [ARGS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<double> paintMs;
  std::vector<double> peakMb;
  for (int i = 0; i < runs; ++i) {
    int out[2];
    if (pipe(out) != 0) return 1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string started = std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("VELMORA_EXEC_NS", started.c_str(), 1);
      execv(argv[2], argv + 2);
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (text.rfind("painted ", 0) != 0) {
      std::fprintf(stderr, "startup_launch: %s painted nothing (status %d)\n", argv[2], status);
      return 1;
    }
    paintMs.push_back(std::atof(text.c_str() + 8) / 1e6);
    peakMb.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  std::sort(paintMs.begin(), paintMs.end());
  std::sort(peakMb.begin(), peakMb.end());
  std::printf("%.1f %.1f\n", paintMs[paintMs.size() / 2], peakMb.back());
  return 0;
}
