// The line walk of the plain kernels: one error row per plane, serpentine
// (odd lines left to right), scale output columns per input pixel. Output
// column x uses row entry x + 1; entries 0 and scale * width + 1 are margins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pa08/diffusion.h"
#include "pa08/halftone.h"
#include "pa08/thresholds.h"

namespace pa08ht {

struct PlainLine {
  bool leftToRight;
  uint32_t start, end;  // input pixels [start, end)
  uint32_t scale, width;
  uint32_t noise;       // noise position of the first column
};

// The noise sequence of a line depends on its line number alone.
inline uint32_t NoiseStart(unsigned line) { return static_cast<uint32_t>(rand_nos[line % 1024]) % 1024; }

// A span reaching past the width ends at it, so no row entry or output
// column beyond the width is ever touched.
inline uint32_t WithinWidth(const Halftone& k, unsigned column) { return column < k.m_b4Width ? column : k.m_b4Width; }

inline PlainLine MakePlainLine(const Halftone& k, unsigned line, unsigned start, unsigned end) {
  return PlainLine{(line & 1u) != 0, WithinWidth(k, start), WithinWidth(k, end), k.m_b4Scale, k.m_b4Width,
                   NoiseStart(line)};
}

// Starts a line of a plain kernel: false, touching nothing, while the
// kernel has no rows or dot stage; else clears the output and sets `g`.
template <class Rows>
bool BeginPlainLine(Rows& k, const DotStage& stage, unsigned char* out, unsigned line, unsigned start, unsigned end,
                    PlainLine& g) {
  if (!k.HasRows() || !stage.Ready()) return false;
  std::memset(out, 0, k.m_b4BytesPerRaster);
  g = MakePlainLine(k, line, start, end);
  k.m_b4NoiseIndex = g.noise;
  return true;
}

// Zeroes the row beside the range on the side the line starts from: the
// left margin and the columns left of it, or those right of it and the
// right margin.
inline void ClearPlainMargin(int16_t* row, const PlainLine& g) {
  if (g.leftToRight) {
    std::memset(row, 0, (static_cast<size_t>(g.start) * g.scale + 1) * sizeof(int16_t));
  } else {
    const size_t from = static_cast<size_t>(g.end) * g.scale + 1;
    const size_t count = static_cast<size_t>(g.width - g.end) * g.scale + 1;
    std::memset(row + from, 0, count * sizeof(int16_t));
  }
}

// The share that fell behind the first converted column goes back into it.
inline void FoldPlain(int16_t* row, const PlainLine& g) {
  const size_t first = g.leftToRight ? static_cast<size_t>(g.start) * g.scale : static_cast<size_t>(g.end) * g.scale;
  const size_t outside = g.leftToRight ? first : first + 1;
  const size_t inside = g.leftToRight ? first + 1 : first;
  row[inside] = static_cast<int16_t>(row[inside] + row[outside]);
  row[outside] = 0;
}

// One plane over one line, its dots staged a byte per column. The walk
// keeps its state in locals.
template <int Dir, bool Ahead>
void WalkPlainPlane(const LevelRule* rules, const unsigned char* in, int16_t* row, int16_t& running, uint8_t* dots,
                    const PlainLine& g) {
  if (g.end <= g.start) return;
  const ptrdiff_t count = g.end - g.start;
  const ptrdiff_t scale = g.scale;
  uint32_t p = g.noise;
  int run = running;
  // Signed 64-bit positions: the walk steps them by Dir without wrapping.
  ptrdiff_t i = Dir > 0 ? g.start : ptrdiff_t{g.end} - 1;
  ptrdiff_t x = Dir > 0 ? ptrdiff_t{g.start} * scale : ptrdiff_t{g.end} * scale - 1;
  if (scale == 1) {
#pragma GCC unroll 4
    for (ptrdiff_t n = 0; n < count; ++n, i += Dir, x += Dir, p = (p + 1) & 1023)
      dots[x] = static_cast<uint8_t>(Step<Ahead>(rules[in[i]], run, row + x + 1 - Dir, row + x + 1, p));
  } else {
    for (ptrdiff_t n = 0; n < count; ++n, i += Dir) {
      const LevelRule& r = rules[in[i]];
      for (ptrdiff_t j = 0; j < scale; ++j, x += Dir, p = (p + 1) & 1023)
        dots[x] = static_cast<uint8_t>(Step<Ahead>(r, run, row + x + 1 - Dir, row + x + 1, p));
    }
  }
  running = static_cast<int16_t>(run);
}

// One plane over one line, margins and fold included; answers the dots
// placed.
template <bool Ahead = false>
int DiffusePlainPlane(const LevelRule* rules, const unsigned char* in, int16_t* row, int16_t& running,
                      unsigned char* out, uint32_t planeBytes, DotStage& stage, const PlainLine& g) {
  ClearPlainMargin(row, g);
  uint8_t* dots = stage.Begin(planeBytes);
  if (g.leftToRight)
    WalkPlainPlane<1, Ahead>(rules, in, row, running, dots, g);
  else
    WalkPlainPlane<-1, Ahead>(rules, in, row, running, dots, g);
  const int placed = stage.Pack(out, planeBytes);
  FoldPlain(row, g);
  return placed;
}

// The dot stage for `columns` staged columns, or every column of an output
// plane if that is more (and `laneRowEntries` entries of lane rows of
// `laneRowLanes` lanes), once the rows exist.
template <class Kernel>
int AllocateStage(Kernel& k, int ready, uint64_t columns, uint64_t laneRowEntries = 0, unsigned laneRowLanes = 8) {
  if (ready != Halftone::kReady) return ready;
  for (uint32_t bytes : k.m_ab4PlaneBytes)
    if (uint64_t{bytes} * 8 > columns) columns = uint64_t{bytes} * 8;
  return k.m_DotStage.Allocate(columns, laneRowEntries, laneRowLanes) ? Halftone::kReady : Halftone::kNoMemory;
}

// The dot stage for every column the kernel may write, once its rows exist.
template <class Kernel>
int AllocateStage(Kernel& k, int ready) {
  return AllocateStage(k, ready, static_cast<uint64_t>(k.m_b4Scale) * k.m_b4Width);
}

// Rows for n output columns: kReady, kNoMemory, or kBadGeometry when n is 0
// or its rows would not fit 32-bit sizes.
template <class Rows>
int AllocateForColumns(Rows& k, uint64_t n) {
  if (n == 0 || n + 2 > UINT32_MAX) return Halftone::kBadGeometry;
  return k.AllocateErrorBuffers(static_cast<uint32_t>(n)) ? Halftone::kReady : Halftone::kNoMemory;
}

inline uint64_t OutputColumns(const Halftone& k) { return static_cast<uint64_t>(k.m_b4Scale) * k.m_b4Width; }

}  // namespace pa08ht
