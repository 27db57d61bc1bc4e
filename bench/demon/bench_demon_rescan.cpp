// One USB rescan of the daemon's discovery over 16 hiddev nodes (files in a
// scratch directory answering the information request from their contents)
// and 8 simulated USB scanners, beside a plain listing of the same entries:
// the node directory read and the bus list walked. The rescan benchmark
// also reports the heap in use after its runs (mallinfo2), which must not
// grow with the number of rescans.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <cvntest/tempdir.h>

#include "demon/discovery.h"
#include "scannersim/script.h"
#include "scannersim/usbsim.h"

namespace {

// Real files opened and read: "BUS DEV" in each stands for the kernel's
// answer to the information request.
class FileNodes : public demon::PosixHidDev {
 public:
  FileNodes() : PosixHidDev(O_RDONLY) {}
  int devinfo(int fd, demon::HidDevInfo& info) override {
    char text[32] = {};
    if (::pread(fd, text, sizeof text - 1, 0) <= 0) return -1;
    return std::sscanf(text, "%u %u", &info.busNum, &info.devNum) == 2 ? 0 : -1;
  }
};

std::string Bus() {
  std::string script = "bus 001\n";
  for (int i = 0; i < 8; ++i) {
    script += "device " + std::to_string(100 + i) + " class=0 vid=0x1234 pid=0x42 vendor=\"Corvane Inc\"\n";
    script += "interface class=0xff endpoints=0x81,0x02\n";
  }
  return script;
}

struct Rig {
  Rig() : usb(Busses()) {
    for (int i = 0; i < 16; ++i) {
      FILE* f = std::fopen(dir.File("hiddev" + std::to_string(i)).c_str(), "w");
      std::fprintf(f, "1 %d\n", 100 + i);
      std::fclose(f);
    }
    options.hidDirs = {dir.File("")};
    if (!options.hidDirs[0].empty() && options.hidDirs[0].back() == '/') options.hidDirs[0].pop_back();
  }
  static std::vector<scannersim::BusSpec> Busses() {
    std::vector<scannersim::BusSpec> busses;
    std::string error;
    scannersim::ParseScript(Bus(), busses, error);
    return busses;
  }
  cvntest::TempDir dir{"cvnbench"};
  FileNodes nodes;
  scannersim::SimUsb usb;
  demon::DiscoveryOptions options;
};

void BM_Rescan(benchmark::State& state) {
  Rig rig;
  demon::Discovery discovery(rig.usb, rig.nodes, rig.options);
  std::vector<demon::ScannerVO> found;
  discovery.getScanners(found, demon::SCANNER_USB, "Corvane");
  const std::size_t before = mallinfo2().uordblks;
  for (auto _ : state) {
    discovery.getScanners(found, demon::SCANNER_USB, "Corvane");
    benchmark::DoNotOptimize(found.data());
  }
  if (found.size() != 8) state.SkipWithError("not every scanner found");
  state.counters["heap_growth_bytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
}
BENCHMARK(BM_Rescan)->Iterations(1000);
BENCHMARK(BM_Rescan);

void BM_PlainListing(benchmark::State& state) {
  Rig rig;
  const std::string dir = rig.options.hidDirs[0];
  for (auto _ : state) {
    int entries = 0;
    DIR* d = ::opendir(dir.c_str());
    while (struct dirent* e = ::readdir(d)) entries += e->d_name[0] == 'h';
    ::closedir(d);
    for (struct usb_bus* bus = rig.usb.scanBusses(); bus; bus = bus->next) {
      for (struct usb_device* dev = bus->devices; dev; dev = dev->next) ++entries;
    }
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_PlainListing);

}  // namespace
