#include "Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace velmora::devicesim {

namespace {

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Has to run straight after the failing call, before another call can change errno.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

UniqueFd ListenLoopback(std::uint16_t port, std::string& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    error = ErrnoText("socket");
    return {};
  }
  // Lets the port be bound again while old connections on it linger in TIME_WAIT.
  int on = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = LoopbackAddress(port);
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = ErrnoText("bind");
    return {};
  }
  if (::listen(fd.Get(), 16) != 0) {
    error = ErrnoText("listen");
    return {};
  }
  return fd;
}

// Tells which port the kernel chose after a bind to port 0; a result of 0 means failure.
std::uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

std::uint16_t UnclaimedLoopbackPort() {
  // Linux's default range when the running kernel's cannot be read.
  unsigned outgoingFirst = 32768;
  unsigned outgoingLast = 60999;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned first = 0;
  unsigned last = 0;
  if (range >> first >> last && first <= last) {
    outgoingFirst = first;
    outgoingLast = last;
  }
  // Ports below 10000 are where other services listen by convention; pick among the rest at
  // random, so that tests choosing at the same moment rarely meet.
  constexpr unsigned kLowest = 10000;
  constexpr unsigned kHighest = 65535;
  // Counts the candidates on either side of the outgoing range. With 32768 to 60999 there are
  // 22768 below (10000 to 32767) and 4536 above (61000 to 65535).
  const unsigned below = outgoingFirst > kLowest ? outgoingFirst - kLowest : 0;
  const unsigned above = outgoingLast < kHighest ? kHighest - std::max(outgoingLast, kLowest - 1) : 0;
  if (below + above == 0) {
    return 0;
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<unsigned> pick(0, below + above - 1);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const unsigned index = pick(random);
    // Maps one index onto both stretches: with those numbers 0 gives 10000, 22767 gives 32767 and
    // 22768 jumps to 61000.
    const unsigned port = index < below ? kLowest + index : std::max(outgoingLast, kLowest - 1) + 1 + (index - below);
    std::string ignored;
    // The probing listener is a temporary that is gone once the condition is evaluated, so the
    // port is found free but not reserved.
    if (ListenLoopback(static_cast<std::uint16_t>(port), ignored).Valid()) {
      return static_cast<std::uint16_t>(port);
    }
  }
  return 0;
}

UniqueFd ConnectLoopback(std::uint16_t port, std::string& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    error = ErrnoText("socket");
    return {};
  }
  sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = ErrnoText("connect");
    return {};
  }
  return fd;
}

ReadEnd ReadExact(int fd, void* buffer, std::size_t size, const std::atomic<bool>& stop) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (stop.load()) {
      return ReadEnd::Stopped;
    }
    pollfd waiter{fd, POLLIN, 0};
    // A short poll so that a raised stop flag is noticed without a wake-up channel per socket.
    int ready = ::poll(&waiter, 1, 200);
    if (ready < 0 && errno != EINTR) {
      return ReadEnd::Closed;
    }
    // A timeout or an interrupted poll leads back to the stop check.
    if (ready <= 0) {
      continue;
    }
    ssize_t got = ::recv(fd, out + done, size - done, 0);
    // The peer ended its stream. Bytes that arrived before are in `buffer`, but the caller does
    // not learn how many.
    if (got == 0) {
      return ReadEnd::Closed;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      return ReadEnd::Closed;
    }
    done += static_cast<std::size_t>(got);
  }
  return ReadEnd::Done;
}

bool WriteAll(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
  while (!bytes.empty()) {
    if (stop.load()) {
      return false;
    }
    // MSG_DONTWAIT keeps a full send buffer from holding the thread past a raised stop flag; the
    // poll below waits for room instead.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd waiter{fd, POLLOUT, 0};
        ::poll(&waiter, 1, 200);
        continue;
      }
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace velmora::devicesim
