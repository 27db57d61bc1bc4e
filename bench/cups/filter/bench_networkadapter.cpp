// Print data through the network adapter's write over loopback TCP, beside
// plain send() calls on the same socket (each waiting for room as needed),
// in blocks of 32692 bytes, the device library's largest print-data write.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "filter/networkioadapter.h"

namespace {

constexpr unsigned kBlock = 32692;

// A printer that answers the tickle and then reads as fast as it can.
class DrainingPrinter {
 public:
  DrainingPrinter() {
    mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(mListen, 1);
    getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    mThread = std::thread([this] {
      const int c = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      unsigned char tickle[9];
      if (c < 0 || recv(c, tickle, 9, MSG_WAITALL) != 9) return;
      const unsigned char header[9] = {'H', 'B', 'N', '3', 0, 0, 0, 0, 0};
      send(c, header, sizeof(header), MSG_NOSIGNAL);
      std::vector<unsigned char> buf(1 << 20);
      while (recv(c, buf.data(), buf.size(), 0) > 0) {
      }
      ::close(c);
    });
  }
  ~DrainingPrinter() {
    mThread.join();
    ::close(mListen);
  }
  std::uint16_t port() const { return mPort; }

 private:
  int mListen = -1;
  std::uint16_t mPort = 0;
  std::thread mThread;
};

cvn::discovery::Settings settings(std::uint16_t port) {
  cvn::discovery::Settings s;
  s.devicePort = port;
  return s;
}

void BM_AdapterWrite(benchmark::State& state) {
  DrainingPrinter printer;
  NetworkIOAdapter adapter("127.0.0.1", 0, settings(printer.port()));
  if (adapter.open() != IO_OPEN_LOCAL) return state.SkipWithError("no connection");
  std::vector<unsigned char> block(kBlock, 0x5A);
  unsigned count = 0;
  for (auto _ : state) {
    if (adapter.write(block.data(), kBlock, count) != IO_WRITE_OK) return state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_AdapterWrite)->UseRealTime();

void BM_PlainSend(benchmark::State& state) {
  DrainingPrinter printer;
  NetworkIOAdapter adapter("127.0.0.1", 0, settings(printer.port()));
  if (adapter.open() != IO_OPEN_LOCAL) return state.SkipWithError("no connection");
  const int fd = adapter.descriptor();
  std::vector<unsigned char> block(kBlock, 0x5A);
  for (auto _ : state) {
    std::size_t sent = 0;
    while (sent < kBlock) {
      const ssize_t n = send(fd, block.data() + sent, kBlock - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 1000);
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainSend)->UseRealTime();

}  // namespace
