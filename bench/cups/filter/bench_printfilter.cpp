// The filter's hot paths beside what they cost at least: every raster line
// through getLine beside cupsRasterReadPixels alone, the long-edge turn
// beside one plain read of the page, and the channel's write to /dev/null
// beside plain write().
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filter/cupsioadapter.h"
#include "filter/cupspagedata.h"

namespace {

// An A4 page at 600 dpi, RGB, in a temporary raster file.
struct A4Raster {
  // One line is 4960 * 3 = 14880 bytes, so the page holds 104,398,080 bytes of pixels.
  unsigned width = 4960, height = 7016;
  std::string path;
  A4Raster() {
    // mkstemp replaces the X's in place, so the name must be a writable array and is copied to
    // path only afterwards.
    char name[] = "/tmp/benchraster.XXXXXX";
    int fd = mkstemp(name);
    path = name;
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    cups_page_header2_t h = {};
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = width * 3;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    cupsRasterWriteHeader2(r, &h);
    std::vector<unsigned char> line(width * 3);
    for (unsigned y = 0; y < height; ++y) {
      // The cast keeps the low 8 bits, so the bytes count up and wrap at 256; adding y shifts the
      // pattern by one per line, which makes neighbouring lines differ.
      for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>(i + y);
      cupsRasterWritePixels(r, line.data(), static_cast<unsigned>(line.size()));
    }
    // cupsRasterClose leaves the descriptor open, hence the separate close.
    cupsRasterClose(r);
    close(fd);
  }
  ~A4Raster() { unlink(path.c_str()); }
};

// Written on first use and shared by the read benchmarks; the file is removed when the static is
// destroyed at exit. readPage calls this ahead of its timed loop, so writing the page is not
// measured.
A4Raster& page() {
  static A4Raster raster;
  return raster;
}

// Each iteration opens the file anew, because a raster stream is read once from front to back;
// opening it and reading the header are thus part of every figure. turn has an effect only
// together with throughPageData.
void readPage(benchmark::State& state, bool throughPageData, bool turn) {
  A4Raster& a4 = page();
  std::vector<unsigned char> line(a4.width * 3);
  for (auto _ : state) {
    int fd = open(a4.path.c_str(), O_RDONLY);
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t h;
    cupsRasterReadHeader2(r, &h);
    if (throughPageData) {
      CUPSPageData data(static_cast<int>(h.cupsBytesPerLine), static_cast<int>(h.cupsHeight), 1, 0);
      data.newPage(r, h);
      if (turn) data.flipVerticalPage();
      while (data.hasLine() && data.getLine(line.data()) > 0) {
      }
    } else {
      for (unsigned y = 0; y < h.cupsHeight; ++y) cupsRasterReadPixels(r, line.data(), h.cupsBytesPerLine);
    }
    benchmark::DoNotOptimize(line.data());
    cupsRasterClose(r);
    close(fd);
  }
  // Computed in 64 bits, as 42 iterations already exceed 2^32 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * a4.width * 3 * a4.height);
}

void BM_ReadPixelsAlone(benchmark::State& state) { readPage(state, false, false); }
void BM_GetLine(benchmark::State& state) { readPage(state, true, false); }
void BM_GetLineOfTurnedPage(benchmark::State& state) { readPage(state, true, true); }
BENCHMARK(BM_ReadPixelsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLineOfTurnedPage)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  std::vector<unsigned char> block(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(write(fd, block.data(), block.size()));
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Uses the same target, block size and fill as BM_PlainWrite, so the difference between the two
// figures is what the adapter adds per call.
void BM_AdapterWrite(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  CupsIOAdapter adapter(new CupsIOWrapper(fd), "usb://x/y");
  std::vector<unsigned char> block(static_cast<size_t>(state.range(0)), 0x5A);
  unsigned count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(adapter.write(block.data(), static_cast<unsigned>(block.size()), count));
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainWrite)->Arg(32708);
BENCHMARK(BM_AdapterWrite)->Arg(32708);

}  // namespace
