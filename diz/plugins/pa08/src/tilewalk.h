// The line walk of the Azurline kernels. Every decision belongs to cell
// k = r + R * c of the kernel's tile: r the line's row phase (line mod R), c
// its column phase. The cell's sub-level of the input level replaces the
// level, and the cell diffuses over its own row and running error, so each
// cell's positions form a sub-raster of their own: the running error goes
// to the cell's next decision, the below share to the same entry on the
// next line of the row phase, the behind share to the cell's previous entry.
// Lines of one row phase alternate in direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pa08/diffusion.h"
#include "pa08/halftone.h"
#include "pa08/sublevels.h"
#include "plainline.h"

namespace pa08ht {

// Where a decision's column phase comes from.
enum class ColumnPhase {
  kNone,          // one column phase: the cell is the row phase
  kInputPixel,    // the input pixel's index, one decision per input pixel
  kWithinPixel,   // the decision's index within its input pixel
  kOutputColumn,  // the absolute output column
};

template <unsigned RowPhases, unsigned ColumnPhases, ColumnPhase How>
struct Tile {
  static constexpr unsigned kR = RowPhases;
  static constexpr unsigned kC = ColumnPhases;
  static constexpr unsigned kCells = RowPhases * ColumnPhases;
  static constexpr ColumnPhase kHow = How;
};

struct TileLine {
  bool leftToRight;
  uint32_t rowPhase;
  uint32_t start, end;  // input pixels [start, end)
  uint32_t scale;       // row positions per input pixel (sizes the row entries)
  uint32_t perPixel;    // decisions per input pixel
  uint32_t noise;       // noise position of the line's first decision
  uint32_t noiseSkip;   // further noise positions passed after each pixel
  uint32_t firstColumn;  // output column of the line's first decision
  uint32_t columnStep;   // output columns from one decision to the next
  uint32_t entryLeft[4];   // starting entry of each column phase, left to right
  uint32_t entryRight[4];  // and right to left
};

// Direction and row phase from the line number: lines of one row phase
// alternate in direction.
template <class T>
TileLine MakeTileLine(const Halftone& k, unsigned line, unsigned start, unsigned end) {
  TileLine g{};
  g.leftToRight = (line / T::kR) % 2 == 0;
  g.rowPhase = line % T::kR;
  g.start = WithinWidth(k, start);
  g.end = WithinWidth(k, end);
  g.scale = k.m_b4Scale;
  g.perPixel = T::kHow == ColumnPhase::kWithinPixel || T::kHow == ColumnPhase::kOutputColumn ? g.scale : 1;
  g.noise = NoiseStart(line);
  g.firstColumn = g.leftToRight ? g.start * g.scale : g.end * g.scale - 1;
  g.columnStep = 1;
  return g;
}

// Places the line's decisions: `perPixel` decisions per input pixel,
// `columnStep` output columns apart, the first at column `first` * start
// (left to right) or `first` * end - 1.
inline void PlaceDecisions(TileLine& g, uint32_t perPixel, uint32_t columnStep, uint32_t first) {
  g.perPixel = perPixel;
  g.columnStep = columnStep;
  g.firstColumn = g.leftToRight ? g.start * first : g.end * first - 1;
}

// Every column phase starts at (start * scale) / d + 1, or (end * scale) / d
// right to left: d row positions share one row entry.
inline void SameEntries(TileLine& g, uint32_t d) {
  for (unsigned c = 0; c < 4; ++c) {
    g.entryLeft[c] = g.start * g.scale / d + 1;
    g.entryRight[c] = g.end * g.scale / d;
  }
}

// Output column x of phase c (x mod 4) always uses entry x / 4 + 1.
inline void EntriesByOutputColumn(TileLine& g) {
  const uint32_t s = g.start * g.scale, t = g.end * g.scale;
  for (unsigned c = 0; c < 4; ++c) {
    g.entryLeft[c] = s / 4 + 1 + (s % 4 > c ? 1 : 0);
    g.entryRight[c] = t / 4 + (t % 4 > c ? 1 : 0);
  }
}

// One plane of a tiled kernel on one line: its rows and running errors by
// cell, its contone and its output plane.
struct TiledPlane {
  const LevelRule* rules;
  const unsigned char* in;
  int16_t* const* rows;
  int16_t* running;
  uint32_t rowEntries;
  unsigned char* out;
  uint32_t outBytes;
};

// Plane `plane` of a kernel with plane rows; contone and output by caller.
template <class Rows>
TiledPlane TiledPlaneOf(Rows& k, unsigned plane, const LevelRule* rules, const unsigned char* in, unsigned char* out,
                        uint32_t outBytes) {
  return TiledPlane{rules,         in, &k.m_apsb2Rows[plane * Rows::kRowsPerPlane],
                    &k.m_asb2Running[plane * Rows::kRowsPerPlane], k.RowEntries(plane), out, outBytes};
}

// The cells of one plane on the line's row phase: one per column phase.
template <class T>
struct PlaneCells {
  int16_t* row[T::kC];
  unsigned cell[T::kC];
  uint32_t rowEntries;
};

// Before the left starting entry and after the right one, on every line.
template <class T>
void ClearMargins(const PlaneCells<T>& cells, const TileLine& g) {
  for (unsigned c = 0; c < T::kC; ++c) {
    int16_t* row = cells.row[c];
    const uint32_t left = g.entryLeft[c] < cells.rowEntries ? g.entryLeft[c] : cells.rowEntries;
    std::memset(row, 0, left * sizeof(int16_t));
    const uint32_t right = g.entryRight[c] + 1;
    if (right < cells.rowEntries) std::memset(row + right, 0, (cells.rowEntries - right) * sizeof(int16_t));
  }
}

// The share that fell behind a cell's first decision goes back into it.
template <class T>
void Fold(const PlaneCells<T>& cells, const TileLine& g) {
  for (unsigned c = 0; c < T::kC; ++c) {
    int16_t* row = cells.row[c];
    const uint32_t q = g.leftToRight ? g.entryLeft[c] : g.entryRight[c];
    const uint32_t outside = g.leftToRight ? q - 1 : q + 1;
    row[q] = static_cast<int16_t>(row[q] + row[outside]);
    row[outside] = 0;
  }
}

// One plane over one line, its dots staged a byte per column. Each
// decision takes its cell's sub-level, row entry and running error. The
// column phase of the line's n-th decision is (first + Dir * n) mod C for
// every tile, so the walk serves the phases in turn from C slots whose
// state stays in registers.
template <class T, int Dir>
void WalkCells(const LevelRule* rules, const uint8_t (*sub)[T::kCells], const PlaneCells<T>& cells,
               int16_t* running, const TileLine& g, const unsigned char* in, uint8_t* dots) {
  constexpr unsigned C = T::kC;
  if (g.end <= g.start || g.perPixel == 0) return;
  const uint32_t perPixel = g.perPixel;
  const uint64_t total = uint64_t{g.end - g.start} * perPixel;
  uint32_t i = Dir > 0 ? g.start : g.end - 1;
  const unsigned first = T::kHow == ColumnPhase::kWithinPixel ? (Dir > 0 ? 0 : C - 1)
                         : T::kHow == ColumnPhase::kOutputColumn ? g.firstColumn % C
                         : T::kHow == ColumnPhase::kInputPixel   ? i % C
                                                                 : 0;
  int run[C];
  unsigned cell[C];
  int16_t* row[C];
  uint32_t pos[C];
  for (unsigned s = 0; s < C; ++s) {
    const unsigned c = (first + C * C + static_cast<unsigned>(Dir * static_cast<int>(s))) % C;
    cell[s] = cells.cell[c];
    row[s] = cells.row[c];
    run[s] = running[cell[s]];
    pos[s] = Dir > 0 ? g.entryLeft[c] : g.entryRight[c];
  }
  const ptrdiff_t columnStep = Dir * static_cast<ptrdiff_t>(g.columnStep);
  const uint32_t skip = g.noiseSkip;
  ptrdiff_t x = g.firstColumn;
  uint32_t noise = g.noise, left = perPixel;
  unsigned level = in[i];
  for (uint64_t n = 0; n < total;) {
    for (unsigned s = 0; s < C && n < total; ++s, ++n) {
      const LevelRule& rule = rules[sub[level][cell[s]]];
      int16_t* at = row[s] + pos[s];
      dots[x] = static_cast<uint8_t>(Step(rule, run[s], at - Dir, at, noise));
      pos[s] += Dir;
      x += columnStep;
      noise = (noise + 1) & 1023;
      if (--left == 0 && n + 1 < total) {
        left = perPixel;
        i += Dir;
        level = in[i];
        noise = (noise + skip) & 1023;
      }
    }
  }
  for (unsigned s = 0; s < C; ++s) running[cell[s]] = static_cast<int16_t>(run[s]);
}

// One plane over one line, margins and fold included; answers the dots
// placed. The plane's cells on this line are those of the line's row phase.
// `sub`: the sub-level of each cell by level.
template <class T>
int DiffuseTiledPlane(const TiledPlane& p, const uint8_t (*sub)[T::kCells], const TileLine& g, DotStage& stage) {
  PlaneCells<T> cells;
  cells.rowEntries = p.rowEntries;
  for (unsigned c = 0; c < T::kC; ++c) {
    cells.cell[c] = g.rowPhase + T::kR * c;
    cells.row[c] = p.rows[cells.cell[c]];
  }
  ClearMargins(cells, g);
  uint8_t* dots = stage.Begin(p.outBytes);
  if (g.leftToRight)
    WalkCells<T, 1>(p.rules, sub, cells, p.running, g, p.in, dots);
  else
    WalkCells<T, -1>(p.rules, sub, cells, p.running, g, p.in, dots);
  const int placed = stage.Pack(p.out, p.outBytes);
  Fold(cells, g);
  return placed;
}

}  // namespace pa08ht
