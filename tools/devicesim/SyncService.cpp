/*
 * Turns a stream of arbitrarily cut pieces into whole sync requests and answers them from the
 * device's files. OnData appends to buffer_ and calls HandleOne until a request is incomplete or
 * the session has ended. HandleOne has two modes: after SEND it accepts only DATA and DONE,
 * otherwise it expects a new request. Once quit_ is set, by QUIT or Fail, later input is ignored.
 */
#include "SyncService.h"

#include <charconv>

#include "Device.h"
#include "Message.h"

namespace velmora::devicesim {

namespace {

constexpr std::uint32_t kMaxPathLength = 1024;
constexpr std::uint32_t kMaxDataLength = 64 * 1024;

std::string SyncPacket(std::string_view id, std::uint32_t value) {
  std::string packet(id);
  AppendLe32(packet, value);
  return packet;
}

}  // namespace

void SyncService::OnData(std::string_view bytes, StreamOutput& output) {
  if (quit_) {
    return;
  }
  buffer_.append(bytes);
  while (!quit_ && HandleOne(output)) {
  }
  // Handled bytes are dropped once per call rather than after each request, which is why HandleOne
  // works at the offset consumed_.
  buffer_.erase(0, consumed_);
  consumed_ = 0;
}

// Ends the session, not just the request: the stream is closed and quit_ stops the loop in OnData.
void SyncService::Fail(StreamOutput& output, std::string_view message) {
  std::string packet = SyncPacket("FAIL", static_cast<std::uint32_t>(message.size()));
  packet.append(message);
  output.Write(packet);
  output.Close();
  quit_ = true;
}

// Nothing is consumed until a request is complete, so a partial one is looked at afresh when more
// bytes arrive. False also comes back when the session ends.
bool SyncService::HandleOne(StreamOutput& output) {
  if (buffer_.size() - consumed_ < 8) {
    return false;
  }
  const auto* head = reinterpret_cast<const unsigned char*>(buffer_.data() + consumed_);
  const std::string id = buffer_.substr(consumed_, 4);
  const std::uint32_t length = ReadLe32(head + 4);

  if (receiving_) {
    // Tested before the length limit because DONE carries no payload; adb puts the modification
    // time in that field.
    if (id == "DONE") {
      consumed_ += 8;
      receiving_ = false;
      // Taken before the move below, which leaves sendBytes_ with unspecified content.
      const std::size_t size = sendBytes_.size();
      device_.StoreFile(sendPath_, sendMode_, std::move(sendBytes_));
      sendBytes_.clear();
      device_.Record("push " + sendPath_ + " " + std::to_string(size));
      output.Write(SyncPacket("OKAY", 0));
      return true;
    }
    if (id != "DATA" || length > kMaxDataLength) {
      Fail(output, "invalid data message");
      return false;
    }
    if (buffer_.size() - consumed_ < 8 + static_cast<std::size_t>(length)) {
      return false;
    }
    sendBytes_.append(buffer_, consumed_ + 8, length);
    consumed_ += 8 + length;
    return true;
  }

  if (id == "QUIT") {
    consumed_ += 8;
    quit_ = true;
    output.Close();
    return false;
  }
  if (length > kMaxPathLength) {
    Fail(output, "path too long");
    return false;
  }
  if (buffer_.size() - consumed_ < 8 + static_cast<std::size_t>(length)) {
    return false;
  }
  std::string argument = buffer_.substr(consumed_ + 8, length);
  consumed_ += 8 + length;

  if (id == "STAT") {
    Device::FileStat stat = device_.Stat(argument);
    std::string reply = SyncPacket("STAT", stat.mode);
    AppendLe32(reply, stat.size);
    AppendLe32(reply, stat.mtime);
    output.Write(reply);
  } else if (id == "SEND") {
    // "path,mode" with the mode in decimal.
    std::size_t comma = argument.rfind(',');
    // The last comma separates the mode, so a path may contain commas itself. Without a comma the
    // whole argument is the path.
    sendPath_ = argument.substr(0, comma);
    sendMode_ = 0100644;
    if (comma != std::string::npos) {
      // "33188" gives 0100644, a regular file with rw-r--r--. If no number can be parsed, the
      // default above stays.
      std::from_chars(argument.data() + comma + 1, argument.data() + argument.size(), sendMode_);
    }
    sendBytes_.clear();
    receiving_ = true;
  } else if (id == "RECV") {
    // SendFile may fail and set quit_; the true returned below is then harmless, as OnData checks
    // quit_ first.
    SendFile(argument, output);
  } else if (id == "LIST") {
    // Every directory is reported as empty: a closing DONE entry of 20 bytes, its four number
    // fields zero.
    std::string reply = SyncPacket("DONE", 0);
    reply.append(12, '\0');
    output.Write(reply);
  } else {
    Fail(output, "unknown sync request " + id);
    return false;
  }
  return true;
}

void SyncService::SendFile(const std::string& path, StreamOutput& output) {
  std::optional<std::string> bytes = device_.ReadFile(path);
  if (!bytes) {
    Fail(output, "remote object '" + path + "' does not exist");
    return;
  }
  std::string_view rest(*bytes);
  // An empty file skips the loop and is answered with DONE alone.
  while (!rest.empty()) {
    std::string_view piece = rest.substr(0, kMaxDataLength);
    rest.remove_prefix(piece.size());
    std::string packet = SyncPacket("DATA", static_cast<std::uint32_t>(piece.size()));
    packet.append(piece);
    output.Write(packet);
  }
  output.Write(SyncPacket("DONE", 0));
}

}  // namespace velmora::devicesim
