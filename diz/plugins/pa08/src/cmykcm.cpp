// The plain six-plane kernels, and the coupled ones that decide C/M and
// c/m as pairs in light tones (coupled.h), all planes walked in lanes.
#include "cmykplanes.h"
#include "lanes.h"
#include "pa08/cmykkernels.h"
#include "plainline.h"

namespace {

using namespace pa08ht;

// Rules by contone plane (C, M, Y, K, c, m); HR_COUNT: the plane prints
// nothing.
typedef HalftoneRules SixRules[HT_PLANE_COUNT];
constexpr SixRules k100050 = {HR_100, HR_100, HR_100, HR_50, HR_50, HR_50};
constexpr SixRules k050050 = {HR_50, HR_50, HR_50, HR_50, HR_50, HR_50};
constexpr SixRules k025012 = {HR_25, HR_25, HR_25, HR_COUNT, HR_12_5, HR_12_5};

// The planes of a kernel in lanes: coupled pairs first (C/M, then c/m),
// silent planes left out; answers the lanes.
unsigned LayLanes(HalftoneCMYKcm& k, const SixRules& rules, bool coupled, const PlaneSet& p, LaneSet& s) {
  static const unsigned kPlain[HT_PLANE_COUNT] = {HT_PLANE_C, HT_PLANE_M, HT_PLANE_Y,
                                                  HT_PLANE_K, HT_PLANE_LIGHT_C, HT_PLANE_LIGHT_M};
  static const unsigned kPairsFirst[HT_PLANE_COUNT] = {HT_PLANE_C,       HT_PLANE_M, HT_PLANE_LIGHT_C,
                                                       HT_PLANE_LIGHT_M, HT_PLANE_Y, HT_PLANE_K};
  unsigned lanes = 0;
  for (unsigned plane : coupled ? kPairsFirst : kPlain)
    if (rules[plane] != HR_COUNT) SetLane(s, lanes++, k, plane, rules[plane], p.in[plane]);
  return lanes;
}

int ConvertSixPlanes(HalftoneCMYKcm& k, DotStage& stage, const SixRules& rules, bool coupled, unsigned char* in,
                     unsigned char* out, unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  const PlaneSet p = LayPlanes(k, 6, in, out);
  LaneSet s;
  const unsigned lanes = LayLanes(k, rules, coupled, p, s);
  for (unsigned lane = 0; lane < lanes; ++lane) ClearPlainMargin(s.rows[lane][0], g);
  const uint32_t room = StageStride(k, uint64_t{g.scale} * g.width);
  uint8_t* dots = stage.Begin(room);
  if (coupled && lanes == 5)
    WalkPlainLanes<5, 2>(s, dots, size_t{room} * 8, g);
  else if (coupled)
    WalkPlainLanes<6, 2>(s, dots, size_t{room} * 8, g);
  else
    WalkPlainLanes<6>(s, dots, size_t{room} * 8, g);
  for (unsigned lane = 0; lane < lanes; ++lane) {
    const unsigned plane = s.plane[lane];
    k.m_ab4DotCount[plane] += stage.Pack(p.out[plane], p.bytes[plane], lane);
    FoldPlain(s.rows[lane][0], g);
  }
  return 1;
}

// f positions per column in every plane; the rows keep three times the
// line's positions, of which a line uses the first.
template <class Kernel>
int InitializeSixPlanes(Kernel& k) {
  const uint64_t columns = OutputColumns(k);
  return InitializePlanes(k, 6, columns, columns, 3 * columns, LaneStageColumns(8 * uint64_t{StageStride(k, columns)}));
}

}  // namespace

int CMYKcm22_100050::Initialize() { return InitializeSixPlanes(*this); }
int CMYKcm22_050050::Initialize() { return InitializeSixPlanes(*this); }
int CMYKcm22_100050Coupled::Initialize() { return InitializeSixPlanes(*this); }
int CMYKcm22_025012Coupled::Initialize() { return InitializeSixPlanes(*this); }

int CMYKcm22_100050::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSixPlanes(*this, m_DotStage, k100050, false, in, out, line, start, end);
}
int CMYKcm22_050050::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSixPlanes(*this, m_DotStage, k050050, false, in, out, line, start, end);
}
int CMYKcm22_100050Coupled::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                    unsigned end) {
  return ConvertSixPlanes(*this, m_DotStage, k100050, true, in, out, line, start, end);
}
int CMYKcm22_025012Coupled::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                    unsigned end) {
  return ConvertSixPlanes(*this, m_DotStage, k025012, true, in, out, line, start, end);
}
