// The Azurline K and CMY kernels. Every decision belongs to cell
// k = r + R * c of the kernel's tile: r the line's row phase (line mod R), c
// its column phase. The cell's sub-level of the input level replaces the
// level, and the cell diffuses over its own row and running error, so each
// cell's positions form a sub-raster of their own: the running error goes
// to the cell's next decision, the below share to the same entry on the
// next line of the row phase, the behind share to the cell's previous entry.
#include <cstring>

#include "pa08/halftonekernels.h"
#include "pa08/sublevels.h"
#include "plainline.h"

namespace {

using namespace pa08ht;

// Where a decision's column phase comes from.
enum class ColumnPhase {
  kNone,          // one column phase: the cell is the row phase
  kInputPixel,    // the input pixel's index, one decision per input pixel
  kWithinPixel,   // the output column's index within its input pixel
  kOutputColumn,  // the absolute output column
};

template <unsigned RowPhases, unsigned ColumnPhases, ColumnPhase How>
struct Tile {
  static constexpr unsigned kR = RowPhases;
  static constexpr unsigned kC = ColumnPhases;
  static constexpr unsigned kCells = RowPhases * ColumnPhases;
  static constexpr ColumnPhase kHow = How;
};

struct AzurlineLine {
  bool leftToRight;
  uint32_t rowPhase;
  uint32_t start, end, scale;
  uint32_t noise;
  uint32_t firstColumn;  // output column of the line's first decision
  uint32_t columnStep;   // output columns per decision (one-per-pixel tiles)
  uint32_t entryLeft[4];   // starting entry of each column phase, left to right
  uint32_t entryRight[4];  // and right to left
};

// Direction and row phase from the line number: lines of one row phase
// alternate in direction.
template <class T>
AzurlineLine MakeLine(const Halftone& k, unsigned line, unsigned start, unsigned end) {
  AzurlineLine g{};
  g.leftToRight = (line / T::kR) % 2 == 0;
  g.rowPhase = line % T::kR;
  g.start = start;
  g.end = end;
  g.scale = k.m_b4Scale;
  g.noise = NoiseStart(line);
  g.firstColumn = g.leftToRight ? start * g.scale : end * g.scale - 1;
  g.columnStep = 1;
  return g;
}

// Every column phase starts at (start * scale) / d + 1, or (end * scale) / d
// right to left: d output columns share one row entry.
void SameEntries(AzurlineLine& g, uint32_t d) {
  for (unsigned c = 0; c < 4; ++c) {
    g.entryLeft[c] = g.start * g.scale / d + 1;
    g.entryRight[c] = g.end * g.scale / d;
  }
}

// Output column x of phase c (x mod 4) always uses entry x / 4 + 1.
void EntriesByOutputColumn(AzurlineLine& g) {
  const uint32_t s = g.start * g.scale, t = g.end * g.scale;
  for (unsigned c = 0; c < 4; ++c) {
    g.entryLeft[c] = s / 4 + 1 + (s % 4 > c ? 1 : 0);
    g.entryRight[c] = t / 4 + (t % 4 > c ? 1 : 0);
  }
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
void ClearMargins(const PlaneCells<T>& cells, const AzurlineLine& g) {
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
void Fold(const PlaneCells<T>& cells, const AzurlineLine& g) {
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
               int16_t* running, const AzurlineLine& g, const unsigned char* in, uint8_t* dots) {
  constexpr unsigned C = T::kC;
  constexpr bool kOnePerPixel = T::kHow == ColumnPhase::kNone || T::kHow == ColumnPhase::kInputPixel;
  if (g.end <= g.start) return;
  const uint32_t perPixel = kOnePerPixel ? 1 : g.scale;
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
  const ptrdiff_t columnStep = Dir * static_cast<ptrdiff_t>(kOnePerPixel ? g.columnStep : 1);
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
      }
    }
  }
  for (unsigned s = 0; s < C; ++s) running[cell[s]] = static_cast<int16_t>(run[s]);
}

// Clears the output and walks every plane; the planes share only the noise
// sequence, which restarts for each from the line's start.
template <class T, class Rows>
int ConvertTiled(Rows& k, DotStage& stage, HalftoneRules set, const SubLevelTable<T::kCells>& table,
                 unsigned firstCounter, const AzurlineLine& g, unsigned char* in, unsigned char* out) {
  static_assert(Rows::kRowsPerPlane == T::kCells, "one row per cell");
  const uint32_t bytes = k.m_ab4PlaneBytes[0];
  std::memset(out, 0, k.m_b4BytesPerRaster);
  k.m_b4NoiseIndex = g.noise;
  const LevelRule* rules = LevelRules(set);
  for (unsigned plane = 0; plane < Rows::kPlanes; ++plane) {
    PlaneCells<T> cells;
    cells.rowEntries = k.RowEntries(plane);
    for (unsigned c = 0; c < T::kC; ++c) {
      cells.cell[c] = g.rowPhase + T::kR * c;
      cells.row[c] = k.Row(plane, cells.cell[c]);
    }
    int16_t* running = &k.m_asb2Running[plane * T::kCells];
    const unsigned char* planeIn = in + static_cast<size_t>(plane) * k.m_b4Width;
    unsigned char* planeOut = out + static_cast<size_t>(plane) * k.m_ab4PlaneBytes[0];
    ClearMargins(cells, g);
    uint8_t* dots = stage.Begin(bytes);
    if (g.leftToRight)
      WalkCells<T, 1>(rules, table.level, cells, running, g, planeIn, dots);
    else
      WalkCells<T, -1>(rules, table.level, cells, running, g, planeIn, dots);
    k.m_ab4DotCount[firstCounter + plane] += stage.Pack(planeOut, bytes);
    Fold(cells, g);
  }
  return 1;
}

using TileK2x2 = Tile<2, 2, ColumnPhase::kInputPixel>;     // K2_100_Azurline_2
using TileK2x4 = Tile<2, 4, ColumnPhase::kOutputColumn>;   // K2_050_Azurline_4
using TileRows2 = Tile<2, 1, ColumnPhase::kNone>;          // CMY ..._Azurline_2
using Tile2x2 = Tile<2, 2, ColumnPhase::kWithinPixel>;     // CMY ..._Azurline_4
using Tile2x4 = Tile<2, 4, ColumnPhase::kWithinPixel>;     // CMY2_50_Azurline_8
using Tile4x4 = Tile<4, 4, ColumnPhase::kWithinPixel>;     // CMY2_25_Azurline_16

// Rows of n entries (plus margins) when the scale is a multiple of `unit`;
// the cells then move one entry per decision of their column phase.
template <class Kernel>
int AllocateForScale(Kernel& k, uint32_t unit, uint32_t divisor) {
  if (k.m_b4Scale == 0 || k.m_b4Scale % unit != 0) return Halftone::kBadGeometry;
  return AllocateStage(k, AllocateForColumns(k, OutputColumns(k) / divisor));
}

template <class T, class Kernel>
int ConvertSameEntries(Kernel& k, HalftoneRules set, const SubLevelTable<T::kCells>& table, unsigned char* in,
                       unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!k.HasRows() || !k.m_DotStage.Ready()) return 0;
  AzurlineLine g = MakeLine<T>(k, line, start, end);
  SameEntries(g, T::kC);
  return ConvertTiled<T>(k, k.m_DotStage, set, table, HT_PLANE_C, g, in, out);
}

// The two-cell kernels decide once per input pixel at scale 1; the
// half-density one places its dot on one of the pixel's two columns: the
// left one on lines running left to right, the right one otherwise.
template <class Kernel>
int ConvertTwoCell(Kernel& k, HalftoneRules set, uint32_t columnStep, unsigned char* in, unsigned char* out,
                   unsigned line, unsigned start, unsigned end) {
  if (!k.HasRows() || !k.m_DotStage.Ready()) return 0;
  k.m_b4Scale = 1;
  AzurlineLine g = MakeLine<TileRows2>(k, line, start, end);
  g.columnStep = columnStep;
  g.firstColumn = g.leftToRight ? start * columnStep : end * columnStep - 1;
  SameEntries(g, 1);
  return ConvertTiled<TileRows2>(k, k.m_DotStage, set, kSubLevels2x24, HT_PLANE_C, g, in, out);
}

}  // namespace

int K2_100_Azurline_2::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int K2_100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!HasRows() || !m_DotStage.Ready()) return 0;
  AzurlineLine g = MakeLine<TileK2x2>(*this, line, start, end);
  SameEntries(g, 2);
  return ConvertTiled<TileK2x2>(*this, m_DotStage, HR_100, kSubLevels4x48, HT_PLANE_K, g, in, out);
}

int K2_050_Azurline_4::Initialize() {
  const uint64_t n = OutputColumns(*this);
  if (n == 0 || n > UINT32_MAX) return kBadGeometry;
  return AllocateStage(*this, AllocateErrorBuffers(static_cast<uint32_t>(n)) ? kReady : kNoMemory);
}
int K2_050_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!HasRows() || !m_DotStage.Ready()) return 0;
  AzurlineLine g = MakeLine<TileK2x4>(*this, line, start, end);
  EntriesByOutputColumn(g);
  return ConvertTiled<TileK2x4>(*this, m_DotStage, HR_AZURLINE_50, kSubLevels8x128, HT_PLANE_K, g, in, out);
}

int CMY2_100_Azurline_2::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int CMY2_100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertTwoCell(*this, HR_100, 1, in, out, line, start, end);
}

// Sized at the element's scale (at least 2) with one row entry per input pixel.
int CMY2_50_Azurline_2::Initialize() {
  if (m_b4Scale < 2) return kBadGeometry;
  return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this) / 2));
}
int CMY2_50_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertTwoCell(*this, HR_100, 2, in, out, line, start, end);
}

int CMY2_100_Azurline_4::Initialize() { return AllocateForScale(*this, 2, 2); }
int CMY2_100_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSameEntries<Tile2x2>(*this, HR_100, kSubLevels4x16, in, out, line, start, end);
}
int CMY2_50_Azurline_4::Initialize() { return AllocateForScale(*this, 2, 2); }
int CMY2_50_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSameEntries<Tile2x2>(*this, HR_50, kSubLevels4x16, in, out, line, start, end);
}
int CMY2_25_Azurline_4::Initialize() { return AllocateForScale(*this, 2, 2); }
int CMY2_25_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSameEntries<Tile2x2>(*this, HR_25, kSubLevels4x32, in, out, line, start, end);
}

CMY2_50_Azurline_8::CMY2_50_Azurline_8(uint32_t scale, uint32_t bytesPerRaster, uint32_t width, uint32_t planeBytes) {
  m_b4Scale = scale;
  m_b4BytesPerRaster = bytesPerRaster;
  m_b4Width = width;
  m_ab4PlaneBytes[0] = planeBytes;
  m_b4AlgorithmId = 3005;
}
int CMY2_50_Azurline_8::Initialize() { return AllocateForScale(*this, 4, 4); }
int CMY2_50_Azurline_8::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSameEntries<Tile2x4>(*this, HR_50, kSubLevels8x32, in, out, line, start, end);
}

int CMY2_25_Azurline_16::Initialize() { return AllocateForScale(*this, 4, 4); }
int CMY2_25_Azurline_16::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSameEntries<Tile4x4>(*this, HR_25, kSubLevels16x64, in, out, line, start, end);
}
