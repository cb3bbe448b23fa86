// velmora-devicesim: a simulated Android device that a real adb server connects to over loopback.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Connection.h"
#include "Device.h"
#include "Options.h"
#include "Socket.h"

namespace velmora::devicesim {
namespace {

// Shared by the signal handler, the accept loop and the connections, which receive it by
// reference; once raised it is not lowered again.
std::atomic<bool> g_stop{false};
// Write end of the pipe that wakes the poll in Serve; -1 while there is none.
int g_wakeWrite = -1;

// Restricted to what a signal handler may do: an atomic store and write(). The byte in the pipe
// covers a signal that lands between the loop's check of g_stop and its poll.
void OnSignal(int) {
  g_stop.store(true);
  if (g_wakeWrite >= 0) {
    [[maybe_unused]] ssize_t written = ::write(g_wakeWrite, "x", 1);
  }
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // Writing to a connection the peer has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
}

// The adb server's smart-socket request: four hex digits of length, then the text. The server
// sends no reply to this one.
bool RegisterAsEmulator(std::uint16_t serverPort, std::uint16_t devicePort) {
  std::string error;
  UniqueFd server = ConnectLoopback(serverPort, error);
  if (!server.Valid()) {
    std::fprintf(stderr, "velmora-devicesim: cannot reach the adb server on port %u: %s\n", serverPort, error.c_str());
    return false;
  }
  std::string request = "host:emulator:" + std::to_string(devicePort);
  char length[5];
  // "host:emulator:5601" has 18 characters, so "0012" goes in front. The fifth byte of `length`
  // holds the terminating zero.
  std::snprintf(length, sizeof length, "%04x", static_cast<unsigned>(request.size()));
  // Stays false, so this write ends only when everything is sent or the socket fails.
  std::atomic<bool> never{false};
  return WriteAll(server.Get(), std::string(length) + request, never);
}

// The flag is shared with the thread because Worker objects move when the vector grows or is
// compacted.
struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// Joins only threads that have set `done` as their last step, so the accept loop is not held up by
// a live connection.
void ReapFinished(std::vector<Worker>& workers) {
  std::erase_if(workers, [](Worker& worker) {
    if (!worker.done->load()) {
      return false;
    }
    worker.thread.join();
    return true;
  });
}

int Serve(Options options) {
  if (!options.device.apkDir.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(options.device.apkDir, ignored);
    // The record names saved copies; absolute names stay valid for readers elsewhere.
    options.device.apkDir = std::filesystem::absolute(options.device.apkDir, ignored).string();
  }
  std::string error;
  UniqueFd listener;
  // A free port the kernel picks is never in the emulator range on Linux's defaults, but check.
  for (int attempt = 0; attempt < 10; ++attempt) {
    listener = ListenLoopback(options.port, error);
    // A port given by the user is taken as it is, even in the emulator range; only a port picked
    // by the kernel is tried again.
    if (!listener.Valid() || options.port != 0) {
      break;
    }
    std::uint16_t chosen = LocalPort(listener.Get());
    if (chosen < kEmulatorScanFirst || chosen > kEmulatorScanLast) {
      break;
    }
    // After ten unsuitable picks the listener is left invalid and `error` empty, which selects the
    // fallback text below.
    listener.Reset();
  }
  if (!listener.Valid()) {
    std::fprintf(stderr, "velmora-devicesim: cannot listen on 127.0.0.1:%u: %s\n", options.port,
                 error.empty() ? "no port outside 5555-5585" : error.c_str());
    return 1;
  }
  const std::uint16_t port = LocalPort(listener.Get());
  std::printf("port %u\n", port);
  // Into a pipe stdout is fully buffered, so without the flush a program waiting for the port
  // would not see it yet.
  std::fflush(stdout);

  int wake[2];
  // Non-blocking, so that a signal handler can never hang on a full pipe.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("velmora-devicesim: pipe");
    return 1;
  }
  UniqueFd wakeRead(wake[0]);
  UniqueFd wakeWrite(wake[1]);
  // Set before the handlers are installed, so that the first signal already finds the pipe.
  g_wakeWrite = wakeWrite.Get();
  InstallSignalHandlers();

  // Comes after listening has begun: if the server connects back at once, the connection waits in
  // the backlog until the loop accepts it.
  if (options.registerWithServer && !RegisterAsEmulator(*options.registerWithServer, port)) {
    return 1;
  }

  Device device(options.device);
  std::vector<Worker> workers;
  const auto deadline = options.exitAfterSeconds
                            ? std::chrono::steady_clock::now() + std::chrono::seconds(*options.exitAfterSeconds)
                            : std::chrono::steady_clock::time_point::max();
  while (!g_stop.load()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "velmora-devicesim: --exit-after-seconds %u reached\n", *options.exitAfterSeconds);
      break;
    }
    pollfd waiters[2] = {{listener.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
    // The 200 ms limit bounds how late the deadline is noticed. Finished workers are collected in
    // rounds that bring no new connection; a wake-up byte also lands here, and the loop condition
    // then ends the loop.
    if (::poll(waiters, 2, 200) <= 0 || !(waiters[0].revents & POLLIN)) {
      ReapFinished(workers);
      continue;
    }
    UniqueFd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) {
      continue;
    }
    int on = 1;
    ::setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // `device` and `options` are captured by reference, which holds because all workers are joined
    // before Serve returns. The lambda is mutable so that it can move its socket on.
    workers.push_back(Worker{std::thread([socket = std::move(client), &device, &options, done]() mutable {
                               Connection connection(std::move(socket), device, options.behaviour, g_stop,
                                                     options.verbose);
                               connection.Run();
                               done->store(true);
                             }),
                             done});
  }
  // Stop listening first: adb drops an emulator-style device as soon as its port closes.
  listener.Reset();
  // Needed when the deadline ended the loop: no signal has raised the flag then, and the joins
  // below would wait for connections still running.
  g_stop.store(true);
  for (Worker& worker : workers) {
    worker.thread.join();
  }
  // The handlers stay installed, so the descriptor has to be forgotten before wakeWrite goes out
  // of scope.
  g_wakeWrite = -1;
  return 0;
}

}  // namespace
}  // namespace velmora::devicesim

int main(int argc, char** argv) {
  using namespace velmora::devicesim;
  std::string error;
  // Exit status 2 means bad options, 1 a failed start, and 0 help or a normal end, by signal or by
  // deadline.
  std::optional<Options> options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "velmora-devicesim: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Serve(*options);
}
