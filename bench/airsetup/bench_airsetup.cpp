// The transport against plain write and read on the same pty, 8 KB per
// call. A pump thread on the master side keeps the other end busy: it
// drains what the slave side writes, or feeds what it reads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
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
    stop();
    close(holder_);
    close(master_);
  }
  const std::string& path() const { return path_; }

  // Drains the master (feed = false) or fills it (feed = true).
  void pump(bool feed) {
    stop();
    stop_ = false;
    thread_ = std::thread([this, feed] {
      std::vector<char> buf(kBlock, 0x5A);
      while (!stop_) {
        struct pollfd p = {master_, static_cast<short>(feed ? POLLOUT : POLLIN), 0};
        if (poll(&p, 1, 10) <= 0) continue;
        if (feed)
          (void)!write(master_, buf.data(), buf.size());
        else
          (void)!read(master_, buf.data(), buf.size());
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  int master_ = -1;
  int holder_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{true};
};

void BM_TransportWrite(benchmark::State& state) {
  Pty pty;
  pty.pump(false);
  USBTransport* t = USBTransport::GetInstance();
  t->CT_Open(pty.path().c_str());
  std::vector<unsigned char> block(kBlock, 0x42);
  for (auto _ : state) {
    if (t->CT_Write(block.data(), kBlock, 0) != kBlock) state.SkipWithError("short write");
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
  USBTransport::DestroyInstance();
}

void BM_PlainWrite(benchmark::State& state) {
  Pty pty;
  pty.pump(false);
  int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::vector<unsigned char> block(kBlock, 0x42);
  for (auto _ : state) {
    for (int done = 0; done < kBlock;) {
      ssize_t n = write(fd, block.data() + done, kBlock - done);
      if (n <= 0) break;
      done += static_cast<int>(n);
    }
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
  close(fd);
}

void BM_TransportRead(benchmark::State& state) {
  Pty pty;
  pty.pump(true);
  USBTransport* t = USBTransport::GetInstance();
  t->CT_Open(pty.path().c_str());
  std::vector<unsigned char> block(kBlock);
  for (auto _ : state) {
    if (t->CT_Read(block.data(), kBlock) != kBlock) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
  USBTransport::DestroyInstance();
}

void BM_PlainRead(benchmark::State& state) {
  Pty pty;
  pty.pump(true);
  int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::vector<unsigned char> block(kBlock);
  for (auto _ : state) {
    for (int done = 0; done < kBlock;) {
      ssize_t n = read(fd, block.data() + done, kBlock - done);
      if (n <= 0) break;
      done += static_cast<int>(n);
    }
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
  close(fd);
}

BENCHMARK(BM_TransportWrite)->UseRealTime();
BENCHMARK(BM_PlainWrite)->UseRealTime();
BENCHMARK(BM_TransportRead)->UseRealTime();
BENCHMARK(BM_PlainRead)->UseRealTime();

}  // namespace
