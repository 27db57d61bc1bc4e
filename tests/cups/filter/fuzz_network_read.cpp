// The network adapter's reads over arbitrary printer bytes: the tickle's
// answer, then reads of the sizes the input's first four bytes choose, with
// envelope headers anywhere among the data. The connection is real (a
// loopback listener of the fuzzer's own); what the printer sends comes from
// the rest of the input, in pieces of up to five bytes, through the socket
// wrapper. A read must never place more bytes than asked or count more
// than it placed.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cvntest/loopback.h"
#include "filter/networkioadapter.h"

namespace {

constexpr std::size_t kSizes = 4;
constexpr std::size_t kPiece = 5;
constexpr int kMaxReads = 256;

class FedSockets : public SocketWrapper {
 public:
  FedSockets(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  ssize_t Send(int, const void*, size_t size, int) override { return static_cast<ssize_t>(size); }
  // 0 once the input is used up: the printer closed the connection.
  ssize_t Recv(int, void* buffer, size_t size, int) override {
    const std::size_t n = std::min({size, mSize, kPiece});
    if (n) std::memcpy(buffer, mData, n);
    mData += n;
    mSize -= n;
    return static_cast<ssize_t>(n);
  }

 private:
  const std::uint8_t* mData;
  std::size_t mSize;
};

// Every wait finds the descriptor ready.
class ReadySelector : public SelectorWrapper {
 public:
  int Select(int, fd_set*, fd_set*, fd_set*, timeval*) override { return 1; }
};

int listener(std::uint16_t& port) {
  static std::uint16_t listenPort = 0;
  static const int fd = cvntest::listenLoopback("127.0.0.1", listenPort);
  port = listenPort;
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSizes) return 0;
  std::uint16_t port = 0;
  const int listen = listener(port);
  NetworkTiming timing;
  timing.tickleWaitMs = timing.pieceWaitMs = 0;
  NetworkIOAdapter adapter("127.0.0.1", 0, cvn::discovery::Settings(), timing,
                           new FedSockets(data + kSizes, size - kSizes), new ReadySelector);
  if (adapter.connectSocket("127.0.0.1", port) != 0) return 0;
  const int accepted = accept4(listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (adapter.tickle() == IO_TICKLED) {
    for (int i = 0; i < kMaxReads; ++i) {
      const unsigned want = data[i % kSizes] % 16 + 1;
      std::vector<unsigned char> buffer(want);  // exactly as large as asked
      unsigned count = 0;
      const int status = adapter.read(buffer.data(), want, count);
      if (count > want) std::abort();
      if (status != IO_READ_OK) break;
    }
  }
  adapter.close();
  if (accepted >= 0) ::close(accepted);
  return 0;
}
