// The four- and six-plane Azurline kernels: every plane walks the cells of
// its kernel's tile (tilewalk.h) with the sub-levels of the kernel's split
// table. The planes share only the noise sequence: the kernels with f
// positions a column walk them in lanes (lanes.h), the others one after
// another, the noise restarting for each plane from the line's start. Where
// every chain of a line (a plane in one column phase) stands at the same row
// entry and they fit one register, they walk as groups (groupwalk.h): four
// planes in two column phases, or the Mixed kernel's colour in two phases
// with its black.
#include <cstring>

#include "cmykplanes.h"
#include "groupwalk.h"
#include "pa08/cmykkernels.h"
#include "pa08/sublevels.h"
#include "lanes.h"
#include "plainline.h"
#include "tilewalk.h"

namespace {

using namespace pa08ht;

// Tiles: row phases (lines down) by column phases (positions across).
using Tile2x2 = Tile<2, 2, ColumnPhase::kWithinPixel>;
using Tile4x2 = Tile<2, 4, ColumnPhase::kWithinPixel>;  // four across, two down
using Tile2x4 = Tile<4, 2, ColumnPhase::kWithinPixel>;  // two across, four down
using TileRows2 = Tile<2, 1, ColumnPhase::kNone>;

// Each cell takes the level itself: the unsplit black of a Mixed kernel.
constexpr SubLevelTable<2> kWholeLevel2 = MakeSubLevels<2>(0, subleveltables::kOneThenTwo);
constexpr bool TakesTheLevel(const SubLevelTable<2>& t) {
  for (unsigned v = 0; v < 256; ++v)
    if (t.level[v][0] != v || t.level[v][1] != v) return false;
  return true;
}
static_assert(TakesTheLevel(kWholeLevel2), "the group walk gives black the level's own records");

// Rules by contone plane (C, M, Y, K, c, m); HR_COUNT: the plane prints
// nothing and keeps no error.
constexpr HalftoneRules k100050[HT_PLANE_COUNT] = {HR_100, HR_100, HR_100, HR_50, HR_50, HR_50};
constexpr HalftoneRules k100075[HT_PLANE_COUNT] = {HR_100, HR_100, HR_100, HR_75, HR_COUNT, HR_COUNT};
constexpr HalftoneRules k050025[HT_PLANE_COUNT] = {HR_50, HR_50, HR_50, HR_25, HR_25, HR_25};
constexpr HalftoneRules k050100[HT_PLANE_COUNT] = {HR_50, HR_50, HR_50, HR_100, HR_COUNT, HR_COUNT};
constexpr HalftoneRules k100100[HT_PLANE_COUNT] = {HR_100, HR_100, HR_100, HR_100, HR_100, HR_100};
constexpr HalftoneRules k050050[HT_PLANE_COUNT] = {HR_50, HR_50, HR_50, HR_50, HR_50, HR_50};
constexpr HalftoneRules kCMYcm050025[HT_PLANE_COUNT] = {HR_50, HR_50, HR_50, HR_COUNT, HR_25, HR_25};

// Starts a line: false, touching nothing, while the kernel has no rows or
// dot stage; else clears the output.
template <class Kernel>
bool BeginTiledLine(Kernel& k, unsigned char* out) {
  if (!k.HasRows() || !k.m_DotStage.Ready()) return false;
  std::memset(out, 0, k.m_b4BytesPerRaster);
  return true;
}

// Planes [from, to) of the set over the line's cells of tile T.
template <class T, class Kernel>
void DiffusePlanes(Kernel& k, const PlaneSet& p, unsigned from, unsigned to, const HalftoneRules* rules,
                   const uint8_t (*sub)[T::kCells], const TileLine& g) {
  static_assert(T::kCells <= Kernel::kRowsPerPlane, "a row for every cell");
  k.m_b4NoiseIndex = g.noise;
  for (unsigned plane = from; plane < to; ++plane) {
    if (rules[plane] == HR_COUNT) continue;
    const TiledPlane tp = TiledPlaneOf(k, plane, LevelRules(rules[plane]), p.in[plane], p.out[plane], p.bytes[plane]);
    k.m_ab4DotCount[plane] += DiffuseTiledPlane<T>(tp, sub, g, k.m_DotStage);
  }
}

// The cells of one plane on the line's row phase.
template <class T, class Kernel>
PlaneCells<T> CellsOfPlane(Kernel& k, unsigned plane, const TileLine& g) {
  PlaneCells<T> cells;
  cells.rowEntries = k.RowEntries(plane);
  for (unsigned c = 0; c < T::kC; ++c) {
    cells.cell[c] = g.rowPhase + T::kR * c;
    cells.row[c] = k.m_apsb2Rows[plane * Kernel::kRowsPerPlane + cells.cell[c]];
  }
  return cells;
}

// f positions per column in every plane, f a multiple of the tile's width;
// every phase of the line starts at the same row entry. The planes walk in
// lanes.
template <class T, class Kernel>
int ConvertByTile(Kernel& k, unsigned planes, const HalftoneRules* rules, unsigned char* in, unsigned char* out,
                  unsigned line, unsigned start, unsigned end) {
  if (!BeginTiledLine(k, out)) return 0;
  TileLine g = MakeTileLine<T>(k, line, start, end);
  SameEntries(g, T::kC);
  k.m_b4NoiseIndex = g.noise;
  const PlaneSet p = LayPlanes(k, planes, in, out);
  LaneSet s;
  unsigned lanes = 0;
  for (unsigned plane = 0; plane < planes; ++plane)
    if (rules[plane] != HR_COUNT) SetLane(s, lanes++, k, plane, rules[plane], p.in[plane]);
  const uint32_t room = StageStride(k, OutputColumns(k));
  uint8_t* dots = k.m_DotStage.Begin(room);
  bool grouped = false;
  if constexpr (T::kC == 2)
    grouped = (lanes == 4 && WalkPlanesInGroups<T, 4>(k, s, k.m_pabSplit, dots, g)) ||
              (lanes == 6 && WalkPlanesInGroups<T, 6>(k, s, k.m_pabSplit, dots, g));
  if (grouped) {
  } else if (lanes == 4)
    WalkTiledLanes<T, 4>(s, k.m_pabSplit, dots, size_t{room} * 8, g);
  else if (lanes == 5)
    WalkTiledLanes<T, 5>(s, k.m_pabSplit, dots, size_t{room} * 8, g);
  else
    WalkTiledLanes<T, 6>(s, k.m_pabSplit, dots, size_t{room} * 8, g);
  for (unsigned lane = 0; lane < lanes; ++lane) {
    const unsigned plane = s.plane[lane];
    k.m_ab4DotCount[plane] += k.m_DotStage.Pack(p.out[plane], p.bytes[plane], lane);
  }
  return 1;
}

// One decision per column and plane at scale 1, in the phase of the line's
// parity. Colour dots land `colourStep` output positions apart (2: on the
// column's left position left to right, on its right one right to left),
// black ones `blackStep` apart.
template <class Kernel>
int ConvertTwoPhase(Kernel& k, unsigned planes, const HalftoneRules* rules, uint32_t colourStep, uint32_t blackStep,
                    unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!BeginTiledLine(k, out)) return 0;
  k.m_b4Scale = 1;
  TileLine colour = MakeTileLine<TileRows2>(k, line, start, end);
  SameEntries(colour, 1);
  TileLine black = colour;
  PlaceDecisions(colour, 1, colourStep, colourStep);
  PlaceDecisions(black, 1, blackStep, blackStep);
  const PlaneSet p = LayPlanes(k, planes, in, out);
  for (unsigned plane = 0; plane < planes; ++plane)
    DiffusePlanes<TileRows2>(k, p, plane, plane + 1, rules, k.m_pabSplit, plane == HT_PLANE_K ? black : colour);
  return 1;
}

// Rows of (f * W) / tileWidth + 2 entries when f is a nonzero multiple of
// the tile's width; the stage holds every output position.
template <class Kernel>
int InitializeByTile(Kernel& k, unsigned planes, uint32_t tileWidth) {
  if (k.m_b4Scale == 0 || k.m_b4Scale % tileWidth != 0) return Halftone::kBadGeometry;
  const uint64_t columns = OutputColumns(k);
  // Planes in two column phases walk in groups: four in eight lanes, six in
  // sixteen.
  const unsigned laneRowLanes = tileWidth != 2 ? 0 : planes == 6 ? kWideLanes : 8;
  return InitializePlanes(k, planes, columns, columns, columns / tileWidth,
                          LaneStageColumns(8 * uint64_t{StageStride(k, columns)}), laneRowLanes);
}

// The kernels that work at scale 1: rows of f * W + 2 entries (of which a
// line uses W + 2), colour planes of `colourPositions` per column.
template <class Kernel>
int InitializeAtScaleOne(Kernel& k, uint32_t colourPositions) {
  const uint64_t columns = OutputColumns(k), width = k.m_b4Width;
  return InitializePlanes(k, 4, colourPositions * width, width, columns, colourPositions * width);
}

}  // namespace

CMYK22_100050_Azurline_4::CMYK22_100050_Azurline_4() : m_pabSplit(kSubLevels4x16.level) {}
int CMYK22_100050_Azurline_4::Initialize() { return InitializeByTile(*this, 4, 2); }
int CMYK22_100050_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertByTile<Tile2x2>(*this, 4, k100050, in, out, line, start, end);
}

CMYK22_100075_Mixed_Azurline_4::CMYK22_100075_Mixed_Azurline_4() : m_pabSplit(kSubLevels4x16.level) {}
int CMYK22_100075_Mixed_Azurline_4::Initialize() { return InitializeByTile(*this, 4, 2); }
int CMYK22_100075_Mixed_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                            unsigned end) {
  return ConvertByTile<Tile2x2>(*this, 4, k100075, in, out, line, start, end);
}

CMYK22_050025_Azurline_8::CMYK22_050025_Azurline_8() : m_pabSplit(kSubLevels8x32.level) {}
int CMYK22_050025_Azurline_8::Initialize() { return InitializeByTile(*this, 4, 4); }
int CMYK22_050025_Azurline_8::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertByTile<Tile4x2>(*this, 4, k050025, in, out, line, start, end);
}

// The Mixed kernel's line in groups: C, M, Y in both column phases and
// black side by side (groupwalk.h), colour staged from column 0, black
// behind it; false, touching nothing, where the lanes are off.
bool WalkMixedInGroups(CMYK22_050100_Mixed_Azurline_4& k, const PlaneSet& p, const TileLine& colour,
                       const TileLine& black) {
#if defined(PA08_LANES)
  // Black takes the level itself in both cells.
  const LaneRule* blackRecords = LaneRules(k050100[HT_PLANE_K]);
  const SubLevelTable<4>& table = kSubLevels4x16;
  const uint64_t colourBytes = p.bytes[HT_PLANE_C], blackBytes = p.bytes[HT_PLANE_K];
  if (!LaneWalk() || !blackRecords || k.m_pabSplit != table.level ||
      8 * (colourBytes + blackBytes) > k.m_DotStage.Columns() || !LaneRowsFit(k))
    return false;
  GroupLanes lanes;
  lanes.planes = 4;
  for (unsigned plane = HT_PLANE_C; plane <= HT_PLANE_K; ++plane) lanes.in[plane] = p.in[plane];
  for (unsigned slot = 0; slot < 2; ++slot) {
    const unsigned cell = colour.rowPhase + Tile2x2::kR * (colour.leftToRight ? slot : 1 - slot);
    const LaneRule* records = CellRecords(k050100[HT_PLANE_C], table, cell);
    if (!records) return false;
    for (unsigned plane = HT_PLANE_C; plane <= HT_PLANE_Y; ++plane)
      SetGroupLane(lanes, 3 * slot + plane, k, plane, cell, records, plane);
  }
  SetGroupLane(lanes, 6, k, HT_PLANE_K, black.rowPhase, blackRecords, HT_PLANE_K);
  for (unsigned plane = HT_PLANE_C; plane <= HT_PLANE_Y; ++plane)
    ClearMargins(CellsOfPlane<Tile2x2>(k, plane, colour), colour);
  ClearMargins(CellsOfPlane<TileRows2>(k, HT_PLANE_K, black), black);
  uint8_t* staged = k.m_DotStage.Begin(static_cast<uint32_t>(colourBytes));
  uint8_t* blackStaged = k.m_DotStage.At(8 * colourBytes);
  std::memset(blackStaged, 0, 8 * blackBytes);
  const GroupLine line{colour.start,
                       colour.end,
                       1,
                       colour.leftToRight ? colour.entryLeft[0] : colour.entryRight[0],
                       colour.noise,
                       {staged, blackStaged},
                       {colour.firstColumn, black.firstColumn},
                       k.m_DotStage.Lanes().Data()};
  WalkGroups<MixedColourBlackLayout>(lanes, line, colour.leftToRight);
  for (unsigned plane = HT_PLANE_C; plane <= HT_PLANE_Y; ++plane) {
    k.m_ab4DotCount[plane] += PackStaged(staged, p.out[plane], p.bytes[plane], plane);
    Fold(CellsOfPlane<Tile2x2>(k, plane, colour), colour);
  }
  k.m_ab4DotCount[HT_PLANE_K] += PackStaged(blackStaged, p.out[HT_PLANE_K], p.bytes[HT_PLANE_K], 0);
  Fold(CellsOfPlane<TileRows2>(k, HT_PLANE_K, black), black);
  return true;
#else
  (void)k, (void)p, (void)colour, (void)black;
  return false;
#endif
}

// Two colour decisions per column, in the phases of the line's parity and
// the position; then the black one, unsplit, in the line's phase. The noise
// passes the two colour positions, then black: three positions a column.
// The stage holds colour and black columns one after the other.
CMYK22_050100_Mixed_Azurline_4::CMYK22_050100_Mixed_Azurline_4() : m_pabSplit(kSubLevels4x16.level) {}
int CMYK22_050100_Mixed_Azurline_4::Initialize() {
  const uint64_t width = m_b4Width;
  return InitializePlanes(*this, 4, 2 * width, width, OutputColumns(*this),
                          8 * (uint64_t{m_ab4PlaneBytes[0]} + m_ab4PlaneBytes[1]), 8);
}
int CMYK22_050100_Mixed_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                            unsigned end) {
  if (!BeginTiledLine(*this, out)) return 0;
  m_b4Scale = 1;
  TileLine colour = MakeTileLine<Tile2x2>(*this, line, start, end);
  TileLine black = colour;
  colour.scale = 2;
  SameEntries(colour, 2);
  PlaceDecisions(colour, 2, 1, 2);
  colour.noiseSkip = 1;
  SameEntries(black, 1);
  PlaceDecisions(black, 1, 1, 1);
  black.noise = (black.noise + 2) & 1023;
  black.noiseSkip = 2;
  const PlaneSet p = LayPlanes(*this, 4, in, out);
  if (!WalkMixedInGroups(*this, p, colour, black)) {
    DiffusePlanes<Tile2x2>(*this, p, 0, 3, k050100, m_pabSplit, colour);
    DiffusePlanes<TileRows2>(*this, p, 3, 4, k050100, kWholeLevel2.level, black);
  }
  m_b4NoiseIndex = colour.noise;
  return 1;
}

CMYK22_050100_Mixed_Azurline_2::CMYK22_050100_Mixed_Azurline_2() : m_pabSplit(kSubLevels2x24.level) {}
int CMYK22_050100_Mixed_Azurline_2::Initialize() { return InitializeAtScaleOne(*this, 2); }
int CMYK22_050100_Mixed_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                            unsigned end) {
  return ConvertTwoPhase(*this, 4, k100100, 2, 1, in, out, line, start, end);
}

CMYK22_100100_Mixed_Azurline_2::CMYK22_100100_Mixed_Azurline_2() : m_pabSplit(kSubLevels2x24.level) {}
int CMYK22_100100_Mixed_Azurline_2::Initialize() { return InitializeAtScaleOne(*this, 1); }
int CMYK22_100100_Mixed_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                            unsigned end) {
  return ConvertTwoPhase(*this, 4, k100100, 1, 1, in, out, line, start, end);
}

CMYKcm22_100050_Azurline_4::CMYKcm22_100050_Azurline_4() : m_pabSplit(kSubLevels4x16.level) {}
int CMYKcm22_100050_Azurline_4::Initialize() { return InitializeByTile(*this, 6, 2); }
int CMYKcm22_100050_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                        unsigned end) {
  return ConvertByTile<Tile2x2>(*this, 6, k100050, in, out, line, start, end);
}

CMYKcm22_050050_Azurline_4::CMYKcm22_050050_Azurline_4() : m_pabSplit(kSubLevels4x16.level) {}
int CMYKcm22_050050_Azurline_4::Initialize() { return InitializeByTile(*this, 6, 2); }
int CMYKcm22_050050_Azurline_4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                        unsigned end) {
  return ConvertByTile<Tile2x2>(*this, 6, k050050, in, out, line, start, end);
}

// Rows of (2 * W) / 2 + 2 entries: its dots take one of each column's two
// positions, so it serves scale 2 only.
CMYKcm22_050050_Azurline_2::CMYKcm22_050050_Azurline_2() : m_pabSplit(kSubLevels2x24.level) {}
int CMYKcm22_050050_Azurline_2::Initialize() {
  if (m_b4Scale != 2) return kBadGeometry;
  return InitializeByTile(*this, 6, 2);
}
int CMYKcm22_050050_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                        unsigned end) {
  return ConvertTwoPhase(*this, 6, k100100, 2, 2, in, out, line, start, end);
}

CMYKcm22_050025_Azurline_8_4x2::CMYKcm22_050025_Azurline_8_4x2() : m_pabSplit(kSubLevels8x32.level) {}
int CMYKcm22_050025_Azurline_8_4x2::Initialize() { return InitializeByTile(*this, 6, 4); }
int CMYKcm22_050025_Azurline_8_4x2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                            unsigned end) {
  return ConvertByTile<Tile4x2>(*this, 6, k050025, in, out, line, start, end);
}

CMYKcm22_050025_Azurline_8_2x4::CMYKcm22_050025_Azurline_8_2x4() : m_pabSplit(kSubLevels8x32.level) {}
int CMYKcm22_050025_Azurline_8_2x4::Initialize() { return InitializeByTile(*this, 6, 2); }
int CMYKcm22_050025_Azurline_8_2x4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                            unsigned end) {
  return ConvertByTile<Tile2x4>(*this, 6, k050025, in, out, line, start, end);
}

CMYcm22_050025_Azurline_8_2x4::CMYcm22_050025_Azurline_8_2x4() : m_pabSplit(kSubLevels8x32.level) {}
int CMYcm22_050025_Azurline_8_2x4::Initialize() { return InitializeByTile(*this, 6, 2); }
int CMYcm22_050025_Azurline_8_2x4::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                           unsigned end) {
  return ConvertByTile<Tile2x4>(*this, 6, kCMYcm050025, in, out, line, start, end);
}
