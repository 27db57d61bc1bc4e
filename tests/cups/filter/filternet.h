// Loopback peers for the network adapter tests: the simulated printer on a
// TCP port of a 127.0.0.x address, and discovery settings that keep every
// datagram on loopback with short waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "cvntest/loopback.h"
#include "devcomm/discoverysettings.h"
#include "filter/networkioadapter.h"
#include "printersim.h"
#include "responder.h"

namespace filternet {

// The simulated printer serving one connection on `address`.
class Printer {
 public:
  Printer(const std::string& scenario, const std::string& address = "127.0.0.1") {
    std::string error;
    printersim::Scenario sc;
    if (!printersim::parseScenario(scenario, sc, error)) throw std::runtime_error(error);
    mSim.reset(new printersim::PrinterSim(sc));
    mListen = cvntest::listenLoopback(address, mPort);
    mThread = std::thread([this] {
      const int conn = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) return;
      mSim->serve(conn);
      ::close(conn);
    });
  }
  ~Printer() {
    mSim->stop();
    shutdown(mListen, SHUT_RDWR);  // ends an accept that never came
    mThread.join();
    ::close(mListen);
  }
  std::uint16_t port() const { return mPort; }
  printersim::PrinterSim& sim() { return *mSim; }

 private:
  std::unique_ptr<printersim::PrinterSim> mSim;
  int mListen = -1;
  std::uint16_t mPort = 0;
  std::thread mThread;
};

inline cvn::discovery::Settings settings(std::uint16_t devicePort, std::uint16_t broadcastPort = 9) {
  cvn::discovery::Settings s(300);
  inet_pton(AF_INET, "127.0.0.1", &s.broadcastAddress);
  s.broadcastPort = broadcastPort;
  s.bindPort = 0;
  s.devicePort = devicePort;
  s.vendors.corvane = 0x2A5C;
  return s;
}

inline NetworkTiming timing() {
  NetworkTiming t;
  t.connect.waitMs = 50;
  t.tickleWaitMs = 50;
  t.pieceWaitMs = 200;
  t.writeStallMs = 2000;
  return t;
}

}  // namespace filternet
