// The transport against plain write and read on the same pty, 8 KB per
// call. Each iteration also moves the block through the master side on the
// same thread, outside the timing, so no second thread's scheduling enters
// the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "airsetup/usbtransport.h"

namespace {

const int kBlock = 8192;

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) || unlockpt(master_) || ptsname_r(master_, name, sizeof(name))) return;
    path_ = name;
    holder_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios t;
    tcgetattr(holder_, &t);
    cfmakeraw(&t);
    tcsetattr(holder_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    close(holder_);
    close(master_);
  }
  const std::string& path() const { return path_; }

  // The other side of one block: takes it from the master (after a write
  // to the node) or gives it to the master (before a read from the node).
  void counterpart(bool nodeWrites, std::vector<unsigned char>& block) {
    for (size_t done = 0; done < block.size();) {
      struct pollfd p = {master_, static_cast<short>(nodeWrites ? POLLIN : POLLOUT), 0};
      if (poll(&p, 1, 1000) <= 0) return;
      ssize_t n = nodeWrites ? read(master_, block.data() + done, block.size() - done)
                             : write(master_, block.data() + done, block.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
    }
  }

 private:
  int master_ = -1;
  int holder_ = -1;
  std::string path_;
};

// One block per iteration through `node` (true when the whole block
// moved), with the master's side of it untimed.
template <typename NodeBlock>
void blocks(benchmark::State& state, Pty& pty, bool writing, NodeBlock node) {
  std::vector<unsigned char> other(kBlock, 0x5A);
  for (auto _ : state) {
    if (!writing) {
      state.PauseTiming();
      pty.counterpart(false, other);
      state.ResumeTiming();
    }
    if (!node()) state.SkipWithError("short block");
    if (writing) {
      state.PauseTiming();
      pty.counterpart(true, other);
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_Transport(benchmark::State& state, bool writing) {
  Pty pty;
  USBTransport* t = USBTransport::GetInstance();
  t->CT_Open(pty.path().c_str());
  std::vector<unsigned char> block(kBlock, 0x42);
  blocks(state, pty, writing, [&] {
    return (writing ? t->CT_Write(block.data(), kBlock, 0) : t->CT_Read(block.data(), kBlock)) == kBlock;
  });
  USBTransport::DestroyInstance();
}

// Plain calls on a blocking descriptor of the same node.
void BM_Plain(benchmark::State& state, bool writing) {
  Pty pty;
  int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::vector<unsigned char> block(kBlock, 0x42);
  blocks(state, pty, writing, [&] {
    int done = 0;
    while (done < kBlock) {
      ssize_t n = writing ? write(fd, block.data() + done, kBlock - done) : read(fd, block.data() + done, kBlock - done);
      if (n <= 0) break;
      done += static_cast<int>(n);
    }
    return done == kBlock;
  });
  close(fd);
}

BENCHMARK_CAPTURE(BM_Transport, write, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_Plain, write, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_Transport, read, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Plain, read, false)->UseRealTime();

}  // namespace
