// The plain four-plane kernels: C, M, Y and K each diffuse over their own
// error row and share only the noise sequence, which restarts for each plane
// from the line's start, so the planes are walked one after another.
#include <cstring>

#include "cmykplanes.h"
#include "lanes.h"
#include "pa08/cmykkernels.h"
#include "plainline.h"

namespace {

using namespace pa08ht;

// Rules of C, M, Y and K.
typedef HalftoneRules FourRules[4];
constexpr FourRules k100100 = {HR_100, HR_100, HR_100, HR_100};
constexpr FourRules k100075 = {HR_100, HR_100, HR_100, HR_75};
constexpr FourRules k100050 = {HR_100, HR_100, HR_100, HR_50};
constexpr FourRules k050050 = {HR_50, HR_50, HR_50, HR_50};

// Black of the Mixed kernel: its row runs at the colour rows' rate, two
// decisions per black position, and both land on that position's bit; every
// decision's dot counts. Turns the staged decisions (bit `lane` of each
// staged byte) into one 0/1 byte per black position.
int PairDecisions(uint8_t* dots, unsigned lane, const PlainLine& g) {
  if (g.end <= g.start) return 0;
  // Decisions 2q and 2q + 1 become position q; reading ahead of the writes.
  const size_t first = static_cast<size_t>(g.start) * g.scale / 2, last = static_cast<size_t>(g.end) * g.scale / 2;
  int placed = 0;
  for (size_t q = first; q < last; ++q) {
    const unsigned a = (dots[2 * q] >> lane) & 1u, b = (dots[2 * q + 1] >> lane) & 1u;
    placed += static_cast<int>(a + b);
    dots[q] = static_cast<uint8_t>(a | b);
  }
  std::memset(dots + last, 0, last);
  return placed;
}

// `mixed`: two positions per column and factor in every row and colour
// plane, one in black.
int ConvertFourPlanes(HalftoneCMYK& k, DotStage& stage, const FourRules& rules, bool mixed, unsigned char* in,
                      unsigned char* out, unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  if (mixed) g.scale *= 2;
  const PlaneSet p = LayPlanes(k, 4, in, out);
  LaneSet s;
  for (unsigned plane = 0; plane < 4; ++plane) {
    SetLane(s, plane, k, plane, rules[plane], p.in[plane]);
    ClearPlainMargin(k.Row(plane, 0), g);
  }
  const uint32_t room = StageStride(k, uint64_t{g.scale} * g.width);
  uint8_t* dots = stage.Begin(room);
  WalkPlainLanes<4>(s, dots, size_t{room} * 8, g);
  for (unsigned plane = 0; plane < 4; ++plane) {
    if (mixed && plane == HT_PLANE_K) {
      // Last, as it rewrites the staged bytes: both decisions of a black
      // position land on its bit, and each counts.
      k.m_ab4DotCount[plane] += PairDecisions(dots, plane, g);
      stage.Pack(p.out[plane], p.bytes[plane]);
    } else {
      k.m_ab4DotCount[plane] += stage.Pack(p.out[plane], p.bytes[plane], plane);
    }
    FoldPlain(k.Row(plane, 0), g);
  }
  return 1;
}

// f positions per column in every plane (Mixed: 2 f in the colour planes
// and the rows, f in black), rows of the row positions plus two.
template <class Kernel>
int InitializeFourPlanes(Kernel& k, bool mixed) {
  const uint64_t columns = OutputColumns(k), rowPositions = mixed ? 2 * columns : columns;
  return InitializePlanes(k, 4, rowPositions, columns, rowPositions,
                          LaneStageColumns(8 * uint64_t{StageStride(k, rowPositions)}));
}

}  // namespace

int CMYK22_100100::Initialize() { return InitializeFourPlanes(*this, false); }
int CMYK22_100075::Initialize() { return InitializeFourPlanes(*this, false); }
int CMYK22_100050::Initialize() { return InitializeFourPlanes(*this, false); }
int CMYK22_050100_Mixed::Initialize() { return InitializeFourPlanes(*this, true); }

int CMYK22_100100::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertFourPlanes(*this, m_DotStage, k100100, false, in, out, line, start, end);
}
int CMYK22_100075::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertFourPlanes(*this, m_DotStage, k100075, false, in, out, line, start, end);
}
int CMYK22_100050::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertFourPlanes(*this, m_DotStage, k100050, false, in, out, line, start, end);
}
int CMYK22_050100_Mixed::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertFourPlanes(*this, m_DotStage, k050050, true, in, out, line, start, end);
}
