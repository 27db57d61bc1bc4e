// The plain six-plane kernels, and the coupled ones that decide C/M and
// c/m as pairs in light tones (coupled.h). Planes outside a pair share only
// the noise sequence and are walked one after another.
#include "cmykplanes.h"
#include "coupled.h"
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

int ConvertSixPlanes(HalftoneCMYKcm& k, DotStage& stage, const SixRules& rules, bool coupled, unsigned char* in,
                     unsigned char* out, unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  const PlaneSet p = LayPlanes(k, 6, in, out);
  int32_t* dots = k.m_ab4DotCount;
  for (unsigned plane = 0; plane < HT_PLANE_COUNT; ++plane) {
    if (rules[plane] == HR_COUNT) continue;
    const LevelRule* r = LevelRules(rules[plane]);
    const bool first = plane == HT_PLANE_C || plane == HT_PLANE_LIGHT_C;
    const bool second = plane == HT_PLANE_M || plane == HT_PLANE_LIGHT_M;
    if (coupled && first) {
      // The pair's two output planes lie one after another.
      const unsigned other = plane + 1;
      DiffuseCoupledPair(r, p.in[plane], p.in[other], k.Row(plane, 0), k.Row(other, 0), k.Running(plane, 0),
                         k.Running(other, 0), p.out[plane], p.bytes[plane], stage, g, dots[plane], dots[other]);
    } else if (!(coupled && second)) {
      dots[plane] += DiffusePlainPlane(r, p.in[plane], k.Row(plane, 0), k.Running(plane, 0), p.out[plane],
                                       p.bytes[plane], stage, g);
    }
  }
  return 1;
}

// f positions per column in every plane. The rows keep three times the
// line's positions, of which a line uses the first; a coupled pair stages
// both its planes at once.
template <class Kernel>
int InitializeSixPlanes(Kernel& k, bool coupled) {
  const uint64_t columns = OutputColumns(k);
  uint64_t room = (columns + 7) / 8 * 8;
  for (uint32_t bytes : k.m_ab4PlaneBytes)
    if (uint64_t{bytes} * 8 > room) room = uint64_t{bytes} * 8;
  return InitializePlanes(k, 6, columns, columns, 3 * columns, coupled ? 2 * room : room);
}

}  // namespace

int CMYKcm22_100050::Initialize() { return InitializeSixPlanes(*this, false); }
int CMYKcm22_050050::Initialize() { return InitializeSixPlanes(*this, false); }
int CMYKcm22_100050Coupled::Initialize() { return InitializeSixPlanes(*this, true); }
int CMYKcm22_025012Coupled::Initialize() { return InitializeSixPlanes(*this, true); }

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
