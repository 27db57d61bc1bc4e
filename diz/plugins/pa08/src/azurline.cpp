// The Azurline K and CMY kernels: each walks its planes over the cells of
// its tile (tilewalk.h); the CMY kernels with two or more decisions a pixel
// walk their three planes in lanes (lanes.h).
#include <cstring>

#include "cmykplanes.h"
#include "groupwalk.h"
#include "lanes.h"
#include "pa08/halftonekernels.h"
#include "pa08/sublevels.h"
#include "plainline.h"
#include "tilewalk.h"

namespace {

using namespace pa08ht;

// Clears the output and walks every plane; the planes share only the noise
// sequence, which restarts for each from the line's start.
template <class T, class Rows>
int ConvertTiled(Rows& k, DotStage& stage, HalftoneRules set, const SubLevelTable<T::kCells>& table,
                 unsigned firstCounter, const TileLine& g, unsigned char* in, unsigned char* out) {
  static_assert(Rows::kRowsPerPlane == T::kCells, "one row per cell");
  const uint32_t bytes = k.m_ab4PlaneBytes[0];
  std::memset(out, 0, k.m_b4BytesPerRaster);
  k.m_b4NoiseIndex = g.noise;
  const LevelRule* rules = LevelRules(set);
  for (unsigned plane = 0; plane < Rows::kPlanes; ++plane) {
    const TiledPlane p = TiledPlaneOf(k, plane, rules, in + static_cast<size_t>(plane) * k.m_b4Width,
                                      out + static_cast<size_t>(plane) * bytes, bytes);
    k.m_ab4DotCount[firstCounter + plane] += DiffuseTiledPlane<T>(p, table.level, g, stage);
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
// the cells then move one entry per decision of their column phase. The
// stage has room for the lanes, and lane rows for a group walk.
template <class Kernel>
int AllocateForScale(Kernel& k, uint32_t unit, uint32_t divisor) {
  if (k.m_b4Scale == 0 || k.m_b4Scale % unit != 0) return Halftone::kBadGeometry;
  const uint64_t n = OutputColumns(k) / divisor;
  return AllocateStage(k, AllocateForColumns(k, n), LaneStageColumns(8 * uint64_t{StageStride(k, OutputColumns(k))}),
                       n + 2);
}

// Cyan, magenta and yellow walk side by side in lanes (lanes.h), every
// phase of the line starting at one entry.
template <class T, class Kernel>
int ConvertSameEntries(Kernel& k, HalftoneRules set, const SubLevelTable<T::kCells>& table, unsigned char* in,
                       unsigned char* out, unsigned line, unsigned start, unsigned end) {
  static_assert(Kernel::kPlanes == 3 && Kernel::kRowsPerPlane == T::kCells, "three planes, one row per cell");
  if (!k.HasRows() || !k.m_DotStage.Ready()) return 0;
  TileLine g = MakeTileLine<T>(k, line, start, end);
  SameEntries(g, T::kC);
  std::memset(out, 0, k.m_b4BytesPerRaster);
  k.m_b4NoiseIndex = g.noise;
  const uint32_t bytes = k.m_ab4PlaneBytes[0];
  LaneSet s;
  for (unsigned plane = 0; plane < 3; ++plane) SetLane(s, plane, k, plane, set, in + size_t{plane} * k.m_b4Width);
  const uint32_t room = StageStride(k, OutputColumns(k));
  uint8_t* dots = k.m_DotStage.Begin(room);
  // Two column phases: both in one register.
  bool grouped = false;
  if constexpr (T::kC == 2) grouped = WalkPlanesInGroups<T, 3>(k, s, table.level, dots, g);
  if (!grouped) WalkTiledLanes<T, 3>(s, table.level, dots, size_t{room} * 8, g);
  for (unsigned plane = 0; plane < 3; ++plane)
    k.m_ab4DotCount[HT_PLANE_C + plane] += k.m_DotStage.Pack(out + size_t{plane} * bytes, bytes, plane);
  return 1;
}

// The two-cell kernels decide once per input pixel at scale 1; the
// half-density one places its dot on one of the pixel's two columns: the
// left one on lines running left to right, the right one otherwise.
template <class Kernel>
int ConvertTwoCell(Kernel& k, HalftoneRules set, uint32_t columnStep, unsigned char* in, unsigned char* out,
                   unsigned line, unsigned start, unsigned end) {
  if (!k.HasRows() || !k.m_DotStage.Ready()) return 0;
  k.m_b4Scale = 1;
  TileLine g = MakeTileLine<TileRows2>(k, line, start, end);
  PlaceDecisions(g, 1, columnStep, columnStep);
  SameEntries(g, 1);
  return ConvertTiled<TileRows2>(k, k.m_DotStage, set, kSubLevels2x24, HT_PLANE_C, g, in, out);
}

}  // namespace

int K2_100_Azurline_2::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int K2_100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!HasRows() || !m_DotStage.Ready()) return 0;
  TileLine g = MakeTileLine<TileK2x2>(*this, line, start, end);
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
  TileLine g = MakeTileLine<TileK2x4>(*this, line, start, end);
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
