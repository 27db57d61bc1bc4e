// A network printer that answers the tickle with an empty HBN3 message and
// then reads everything it is sent, optionally pausing after each read so
// the sender's socket fills up.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "cvntest/loopback.h"

class DrainingPrinter {
 public:
  explicit DrainingPrinter(unsigned pauseMicroseconds = 0) {
    mListen = cvntest::listenLoopback("127.0.0.1", mPort);
    mThread = std::thread([this, pauseMicroseconds] {
      const int c = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      unsigned char tickle[9];
      if (c < 0 || recv(c, tickle, 9, MSG_WAITALL) != 9) return;
      const unsigned char header[9] = {'H', 'B', 'N', '3', 0, 0, 0, 0, 0};
      send(c, header, sizeof(header), MSG_NOSIGNAL);
      std::vector<unsigned char> buf(1 << 20);
      ssize_t n;
      while ((n = recv(c, buf.data(), buf.size(), 0)) > 0) {
        mReceived += static_cast<std::size_t>(n);
        if (pauseMicroseconds) std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds));
      }
      close(c);
    });
  }
  // Waits until the sender has closed its connection.
  ~DrainingPrinter() {
    mThread.join();
    close(mListen);
  }
  std::uint16_t port() const { return mPort; }
  std::size_t received() const { return mReceived.load(); }

 private:
  int mListen = -1;
  std::uint16_t mPort = 0;
  std::thread mThread;
  std::atomic<std::size_t> mReceived{0};
};
