#pragma once
// One adb transport over one accepted socket: the handshake, then the streams adb opens, each
// served by a Service under adb's flow control (one unacknowledged WRTE per stream each way).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Message.h"
#include "Service.h"
#include "Socket.h"

namespace velmora::devicesim {

class Device;

enum class Behaviour {
  Normal,
  Offline,       // reads everything, answers nothing: adb shows it offline
  Unauthorized,  // answers CNXN with AUTH and accepts no key: adb shows it unauthorized
};

class Connection {
 public:
  Connection(UniqueFd socket, Device& device, Behaviour behaviour, const std::atomic<bool>& stop, bool verbose);
  // Serves until adb leaves, the transport breaks, or the stop flag is raised.
  void Run();

 private:
  class Stream : public StreamOutput {
   public:
    Stream(Connection& connection, std::uint32_t localId, std::uint32_t remoteId)
        : connection_(connection), localId_(localId), remoteId_(remoteId) {}
    void Write(std::string_view bytes) override;
    void Close() override;

    Connection& connection_;
    const std::uint32_t localId_;
    const std::uint32_t remoteId_;
    std::unique_ptr<Service> service_;
    std::string pending_;
    std::size_t pendingOffset_ = 0;
    bool awaitingOkay_ = false;
    bool closing_ = false;
    bool closed_ = false;
  };

  bool Send(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, std::string_view payload = {});
  void Handle(const Header& header, const std::string& payload);
  void OnConnect(const Header& header, const std::string& payload);
  void OnOpen(const Header& header, const std::string& payload);
  void OnWrite(const Header& header, const std::string& payload);
  void OnOkay(const Header& header);
  void OnClose(const Header& header);
  void SendAuthToken();
  // Sends the stream's next piece if adb has acknowledged the last one, or its CLSE when done.
  void Pump(Stream& stream);
  Stream* Find(std::uint32_t localId);

  UniqueFd socket_;
  Device& device_;
  const Behaviour behaviour_;
  const std::atomic<bool>& stop_;
  const bool verbose_;
  bool broken_ = false;
  bool online_ = false;
  std::uint32_t maxPayload_ = kMaxPayload;
  std::uint32_t nextLocalId_ = 1;
  std::map<std::uint32_t, std::unique_ptr<Stream>> streams_;
};

}  // namespace velmora::devicesim
