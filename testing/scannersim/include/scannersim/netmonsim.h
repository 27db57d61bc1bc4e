// The network side of the scanner's panel, as the scan-button daemon's
// network monitor meets it: a UDP socket that takes the host's "Add Scan
// Host" registration and sends device requests (a simulated button press)
// and other datagrams to the registered host, and TCP listeners on four
// ports (port selectors 1, 2, 4 and 8). Of the connections a host makes to
// one port, the first is the command channel and the second the media
// channel; each answers its tickle (HBN3, four zero bytes, 0x02 or 0x04)
// with an empty HBN3 message. Commands on the command channel go to the
// protocol engine (SimScanner), whose answers come back as HBN3 messages;
// the user's pick after an application list goes out on the media channel.
//
// The same object is the scanner the backend scans from: as on a network
// scanner, the first port is also its data port, and a connection made
// there while no command channel is open is one (tickle, commands cut by
// their length fields, every answer and image transfer an HBN3 message),
// so the daemon's scan after a button press reaches the same engine.
//
// Everything listens on one loopback address; datagrams go only to the
// address the registration came from, which must be loopback too.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scannersim/scanner.h"

namespace scannersim {

enum : int { kNetMonPorts = 4 };

// A device request datagram (32 bytes): HBN3, port selector, channel 2,
// host 1, direction 0, type 5, data length 8, the 8 request bytes.
std::vector<uint8_t> DeviceRequestDatagram(const uint8_t request[8], int portSelector = 1);

class NetMonSim {
 public:
  explicit NetMonSim(ScannerSpec spec);
  ~NetMonSim();
  NetMonSim(const NetMonSim&) = delete;
  NetMonSim& operator=(const NetMonSim&) = delete;

  // Binds the UDP socket and the four listeners on `address` (loopback
  // only), each on a free port, and serves on a thread of its own.
  bool Start(const std::string& address, std::string& error);
  void Stop();

  uint16_t UdpPort() const { return udpPort_; }
  // The TCP ports of port selectors 1, 2, 4 and 8.
  const uint16_t* TcpPorts() const { return tcpPorts_; }
  SimScanner& Engine() { return engine_; }

  // The registrations received, in order (50 bytes each, as sent).
  std::vector<std::vector<uint8_t>> Registrations() const;
  bool WaitForRegistration(unsigned ms) const;
  // Answers each registration with an add/remove reply (default true).
  void SetAnswerRegistration(bool on) { answerRegistration_ = on; }
  // At most one of the engine's messages every `ms` (0: each as soon as it
  // is ready), so a host can be stopped mid-page.
  void SetPaceMs(int ms) { paceMs_ = ms; }

  // Sends a datagram to the registered host (from `from`, a loopback
  // address, when given: a foreign sender). False without a registration.
  bool SendToHost(const std::vector<uint8_t>& datagram, const std::string& from = "");
  // The other datagrams the host sent (replies to device requests).
  std::vector<std::vector<uint8_t>> HostDatagrams() const;
  bool WaitForHostDatagrams(std::size_t n, unsigned ms) const;

  // What happened on the TCP side, in order: "connect P command",
  // "connect P media", "tickle P 02", "tickle P 04", "close P command".
  std::vector<std::string> Events() const;
  bool WaitForEvent(const std::string& event, unsigned ms) const;

 private:
  struct Conn;
  void Serve();
  void Accept(int listener, int index);
  void ReadConn(Conn& conn);
  void PumpEngine();
  void Note(const std::string& event);
  void SendMessage(int fd, const uint8_t* bytes, std::size_t size);

  SimScanner engine_;
  std::string address_;
  int udp_ = -1;
  int listeners_[kNetMonPorts] = {-1, -1, -1, -1};
  uint16_t udpPort_ = 0;
  uint16_t tcpPorts_[kNetMonPorts] = {};
  std::vector<std::unique_ptr<Conn>> conns_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> answerRegistration_{true};
  std::atomic<int> paceMs_{0};
  std::chrono::steady_clock::time_point lastSent_{};
  std::thread thread_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool haveHost_ = false;
  sockaddr_in host_{};
  std::vector<std::vector<uint8_t>> registrations_;
  std::vector<std::vector<uint8_t>> hostDatagrams_;
  std::vector<std::string> events_;
};

}  // namespace scannersim
