// What the network transport tests share: a simulated scanner served over
// loopback TCP, a raw peer that sends scripted bytes, and the discovery
// settings that point every query at a loopback responder.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devcomm/hbn3.h"
#include "scannersim/script.h"
#include "scannersim/tcpsim.h"

// The engine of the first device of a scanner script ("scanner", "page",
// "reply" statements; no bus or device lines needed).
inline scannersim::ScannerSpec ScannerOf(const std::string& statements) {
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  const std::string script = "bus 001\ndevice 004 vid=0x1234 pid=0x0042\n" + statements;
  EXPECT_TRUE(scannersim::ParseScript(script, busses, error)) << error;
  if (busses.empty() || busses[0].devices.empty()) return {};
  return busses[0].devices[0].scanner;
}

// A simulated scanner on 127.0.0.1 and a free port.
struct TcpScanner {
  explicit TcpScanner(const std::string& statements, scannersim::TcpSpec spec = {})
      : scanner(ScannerOf(statements)), tcp(scanner, spec) {
    EXPECT_TRUE(tcp.Start());
  }
  scannersim::SimScanner scanner;
  scannersim::SimTcp tcp;
  int count(int id) const {
    int n = 0;
    for (const auto& c : scanner.Commands()) n += c.id == id;
    return n;
  }
};

// One HBN3 message of `payload`, or with a length field that lies.
inline std::vector<std::uint8_t> Message(const std::vector<std::uint8_t>& payload, long long length = -1) {
  std::vector<std::uint8_t> m(HBN3_HEADER_SIZE);
  hbn3WriteHeader(m.data(), length < 0 ? static_cast<std::uint32_t>(payload.size()) : static_cast<std::uint32_t>(length));
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

// A peer on 127.0.0.1 that takes one connection, reads the 9-byte tickle,
// sends `bytes` and then holds the connection until the host closes it.
class RawPeer {
 public:
  explicit RawPeer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawPeer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::uint16_t port() const { return port_; }
  bool hostClosed() const { return closed_.load(); }
  bool waitClosed(int ms) const {
    for (int i = 0; i < ms / 5 && !closed_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return closed_.load();
  }

 private:
  void serve() {
    const int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::uint8_t tickle[HBN3_HEADER_SIZE];
    if (recv(c, tickle, sizeof tickle, MSG_WAITALL) == static_cast<ssize_t>(sizeof tickle)) {
      if (!bytes_.empty()) (void)!send(c, bytes_.data(), bytes_.size(), MSG_NOSIGNAL);
      std::uint8_t sink[256];
      while (recv(c, sink, sizeof sink, 0) > 0) {
      }
    }
    closed_ = true;
    close(c);
  }

  std::vector<std::uint8_t> bytes_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

// "Key=Value" lines that keep discovery on loopback: the query goes to the
// responder's port, answers are collected for `budgetMs`, the scanner's
// data port is `devicePort`, and 0x1234 is the Corvane vendor id.
inline std::string NetLines(std::uint16_t responderPort, std::uint16_t devicePort, int budgetMs = 300) {
  return "BroadcastAddress=127.0.0.1\nBroadcastPort=" + std::to_string(responderPort) +
         "\nBindPort=0\nDiscoveryBudgetMs=" + std::to_string(budgetMs) + "\nDevicePort=" +
         std::to_string(devicePort) + "\nCorvaneUsbVendorId=0x1234\n";
}
