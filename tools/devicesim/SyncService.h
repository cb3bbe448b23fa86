#pragma once
// adb's file service (`sync:`): requests of a four-letter id and a little-endian length. The
// device answers STAT, takes files with SEND/DATA/DONE, gives them back with RECV, and ends on QUIT.

#include <cstdint>
#include <string>

#include "Service.h"

namespace velmora::devicesim {

class SyncService : public Service {
 public:
  explicit SyncService(Device& device) : device_(device) {}
  void OnData(std::string_view bytes, StreamOutput& output) override;

 private:
  // Handles one request at the front of the buffer; false when more bytes are needed.
  bool HandleOne(StreamOutput& output);
  void Fail(StreamOutput& output, std::string_view message);
  void SendFile(const std::string& path, StreamOutput& output);

  Device& device_;
  std::string buffer_;
  std::size_t consumed_ = 0;
  bool receiving_ = false;  // between SEND and DONE
  bool quit_ = false;
  std::string sendPath_;
  std::uint32_t sendMode_ = 0;
  std::string sendBytes_;
};

}  // namespace velmora::devicesim
