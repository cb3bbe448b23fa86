/*
 * Plays the device's end of the adb protocol on one socket. Run reads a message at a time and
 * hands it to Handle, which answers according to the simulated behaviour and the command. An OPEN
 * pairs a Stream with a Service; what the service writes is queued on the stream, and Pump sends
 * it one WRTE at a time, each waiting for the host's OKAY. A failed send sets broken_, which
 * silences later sends and ends Run.
 */
#include "Connection.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include "Device.h"

namespace velmora::devicesim {

namespace {

constexpr std::uint32_t kAuthSignature = 2;
constexpr std::size_t kAuthTokenSize = 20;
// Below this a host could not even carry a service name; treat such a claim as the default.
constexpr std::uint32_t kSmallestPayload = 4096;

// Keeps a service name on one line and whole: a NUL would end the %s output early. "shell:a\nb"
// becomes "shell:a b".
std::string Printable(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\0', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

}  // namespace

// Bytes written after Close are dropped. Others are queued, and go out at once only if no earlier
// WRTE is still waiting for its OKAY.
void Connection::Stream::Write(std::string_view bytes) {
  if (closing_ || closed_) {
    return;
  }
  pending_.append(bytes);
  connection_.Pump(*this);
}

// Only marks the stream; Pump sends the CLSE once the queue is empty, so earlier writes still
// reach the host.
void Connection::Stream::Close() {
  closing_ = true;
  connection_.Pump(*this);
}

Connection::Connection(UniqueFd socket, Device& device, Behaviour behaviour, const std::atomic<bool>& stop,
                       bool verbose)
    : socket_(std::move(socket)), device_(device), behaviour_(behaviour), stop_(stop), verbose_(verbose) {}

void Connection::Run() {
  while (!broken_) {
    std::array<unsigned char, kHeaderSize> raw{};
    if (ReadExact(socket_.Get(), raw.data(), raw.size(), stop_) != ReadEnd::Done) {
      return;
    }
    Header header = DecodeHeader(raw);
    // The magic must be the command with every bit flipped. The length is checked before the
    // payload string is allocated, so a bad header cannot ask for a huge one.
    if (header.magic != (header.command ^ 0xFFFFFFFFu) || header.length > kMaxPayload) {
      std::fprintf(stderr, "velmora-devicesim: malformed message from adb; dropping the connection\n");
      return;
    }
    std::string payload(header.length, '\0');
    if (header.length > 0 && ReadExact(socket_.Get(), payload.data(), payload.size(), stop_) != ReadEnd::Done) {
      return;
    }
    // Payload checks are not verified: adb sends 0 there once both sides speak version 0x01000001.
    Handle(header, payload);
    // Closed streams are erased here and not where they close, because a service or Pump further
    // up the call stack may still hold a reference to the stream.
    std::erase_if(streams_, [](const auto& entry) { return entry.second->closed_; });
  }
}

void Connection::Handle(const Header& header, const std::string& payload) {
  // Messages are still read but get no answer, so the host's CNXN stays open.
  if (behaviour_ == Behaviour::Offline) {
    return;
  }
  if (behaviour_ == Behaviour::Unauthorized) {
    // Every CNXN and every signature gets a fresh token; a public key waits for a user who never
    // comes.
    if (header.command == kCnxn || (header.command == kAuth && header.arg0 == kAuthSignature)) {
      SendAuthToken();
    }
    return;
  }
  switch (header.command) {
    case kCnxn:
      // A booting device's adbd is not up yet: adb waits for the answer and lists it offline.
      if (!device_.WaitUntilOnline(stop_)) {
        // Ends Run after this message, without a CNXN answer.
        broken_ = true;
        return;
      }
      OnConnect(header, payload);
      return;
    case kOpen: OnOpen(header, payload); return;
    case kWrte: OnWrite(header, payload); return;
    case kOkay: OnOkay(header); return;
    case kClse: OnClose(header); return;
    default: return;
  }
}

bool Connection::Send(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, std::string_view payload) {
  if (broken_) {
    return false;
  }
  if (!WriteAll(socket_.Get(), EncodeMessage(command, arg0, arg1, payload), stop_)) {
    broken_ = true;
    return false;
  }
  return true;
}

// The token is not kept, since no signature is ever compared with it.
void Connection::SendAuthToken() {
  std::random_device random;
  std::string token;
  for (std::size_t i = 0; i < kAuthTokenSize; ++i) {
    token.push_back(static_cast<char>(random() & 0xFFu));
  }
  Send(kAuth, kAuthToken, 0, token);
  device_.Record("auth");
}

void Connection::OnConnect(const Header& header, const std::string& payload) {
  // A repeated CNXN means adb restarted the transport: its old streams are gone.
  streams_.clear();
  // A claim of 1024 becomes kMaxPayload; a claim of 4096 or more is used, capped at kMaxPayload.
  maxPayload_ = header.arg1 < kSmallestPayload ? kMaxPayload : std::min(header.arg1, kMaxPayload);
  // OnOpen ignores requests until this answer has been sent.
  online_ = Send(kCnxn, kProtocolVersion, kMaxPayload, device_.Banner());
  if (verbose_) {
    std::fprintf(stderr, "velmora-devicesim: handshake with %s\n", Printable(payload).c_str());
  }
  device_.Record("connect");
}

void Connection::OnOpen(const Header& header, const std::string& payload) {
  if (!online_) {
    return;
  }
  std::string_view name(payload);
  // adb ends the name with a NUL, which is not part of the service name.
  if (!name.empty() && name.back() == '\0') {
    name.remove_suffix(1);
  }
  if (verbose_) {
    std::fprintf(stderr, "velmora-devicesim: open %s\n", Printable(name).c_str());
  }
  device_.Record("open " + Printable(name));
  std::unique_ptr<Service> service = OpenService(name, device_);
  if (!service) {
    // A local id of 0 tells the host that the open was refused.
    Send(kClse, 0, header.arg0);
    return;
  }
  const std::uint32_t localId = nextLocalId_++;
  auto stream = std::make_unique<Stream>(*this, localId, header.arg0);
  stream->service_ = std::move(service);
  Stream& accepted = *stream;
  streams_[localId] = std::move(stream);
  // The OKAY must precede Start: a service may write at once, and the host learns localId from
  // this message.
  Send(kOkay, localId, header.arg0);
  accepted.service_->Start(accepted);
}

// A stream that is closed but not yet erased counts as missing.
Connection::Stream* Connection::Find(std::uint32_t localId) {
  auto found = streams_.find(localId);
  return found == streams_.end() || found->second->closed_ ? nullptr : found->second.get();
}

void Connection::OnWrite(const Header& header, const std::string& payload) {
  Stream* stream = Find(header.arg1);
  if (!stream) {
    return;
  }
  // Acknowledged before the service sees the data, so the OKAY precedes any reply.
  Send(kOkay, stream->localId_, stream->remoteId_);
  stream->service_->OnData(payload, *stream);
}

void Connection::OnOkay(const Header& header) {
  Stream* stream = Find(header.arg1);
  if (!stream) {
    return;
  }
  stream->awaitingOkay_ = false;
  Pump(*stream);
}

// Unsent bytes are dropped, as Pump does nothing on a closed stream.
void Connection::OnClose(const Header& header) {
  auto found = streams_.find(header.arg1);
  if (found != streams_.end()) {
    found->second->closed_ = true;
  }
}

// With maxPayload_ at 4096, 10000 queued bytes leave as 4096, 4096 and 1808, one for each OKAY.
void Connection::Pump(Stream& stream) {
  if (stream.awaitingOkay_ || stream.closed_) {
    return;
  }
  const std::size_t left = stream.pending_.size() - stream.pendingOffset_;
  if (left > 0) {
    const std::size_t size = std::min<std::size_t>(left, maxPayload_);
    Send(kWrte, stream.localId_, stream.remoteId_,
         std::string_view(stream.pending_).substr(stream.pendingOffset_, size));
    stream.pendingOffset_ += size;
    if (stream.pendingOffset_ == stream.pending_.size()) {
      stream.pending_.clear();
      stream.pendingOffset_ = 0;
    }
    stream.awaitingOkay_ = true;
    return;
  }
  // Reached only with an empty queue and no OKAY outstanding, so CLSE follows the last
  // acknowledged data.
  if (stream.closing_) {
    Send(kClse, stream.localId_, stream.remoteId_);
    stream.closed_ = true;
  }
}

}  // namespace velmora::devicesim
