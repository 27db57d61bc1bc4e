// Print data through the network adapter's write over loopback TCP, beside
// plain send() calls on the same socket (each waiting for room as needed),
// in blocks of 32692 bytes, the device library's largest print-data write.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>

#include <vector>

#include "drainingprinter.h"
#include "filter/networkioadapter.h"

namespace {

constexpr unsigned kBlock = 32692;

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
