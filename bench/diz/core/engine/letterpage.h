// What the Letter-page benchmarks share (the engines in process, and whole
// jobs through printfilter): the page, the dots a mode decides as read back
// from its stream, the plain textbook Floyd-Steinberg loop those dots are
// measured against, and the clocks of a page.
//
// The page is the synthetic one of the golden tests (cvntest/syntheticpage.h:
// text, ramps, patches, a gradient and a noisy photo area) at US Letter,
// 8.5 x 11 inches. The plain loop runs on one core over planes made from
// the same page and is timed per dot; times a mode's dots it is "the plain
// loop at its output". CPU time is the whole process's (every thread), so
// on one thread it is the page's cost on one core.
#pragma once

#include <cvntest/syntheticpage.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../../plainloop.h"
#include "prnstream.h"

namespace letterpage {

// Pixels of a Letter page at `dpi`.
inline uint32_t Width(uint32_t dpi) { return 85 * dpi / 10; }
inline uint32_t Height(uint32_t dpi) { return 11 * dpi; }

// The page at `dpi` (600, or 300 for drafts), RGB, rows top down; made once.
inline const std::vector<uint8_t>& Page(uint32_t dpi) {
  static std::map<uint32_t, std::vector<uint8_t>> pages;
  auto found = pages.find(dpi);
  if (found == pages.end()) found = pages.emplace(dpi, cvntest::SyntheticPage(Width(dpi), Height(dpi))).first;
  return found->second;
}

struct Clocks {
  double cpu = 0;   // seconds of CPU, every thread of the process
  double wall = 0;  // seconds
};

inline double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline Clocks Now() { return {Seconds(CLOCK_PROCESS_CPUTIME_ID), Seconds(CLOCK_MONOTONIC)}; }

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The dots a stream's pages decide: every plane row of its raster pages (a
// whole line counts all its planes), or, for swaths, the planes and the
// width and height in dots that its job information gives. 0 when the stream
// cannot be read.
inline uint64_t OutputDots(const std::string& stream) {
  prn::Document doc;
  std::string why;
  size_t where = 0;
  if (!prn::Decode(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), &doc, &why, &where)) return 0;
  uint64_t bits = 0;
  for (const prn::RasterPage& page : doc.rasterPages) {
    for (const auto& line : page.lines) bits += 8 * uint64_t{line.second.size()};
    for (const auto& plane : page.planes)
      for (const auto& row : plane.second) bits += 8 * uint64_t{row.second.size()};
  }
  if (bits) return bits;
  for (const prn::Command& c : doc.commands) {
    unsigned planes = 0, width = 0, height = 0;
    const size_t at = c.text.find("planes, ");
    if (c.text.rfind("job information", 0) != 0 || at == std::string::npos) continue;
    const size_t from = c.text.rfind(", ", at - 1);
    if (std::sscanf(c.text.c_str() + from + 2, "%u planes, %u x %u dots", &planes, &width, &height) == 3)
      bits += uint64_t{planes} * width * height;
  }
  return bits;
}

// Seconds per dot of the plain loop on one core (plainloop.h), over four planes of 1200-dpi rows made
// from lines spread over the whole page (plane p: 255 minus colour p % 3,
// black from the darkest), timed on this thread; the median of five runs.
inline double PlainSecondsPerDot() {
  static const double perDot = [] {
    constexpr uint32_t kRows = 48, kPlanes = 4;
    const uint32_t width = Width(600), wide = 2 * width;
    const std::vector<uint8_t>& page = Page(600);
    std::vector<uint8_t> planes(size_t{kRows} * kPlanes * wide);
    for (uint32_t r = 0; r < kRows; ++r) {
      const uint8_t* row = page.data() + size_t{Height(600) * r / kRows} * width * 3;
      for (uint32_t x = 0; x < wide; ++x) {
        const uint8_t* p = row + size_t{x / 2} * 3;
        const uint8_t ink[kPlanes] = {static_cast<uint8_t>(255 - p[0]), static_cast<uint8_t>(255 - p[1]),
                                      static_cast<uint8_t>(255 - p[2]),
                                      static_cast<uint8_t>(255 - std::max({p[0], p[1], p[2]}))};
        for (uint32_t k = 0; k < kPlanes; ++k) planes[(size_t{r} * kPlanes + k) * wide + x] = ink[k];
      }
    }
    std::vector<uint8_t> out((wide + 7) / 8);
    std::vector<std::vector<int>> cur(kPlanes, std::vector<int>(wide + 2)), next = cur;
    volatile uint8_t sink = 0;
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
      const double start = Seconds(CLOCK_THREAD_CPUTIME_ID);
      for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t k = 0; k < kPlanes; ++k) {
          const uint8_t* in = planes.data() + (size_t{r} * kPlanes + k) * wide;
          plainloop::Line(in, wide, cur[k].data(), next[k].data(), out.data());
          plainloop::NextLine(cur[k], next[k]);
          sink = static_cast<uint8_t>(sink + out[wide / 16]);
        }
      runs.push_back((Seconds(CLOCK_THREAD_CPUTIME_ID) - start) / (double(kRows) * kPlanes * wide));
    }
    return Median(runs);
  }();
  return perDot;
}

}  // namespace letterpage
