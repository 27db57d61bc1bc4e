// The plain cyan, magenta and yellow kernels, and the coupled ones that
// decide cyan and magenta together in light tones.

#include "pa08/halftonekernels.h"
#include "coupled.h"
#include "plainline.h"

namespace {

using namespace pa08ht;

struct CmyPlanes {
  const unsigned char* in[3];
  unsigned char* out[3];
};

CmyPlanes Planes(const HalftoneCMY& k, unsigned char* in, unsigned char* out) {
  CmyPlanes p;
  for (unsigned plane = 0; plane < 3; ++plane) {
    p.in[plane] = in + static_cast<size_t>(plane) * k.m_b4Width;
    p.out[plane] = out + static_cast<size_t>(plane) * k.m_ab4PlaneBytes[0];
  }
  return p;
}

// The planes share nothing but the noise sequence, which restarts for each
// from the line's start, so they are walked one after another.
int ConvertCmy(HalftoneCMY& k, DotStage& stage, const HalftoneRules (&rules)[3], unsigned char* in, unsigned char* out,
               unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  const CmyPlanes p = Planes(k, in, out);
  for (unsigned plane = 0; plane < 3; ++plane) {
    const LevelRule* r = LevelRules(rules[plane]);
    int16_t* row = k.Row(plane, 0);
    int16_t& running = k.Running(plane, 0);
    const uint32_t bytes = k.m_ab4PlaneBytes[0];
    k.m_ab4DotCount[plane] += rules[plane] == HR_25_CM
                                  ? DiffusePlainPlane<true>(r, p.in[plane], row, running, p.out[plane], bytes, stage, g)
                                  : DiffusePlainPlane(r, p.in[plane], row, running, p.out[plane], bytes, stage, g);
  }
  return 1;
}

int ConvertCoupled(HalftoneCMY& k, DotStage& stage, HalftoneRules set, unsigned char* in, unsigned char* out,
                   unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  const CmyPlanes p = Planes(k, in, out);
  const LevelRule* rules = LevelRules(set);
  const uint32_t bytes = k.m_ab4PlaneBytes[0];
  // Cyan and magenta lie one after another, in the stage as in the output.
  DiffuseCoupledPair(rules, p.in[0], p.in[1], k.Row(0, 0), k.Row(1, 0), k.Running(0, 0), k.Running(1, 0), p.out[0],
                     bytes, stage, g, k.m_ab4DotCount[HT_PLANE_C], k.m_ab4DotCount[HT_PLANE_M]);
  k.m_ab4DotCount[HT_PLANE_Y] +=
      DiffusePlainPlane(rules, p.in[2], k.Row(2, 0), k.Running(2, 0), p.out[2], bytes, stage, g);
  return 1;
}

constexpr HalftoneRules k025[3] = {HR_25_CM, HR_25_CM, HR_25_Y};
constexpr HalftoneRules k050[3] = {HR_50, HR_50, HR_50};
constexpr HalftoneRules k100[3] = {HR_100, HR_100, HR_100};

// The coupled kernels stage cyan and magenta together: twice the room.
template <class Kernel>
int InitializeCoupled(Kernel& k) {
  const int ready = AllocateForColumns(k, OutputColumns(k));
  if (ready != Halftone::kReady) return ready;
  const uint64_t plane = static_cast<uint64_t>(k.m_ab4PlaneBytes[0]) * 8;
  const uint64_t columns = OutputColumns(k) > plane ? OutputColumns(k) : plane;
  return k.m_DotStage.Allocate(2 * ((columns + 7) / 8 * 8)) ? Halftone::kReady : Halftone::kNoMemory;
}

}  // namespace

int CMY2_025::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int CMY2_050::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int CMY2_100::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int CMY2_100Coupled::Initialize() { return InitializeCoupled(*this); }
int CMY2_25Coupled::Initialize() { return InitializeCoupled(*this); }

int CMY2_025::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmy(*this, m_DotStage, k025, in, out, line, start, end);
}
int CMY2_050::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmy(*this, m_DotStage, k050, in, out, line, start, end);
}
int CMY2_100::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmy(*this, m_DotStage, k100, in, out, line, start, end);
}
int CMY2_100Coupled::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCoupled(*this, m_DotStage, HR_100, in, out, line, start, end);
}
int CMY2_25Coupled::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCoupled(*this, m_DotStage, HR_25, in, out, line, start, end);
}
