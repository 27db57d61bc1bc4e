// QDSD kernels at 9,600 output columns against a plain Floyd-Steinberg loop
// on one 8-bit plane of the same width (plainloop.h), and one line
// through the halftone element with the allocations it makes. The counter
// "per_px_plane" is the time per output pixel and plane; two-pass kernels
// diffuse every pixel twice within that time.
#include <benchmark/benchmark.h>
#include <diz/qendpage.h>
#include <diz/qraster.h>
#include <diz/qstartpage.h>
#include <zyta/pad.h>

#include <algorithm>
#include <vector>

#include "dorminth/ehalftonemodule.h"
#include "dorminth/qdsd.h"
#include "dorminth/qdsdtables.h"
#include "countingnew.h"
#include "halftonebench.h"

namespace {

using htbench::kColumns;

// A member over its own buffers (a row for every slot), line after line,
// at its selection row's NumPix (600 dpi input) and shifts.
struct Shifts {
  uint16_t cmy, light, k;
};
void Member(benchmark::State& state, const qdsd::Member& member, uint32_t numPix, Shifts shifts, bool twoPass) {
  const uint32_t width = kColumns / numPix, B = (kColumns + 7) / 8;
  std::vector<std::vector<int16_t>> rows(qdsd::kSlots, std::vector<int16_t>(kColumns + 2, 0));
  std::vector<uint8_t> out(B * member.lines), in = htbench::PhotoLine(width, member.inputPlanes);
  qdsd::State s;
  s.numPix = numPix;
  s.width = width;
  s.shiftCMY = shifts.cmy;
  s.shiftcmy = shifts.light;
  s.shiftK = shifts.k;
  s.twoPass = twoPass;
  for (int slot = 0; slot < qdsd::kSlots; ++slot) s.rows[slot] = rows[slot].data();
  s.out = out.data();
  uint32_t line = 0;
  for (auto _ : state) {
    qdsd::Run(member, s, in.data(), line++, 0, width);
    benchmark::DoNotOptimize(out.data());
  }
  htbench::ReportPerPixel(state, member.planeCount);
}

void BM_CcMmYyKcm22QDSD_25_25_50(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_25_25_50, 2, {2, 2, 3}, false);
}
void BM_CcMmYyKcm22QDSD_50_50_100_1x2(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_50_50_100_1x2, 1, {3, 3, 4}, false);
}
void BM_CcMmYyKcm22QDSD_25_50_100_Coupled(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_25_50_100_Coupled, 2, {2, 3, 4}, false);
}
void BM_CcMmYyKcm22QDSD_6_25_12_5_25_Coupled(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, 4, {0, 1, 2}, true);
}

void BM_K2QDSD_100(benchmark::State& state) { Member(state, qdsd::kK2QDSD_100, 1, {0, 0, 4}, false); }
void BM_K2QDSD_25_TwoPass(benchmark::State& state) { Member(state, qdsd::kK2QDSD_25, 2, {0, 0, 2}, true); }
void BM_K2QDSD_50_Fast(benchmark::State& state) { Member(state, qdsd::kK2QDSD_50_Fast, 1, {0, 0, 3}, false); }

void BM_FloydSteinberg(benchmark::State& state) { htbench::FloydSteinberg(state, false); }
void BM_FloydSteinbergCarried(benchmark::State& state) { htbench::FloydSteinberg(state, true); }

// Letter pages of the print modes, a band of lines at a time, the planes
// decided side by side (lanes 1) or one by one (lanes 0, as before the lane
// walk), beside the plain loop over the same output dots. The band's lines
// take turns: text (level 0 with full-level strokes, black only), photo
// (textured ramps in every plane), a smooth gradient and pale tints, and
// paper white. "per_dot" is the time per output pixel and plane;
// "s_per_page" the time of a Letter page (8.5 x 11 inches at the mode's
// input resolution across and its rasters down) on one core.
struct Mode {
  const qdsd::Member* member;
  uint32_t numPix;
  Shifts shifts;
  bool twoPass;
  uint32_t inputDpi;
  uint32_t linesPerInch;  // rasters the element halftones per inch of paper
};

constexpr uint32_t kBandLines = 32;

// The band's levels, line after line, each line the member's input planes.
std::vector<uint8_t> PageBand(uint32_t width, unsigned planes) {
  std::vector<uint8_t> band(size_t{kBandLines} * width * planes, 0);
  const std::vector<uint8_t> photo = htbench::PhotoLine(width, planes);
  uint32_t x = 2463534242u;
  for (uint32_t line = 0; line < kBandLines; ++line) {
    uint8_t* l = band.data() + size_t{line} * width * planes;
    switch (line % 4) {
      case 0:  // text: black strokes on white
        for (uint32_t i = 0; i < width; ++i) {
          x ^= x << 13, x ^= x >> 17, x ^= x << 5;
          if ((i / 3 + line) % 7 < 2 && x % 3) l[size_t{planes - 1} * width + i] = 255;
        }
        break;
      case 1:  // photo
        std::copy(photo.begin(), photo.end(), l);
        break;
      case 2:  // gradient and pale tints
        for (unsigned p = 0; p < planes; ++p)
          for (uint32_t i = 0; i < width; ++i)
            l[size_t{p} * width + i] =
                static_cast<uint8_t>(p % 2 ? i * 64 / width : (i + 37 * p) * 255 / (width + 37 * p));
        break;
      default:  // paper white
        break;
    }
  }
  return band;
}

uint64_t DotsPerPage(const Mode& m) {
  return uint64_t{85} * m.inputDpi / 10 * m.numPix * (uint64_t{11} * m.linesPerInch) * m.member->planeCount;
}

void ReportPage(benchmark::State& state, const Mode& m, uint64_t dotsPerBand) {
  state.counters["per_dot"] = benchmark::Counter(double(dotsPerBand),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.counters["s_per_page"] = benchmark::Counter(double(dotsPerBand) / double(DotsPerPage(m)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void Page(benchmark::State& state, Mode m, bool lanes) {
  const uint32_t width = 85 * m.inputDpi / 10, W = width * m.numPix, B = ((W - 1) >> 3) + 1;
  std::vector<std::vector<int16_t>> rows(qdsd::kSlots, std::vector<int16_t>(W + 2, 0));
  std::vector<uint8_t> out(size_t{B} * m.member->lines);
  const std::vector<uint8_t> band = PageBand(width, m.member->inputPlanes);
  qdsd::State s;
  s.numPix = m.numPix;
  s.width = width;
  s.shiftCMY = m.shifts.cmy;
  s.shiftcmy = m.shifts.light;
  s.shiftK = m.shifts.k;
  s.twoPass = m.twoPass;
  for (int slot = 0; slot < qdsd::kSlots; ++slot) s.rows[slot] = rows[slot].data();
  s.out = out.data();
  qdsd::SetPlaneWalk(lanes ? qdsd::PlaneWalk::kLanes : qdsd::PlaneWalk::kOneByOne);
  uint32_t line = 0;
  for (auto _ : state) {
    for (uint32_t l = 0; l < kBandLines; ++l, ++line) {
      s.noise = static_cast<uint32_t>(rand_nos[line % 1024]) % 1024;
      qdsd::Run(*m.member, s, band.data() + size_t{l} * width * m.member->inputPlanes, line, 0, width);
      benchmark::DoNotOptimize(out.data());
    }
  }
  qdsd::SetPlaneWalk(qdsd::PlaneWalk::kLanes);
  ReportPage(state, m, uint64_t{kBandLines} * W * m.member->planeCount);
}

// One plane of one line of the plain loop (plainloop.h); a function of its
// own so that an instruction count can tell it apart.
__attribute__((noinline)) void PlainLine(const uint8_t* in, uint32_t W, std::vector<int>& cur, std::vector<int>& next,
                                         std::vector<uint8_t>& out) {
  plainloop::Line(in, W, cur.data(), next.data(), out.data());
  plainloop::NextLine(cur, next);
}

// The plain loop over the same output dots: every plane of every line at
// the output resolution (each input pixel repeated NumPix times
// beforehand).
void PlainPage(benchmark::State& state, Mode m) {
  const uint32_t width = 85 * m.inputDpi / 10, W = width * m.numPix;
  const unsigned planes = m.member->planeCount, inputs = m.member->inputPlanes;
  const std::vector<uint8_t> band = PageBand(width, inputs);
  std::vector<uint8_t> wide(size_t{kBandLines} * planes * W);
  for (uint32_t l = 0; l < kBandLines; ++l)
    for (unsigned p = 0; p < planes; ++p)
      for (uint32_t x = 0; x < W; ++x)
        wide[(size_t{l} * planes + p) * W + x] = band[(size_t{l} * inputs + p % inputs) * width + x / m.numPix];
  std::vector<uint8_t> out((W + 7) / 8);
  std::vector<std::vector<int>> cur(planes, std::vector<int>(W + 2, 0)), next(planes, std::vector<int>(W + 2, 0));
  for (auto _ : state) {
    for (uint32_t l = 0; l < kBandLines; ++l)
      for (unsigned p = 0; p < planes; ++p) {
        PlainLine(wide.data() + (size_t{l} * planes + p) * W, W, cur[p], next[p], out);
        benchmark::DoNotOptimize(out.data());
      }
  }
  ReportPage(state, m, uint64_t{kBandLines} * W * planes);
}

// The modes of printer 310 and of the photo cartridge (319, 184), as the
// selection rows give them.
const Mode kNormal{&qdsd::kCcMmYyK22QDSD_50_50_100, 1, {3, 3, 4}, false, 600, 600};
const Mode kBest{&qdsd::kCcMmYyK22QDSD_25_25_50, 2, {2, 2, 3}, false, 600, 1200};
const Mode kNormalColour{&qdsd::kCcMmYy22QDSD_100_50, 1, {4, 3, 4}, false, 600, 600};
const Mode kBestColour{&qdsd::kCcMmYy22QDSD_25_25, 2, {2, 2, 3}, false, 600, 1200};
const Mode kDraft{&qdsd::kCMYK22QDSD_100_100, 1, {4, 4, 4}, false, 300, 300};
const Mode kBestGlossy{&qdsd::kCcMmYy22QDSD_25_50_Coupled, 2, {2, 3, 2}, false, 600, 1200};
const Mode kNormalBlack{&qdsd::kK2QDSD_100, 1, {0, 0, 4}, false, 600, 600};
const Mode kBestBlack{&qdsd::kK2QDSD_25, 2, {0, 0, 2}, true, 600, 600};
const Mode kPhotoNormal{&qdsd::kCcMmYyKKccmm23QDSD_50_50_200, 1, {3, 3, 5}, false, 600, 600};
const Mode kPhotoBest{&qdsd::kCcMmYyKcm22QDSD_25_25_50, 2, {2, 2, 3}, false, 600, 1200};
const Mode kPhotoBestGlossy{&qdsd::kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, 4, {0, 1, 2}, true, 600, 1200};

#define QDSD_PAGE(name, mode)                                   \
  BENCHMARK_CAPTURE(PlainPage, name, mode)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(Page, name##_planes, mode, false)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(Page, name##_lanes, mode, true)->Unit(benchmark::kMillisecond)

QDSD_PAGE(Normal, kNormal);
QDSD_PAGE(Best, kBest);
QDSD_PAGE(NormalColour, kNormalColour);
QDSD_PAGE(BestColour, kBestColour);
QDSD_PAGE(Draft, kDraft);
QDSD_PAGE(BestGlossy, kBestGlossy);
QDSD_PAGE(NormalBlack, kNormalBlack);
QDSD_PAGE(BestBlack, kBestBlack);
QDSD_PAGE(PhotoNormal, kPhotoNormal);
QDSD_PAGE(PhotoBest, kPhotoBest);
QDSD_PAGE(PhotoBestGlossy, kPhotoBestGlossy);

class Drain : public ZYTA::EObject {
 public:
  Drain() { AddSinkPad(new ZYTA::SINKPAD(this, 0)); }
  int DataArrived(ZYTA::QObject*, unsigned short) override { return 1; }
};

// A page of descriptor 8 at 600 dpi (K2QDSD_100) through the element: the
// contone raster in, the binary raster handed on. "allocs_per_line" counts
// what the element allocates per line.
void BM_ElementLine(benchmark::State& state) {
  EHalftoneModule element;
  Drain drain;
  element.Initialize();
  element.GetSourcePad(0)->SetPeer(drain.GetSinkPad(0));
  QStartPage page;
  page.m_Properties.SetProperty("PrintableWidth", kColumns);
  page.m_Properties.SetProperty("HorizontalInputResolution", 600u);
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", 8);
  if (!element.DataArrived(&page, 0)) {
    state.SkipWithError("page refused");
    return;
  }
  std::vector<uint8_t> in = htbench::PhotoLine(kColumns, 1);
  QCMYKContoneRaster raster;
  raster.m_pbRasterData = in.data();
  raster.m_b4BytesPerRaster = kColumns;
  raster.m_b4PixelsPerRaster = kColumns;
  raster.m_b4XEndOffsetPixel = kColumns;
  const uint64_t before = benchalloc::count.load();
  uint64_t lines = 0;
  for (auto _ : state) {
    raster.m_b4YStart = static_cast<uint32_t>(lines++);
    benchmark::DoNotOptimize(element.DataArrived(&raster, 0));
  }
  state.counters["allocs_per_line"] = double(benchalloc::count.load() - before) / double(lines ? lines : 1);
  raster.m_pbRasterData = nullptr;
  QEndPage end;
  element.DataArrived(&end, 0);
  htbench::ReportPerPixel(state, 1);
}

}  // namespace

BENCHMARK(BM_FloydSteinberg);
BENCHMARK(BM_FloydSteinbergCarried);
BENCHMARK(BM_K2QDSD_100);
BENCHMARK(BM_K2QDSD_25_TwoPass);
BENCHMARK(BM_K2QDSD_50_Fast);
BENCHMARK(BM_ElementLine);
BENCHMARK(BM_CcMmYyKcm22QDSD_25_25_50);
BENCHMARK(BM_CcMmYyKcm22QDSD_50_50_100_1x2);
BENCHMARK(BM_CcMmYyKcm22QDSD_25_50_100_Coupled);
BENCHMARK(BM_CcMmYyKcm22QDSD_6_25_12_5_25_Coupled);
// The colour members: the three-level planes, the coupled pair, seven
// planes, merges; then the other sub-pixel and nine-plane members.
BENCHMARK_CAPTURE(Member, CCccMMmmYYyyKKccmm33QDSD_100_100_200, qdsd::kCCccMMmmYYyyKKccmm33QDSD_100_100_200, 1,
                  Shifts{4, 4, 5}, false);
BENCHMARK_CAPTURE(Member, CcMmYy22QDSD_25_50_Coupled, qdsd::kCcMmYy22QDSD_25_50_Coupled, 2, Shifts{2, 3, 2}, false);
BENCHMARK_CAPTURE(Member, CcMmYyK22QDSD_25_25_50, qdsd::kCcMmYyK22QDSD_25_25_50, 2, Shifts{2, 2, 3}, false);
BENCHMARK_CAPTURE(Member, CMYK22QDSD_100_100, qdsd::kCMYK22QDSD_100_100, 1, Shifts{4, 4, 4}, false);
BENCHMARK_CAPTURE(Member, CcMmYyKKccmm23QDSD_50_50_200, qdsd::kCcMmYyKKccmm23QDSD_50_50_200, 1, Shifts{3, 3, 5},
                  false);
BENCHMARK_CAPTURE(Member, CcMmYyKKccmm23QDSD_25_25_50_Fast, qdsd::kCcMmYyKKccmm23QDSD_25_25_50_Fast, 1,
                  Shifts{2, 2, 3}, false);
BENCHMARK_CAPTURE(Member, CMYKcm22QDSD_100_100, qdsd::kCMYKcm22QDSD_100_100, 1, Shifts{4, 4, 4}, false);
BENCHMARK_CAPTURE(Member, CcMmYyK22QDSD_50_50_50_1x2, qdsd::kCcMmYyK22QDSD_50_50_50_1x2, 1, Shifts{3, 3, 3}, false);
BENCHMARK_CAPTURE(Member, CcMmYyK22QDSD_50_50_50_2x1, qdsd::kCcMmYyK22QDSD_50_50_50_2x1, 1, Shifts{3, 3, 3}, false);
