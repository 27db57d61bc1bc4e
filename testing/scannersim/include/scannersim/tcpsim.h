// The TCP side of the simulated scanner: serves one SimScanner on a
// loopback port as a network scanner does. It answers the HBN3 tickle,
// hands the host's command records to the engine one by one (however TCP
// cut or joined them) and sends each transfer the engine queues as one HBN3
// message, whole, several to a segment, or byte by byte. Listens on
// 127.0.0.1 only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scannersim/scanner.h"

namespace scannersim {

enum class Delivery {
  Whole,       // one send per message
  Coalesced,   // every message ready at once goes out in one send
  ByteByByte,  // one send per byte
};

struct TcpSpec {
  Delivery delivery = Delivery::Whole;
  bool answerTickle = true;
  int paceMs = 0;  // pause before each message after the tickle answer
  // The header of message number forgeAt (counting from 0 after the tickle
  // answer) claims this payload length; 0 leaves every length true.
  std::uint32_t forgedLength = 0;
  int forgeAt = -1;
};

class SimTcp {
 public:
  SimTcp(SimScanner& scanner, TcpSpec spec = {});
  ~SimTcp();
  SimTcp(const SimTcp&) = delete;
  SimTcp& operator=(const SimTcp&) = delete;

  // Listens on 127.0.0.1 and `port` (0: a free one) and serves on a thread
  // of its own until destroyed. False when no port could be had.
  bool Start(std::uint16_t port = 0);
  std::uint16_t Port() const { return port_; }

  // Connections accepted, and those the host closed (or that ended).
  int Accepted() const { return accepted_.load(); }
  int Closed() const { return closed_.load(); }
  // Waits up to `ms` until `n` connections have been closed.
  bool WaitClosed(int n, int ms) const;
  // Tickles received (each connection's first 9 bytes).
  int Tickles() const { return tickles_.load(); }

 private:
  void Serve();
  void ServeConnection(int fd);
  bool SendMessage(int fd, const std::uint8_t* bytes, std::size_t size);

  SimScanner& scanner_;
  TcpSpec spec_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> closed_{0};
  std::atomic<int> tickles_{0};
  int sentMessages_ = 0;
  std::thread thread_;
};

// Bytes of the host's command at the front of `in`; 0 while it is
// incomplete; all of `in` when it is no command (the engine records the
// fault). Both TCP sides hand the engine one command at a time.
std::size_t CommandBytes(const std::vector<std::uint8_t>& in);

// The discovery responder's script (testing/discoveryresponder) of one
// network scanner answering from `ip` (127.x.x.x): MACUAA as sent (the
// backend lists the bit-reversed MAC), the ids as PRINTERVIDPID and the
// model as 1284STRID.
std::string DiscoveryAnswer(const std::string& ip, const std::string& macuaa, int vid, int pid,
                            const std::string& model);

}  // namespace scannersim
