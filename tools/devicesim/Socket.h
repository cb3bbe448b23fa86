#pragma once
// Loopback sockets and the blocking reads and writes the device needs, each read giving up when
// the shared stop flag is raised so that a signal ends every connection promptly.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/UniqueFd.h"

namespace velmora::devicesim {

using base::UniqueFd;

// adb's default server port, and the ports its server takes for emulators when something listens
// there: a simulated device or a private server keeps out of them all.
constexpr unsigned kAdbDefaultPort = 5037;
constexpr unsigned kEmulatorScanFirst = 5555;
constexpr unsigned kEmulatorScanLast = 5585;

// A loopback port nothing uses now, for a listener that another program opens a little later.
// It lies outside the kernel's range for outgoing connections, so that no connection made
// meanwhile (by any program) can be given it, and outside adb's ports above; 0 if none was found.
std::uint16_t UnclaimedLoopbackPort();

// A listening socket on 127.0.0.1:port (0: any free port), or an invalid fd with `error` set.
UniqueFd ListenLoopback(std::uint16_t port, std::string& error);
std::uint16_t LocalPort(int fd);
// A socket connected to 127.0.0.1:port, or an invalid fd with `error` set.
UniqueFd ConnectLoopback(std::uint16_t port, std::string& error);

enum class ReadEnd { Done, Closed, Stopped };

// Reads exactly `size` bytes; Closed on end of stream or error, Stopped once `stop` is raised.
ReadEnd ReadExact(int fd, void* buffer, std::size_t size, const std::atomic<bool>& stop);

// Writes every byte (no SIGPIPE); false when the peer is gone or `stop` is raised meanwhile.
bool WriteAll(int fd, std::string_view bytes, const std::atomic<bool>& stop);

}  // namespace velmora::devicesim
