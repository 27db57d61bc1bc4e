// What the halftoning benchmarks of every family share: a photo-like line,
// the counter of time per output pixel and plane, and the plain
// Floyd-Steinberg loop (plainloop.h) the kernels are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../plainloop.h"

namespace htbench {

constexpr uint32_t kColumns = 9600;

// A line of a photo: a ramp across with some texture, one ramp per plane.
inline std::vector<uint8_t> PhotoLine(uint32_t width, unsigned planes) {
  std::vector<uint8_t> line(static_cast<size_t>(width) * planes);
  uint32_t x = 12345;
  for (unsigned p = 0; p < planes; ++p)
    for (uint32_t i = 0; i < width; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const int v = static_cast<int>(i * 255 / width) + static_cast<int>(x % 17) - 8 + 20 * static_cast<int>(p);
      line[p * width + i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return line;
}

// "per_px_plane": time per output pixel and plane of `columns` columns.
inline void ReportPerPixel(benchmark::State& state, unsigned planes, uint32_t columns = kColumns) {
  state.counters["per_px_plane"] = benchmark::Counter(
      double(columns) * planes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plain loop over `lines` lines of `width` positions of one plane, each
// line the same contone; answers a byte of the output so nothing is
// optimised away.
inline uint8_t FloydSteinbergLines(const uint8_t* in, uint32_t width, uint64_t lines) {
  std::vector<uint8_t> out((width + 7) / 8);
  std::vector<int> cur(width + 2, 0), next(width + 2, 0);
  uint8_t seen = 0;
  for (uint64_t line = 0; line < lines; ++line) {
    plainloop::Line(in, width, cur.data(), next.data(), out.data());
    plainloop::NextLine(cur, next);
    benchmark::DoNotOptimize(out.data());
    seen = static_cast<uint8_t>(seen ^ out[line % out.size()]);
  }
  return seen;
}

inline void FloydSteinberg(benchmark::State& state, bool carried) {
  std::vector<uint8_t> in = PhotoLine(kColumns, 1), out((kColumns + 7) / 8);
  std::vector<int> cur(kColumns + 2, 0), next(kColumns + 2, 0);
  for (auto _ : state) {
    plainloop::Line(in.data(), kColumns, cur.data(), next.data(), out.data(), carried);
    plainloop::NextLine(cur, next);
    benchmark::DoNotOptimize(out.data());
  }
  ReportPerPixel(state, 1);
}

}  // namespace htbench
