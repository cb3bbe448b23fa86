#pragma once
// The device end of one adb stream. The transport hands a service the bytes adb writes and gives
// it an output whose writes it sends under adb's flow control.

#include <memory>
#include <string_view>

namespace velmora::devicesim {

class Device;

class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  // Queues bytes for adb; they leave in WRTE messages, one unacknowledged at a time.
  virtual void Write(std::string_view bytes) = 0;
  // Ends the stream once everything queued has been acknowledged.
  virtual void Close() = 0;
};

class Service {
 public:
  virtual ~Service() = default;
  // Called once the stream is accepted.
  virtual void Start(StreamOutput&) {}
  virtual void OnData(std::string_view bytes, StreamOutput& output) = 0;
};

// The service for an OPEN's name (its final NUL removed), or null to refuse the stream.
std::unique_ptr<Service> OpenService(std::string_view name, Device& device);

}  // namespace velmora::devicesim
