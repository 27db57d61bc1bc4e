// Every image byte from a network scanner to the front end: the simulated
// scanner serves pages over loopback TCP, the backend reads them through
// sane_read in 32 KB reads (raw and Tambel pages), beside a plain recv loop
// of the same number of bytes in the same message sizes over a loopback
// connection of its own.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sane/sane.h>

#include "devcomm/hbn3.h"
#include "responder.h"
#include "scanlib/saneinterface.h"
#include "scanlib/scanlib.h"
#include "scannersim/script.h"
#include "scannersim/tcpsim.h"

namespace {

constexpr int kPages = 14;
constexpr int kRead = 32768;
constexpr int kBlock = 32768;  // the scanner's message payload

scannersim::ScannerSpec Spec(const std::string& page) {
  std::string script = "bus 001\ndevice 004 vid=0x1234 pid=0x0042\nscanner version=326 block=" +
                       std::to_string(kBlock) + "\nprops compression=2\nsource type=1 res=75x75x3,300x300x3\n";
  for (int i = 0; i < kPages; ++i) script += page + "\n";
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  scannersim::ParseScript(script, busses, error);
  return busses.at(0).devices.at(0).scanner;
}

// One simulated network scanner with its discovery answer, a private SANE
// configuration naming both, and an open handle with a square window of
// `mm` millimetres at 300 dpi (100 mm: 1181 x 1181 pixels).
struct Scene {
  Scene(const std::string& page, int compression, double mm)
      : scanner(Spec(page)),
        tcp(scanner),
        responder(discoveryresponder::serveOnLoopback(
            scannersim::DiscoveryAnswer("127.0.0.1", "0123456789AB", 0x1234, 0x42, "Sim Net"))) {
    // The simulator builds each page afresh; kept in the heap, its buffers
    // cost no new page faults per page, which would otherwise be measured.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    tcp.Start();
    char tmpl[] = "/tmp/bench_scannet.XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/model.cfg") << "[INTEGERS]\nCOMMANDVERSION=326\nCOLORDEPTH=3\nCOMPRESSION=" << compression
                                      << "\nCOMPRESSIONLEVEL=80\n[DOUBLES]\nTOPLEFTX=0\nTOPLEFTY=0\n"
                                         "BOTTOMRIGHTX=215.9\nBOTTOMRIGHTY=297.0\n";
    std::ofstream(dir + "/Varn09.conf") << "usb 0x1234 0x0042 " << dir << "/model.cfg Sim\n"
                                        << "BroadcastAddress=127.0.0.1\nBroadcastPort=" << responder->port()
                                        << "\nBindPort=0\nDiscoveryBudgetMs=1000\nDevicePort=" << tcp.Port()
                                        << "\nCorvaneUsbVendorId=0x1234\n";
    setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
    sane_ScanLib_init(nullptr, nullptr);
    const SANE_Status opened = sane_ScanLib_open("libnet/80C4A2E691D5", &handle);
    if (opened != SANE_STATUS_GOOD) {
      fprintf(stderr, "open: %d\n", static_cast<int>(opened));
      handle = nullptr;
    }
    SANE_Word dpi = 300, side = static_cast<SANE_Word>(mm * 65536);
    if (handle) {
      sane_ScanLib_control_option(handle, 2, SANE_ACTION_SET_VALUE, &dpi, nullptr);
      sane_ScanLib_control_option(handle, 9, SANE_ACTION_SET_VALUE, &side, nullptr);
      sane_ScanLib_control_option(handle, 10, SANE_ACTION_SET_VALUE, &side, nullptr);
    }
  }
  ~Scene() {
    if (handle) sane_ScanLib_close(handle);
    sane_ScanLib_exit();
    unlink((dir + "/model.cfg").c_str());
    unlink((dir + "/Varn09.conf").c_str());
    rmdir(dir.c_str());
  }
  // One page; the bytes delivered. Only the reads are timed: the start
  // (connection, tickle, lock, start, and the simulator building the page)
  // and the closing are not the image path.
  size_t page(benchmark::State& state) {
    if (!handle) return 0;
    state.PauseTiming();
    const SANE_Status started = sane_ScanLib_start(handle);
    state.ResumeTiming();
    if (started != SANE_STATUS_GOOD) {
      fprintf(stderr, "start: %d\n", started);
      return 0;
    }
    static std::vector<SANE_Byte> buf(kRead);
    size_t total = 0;
    SANE_Status st = SANE_STATUS_GOOD;
    while (st == SANE_STATUS_GOOD) {
      SANE_Int len = 0;
      st = sane_ScanLib_read(handle, buf.data(), kRead, &len);
      total += static_cast<size_t>(len);
    }
    state.PauseTiming();
    sane_ScanLib_cancel(handle);
    state.ResumeTiming();
    if (st != SANE_STATUS_EOF) fprintf(stderr, "read: %d\n", static_cast<int>(st));
    return total;
  }

  scannersim::SimScanner scanner;
  scannersim::SimTcp tcp;
  std::unique_ptr<discoveryresponder::Responder> responder;
  std::string dir;
  SANE_Handle handle = nullptr;
};

// state.range(0): the window's side in millimetres, range(1) the page's
// side in pixels at 300 dpi.
void PageThroughSaneRead(benchmark::State& state, const std::string& format, int compression) {
  const std::string side = std::to_string(state.range(1));
  Scene scene("page width=" + side + " height=" + side + " record=32000 " + format, compression,
              static_cast<double>(state.range(0)));
  size_t bytes = 0;
  int pages = 0;
  for (auto _ : state) {
    if (pages++ >= kPages) {
      state.SkipWithError("out of pages");
      break;
    }
    const size_t got = scene.page(state);
    if (got == 0) {
      state.SkipWithError("no page");
      break;
    }
    bytes += got;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Twice the side, four times the bytes: the time per byte stays the same.
void BM_SaneReadRaw(benchmark::State& state) { PageThroughSaneRead(state, "format=raw", 0); }
BENCHMARK(BM_SaneReadRaw)->Args({100, 1181})->Args({200, 2362})->Iterations(12)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SaneReadTambel(benchmark::State& state) { PageThroughSaneRead(state, "format=tambel quality=80", 1); }
BENCHMARK(BM_SaneReadTambel)->Args({100, 1181})->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes (one raw page in messages of kBlock payload bytes) through
// recv() in 32 KB pieces: what a front end could at best read.
void BM_PlainRecvLoop(benchmark::State& state) {
  const size_t pageBytes = 1181u * 1181u * 3u;
  const size_t messages = (pageBytes + kBlock - 1) / kBlock;
  const size_t total = pageBytes + messages * HBN3_HEADER_SIZE;
  const int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(lfd, 1);
  socklen_t len = sizeof a;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const int iterations = static_cast<int>(state.max_iterations);
  std::thread sender([lfd, iterations] {
    const int c = accept(lfd, nullptr, nullptr);
    std::vector<unsigned char> block(kBlock + HBN3_HEADER_SIZE, 0x5A);
    for (int i = 0; i < iterations; ++i) {
      for (size_t sent = 0; sent < total;) {
        const size_t n = std::min(block.size(), total - sent);
        if (send(c, block.data(), n, MSG_NOSIGNAL) <= 0) return close(c), void();
        sent += n;
      }
    }
    close(c);
  });
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  std::vector<unsigned char> buf(kRead);
  size_t bytes = 0;
  for (auto _ : state) {
    for (size_t got = 0; got < total;) {
      const ssize_t n = recv(fd, buf.data(), std::min<size_t>(kRead, total - got), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes += pageBytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  close(fd);
  sender.join();
  close(lfd);
}
BENCHMARK(BM_PlainRecvLoop)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
