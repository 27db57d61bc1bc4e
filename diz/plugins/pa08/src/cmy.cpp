// The plain cyan, magenta and yellow kernels, and the coupled ones that
// decide cyan and magenta together in light tones.

#include "cmykplanes.h"
#include "lanes.h"
#include "pa08/halftonekernels.h"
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
// from the line's start. The quarter-density kernel's cyan and magenta keep
// an ahead share, which the lanes do not carry: it walks its planes one
// after another.
int ConvertCmyPlaneByPlane(HalftoneCMY& k, DotStage& stage, const HalftoneRules (&rules)[3], unsigned char* in,
                           unsigned char* out, unsigned line, unsigned start, unsigned end) {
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

// The other kernels walk their three planes side by side in lanes
// (lanes.h); a coupled kernel's cyan and magenta are the pair.
int ConvertCmy(HalftoneCMY& k, DotStage& stage, HalftoneRules set, bool coupled, unsigned char* in,
               unsigned char* out, unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  const CmyPlanes p = Planes(k, in, out);
  LaneSet s;
  for (unsigned plane = 0; plane < 3; ++plane) {
    SetLane(s, plane, k, plane, set, p.in[plane]);
    ClearPlainMargin(k.Row(plane, 0), g);
  }
  const uint32_t room = StageStride(k, OutputColumns(k));
  uint8_t* dots = stage.Begin(room);
  if (coupled)
    WalkPlainLanes<3, 1>(s, dots, size_t{room} * 8, g);
  else
    WalkPlainLanes<3>(s, dots, size_t{room} * 8, g);
  for (unsigned plane = 0; plane < 3; ++plane) {
    k.m_ab4DotCount[plane] += stage.Pack(p.out[plane], k.m_ab4PlaneBytes[0], plane);
    FoldPlain(k.Row(plane, 0), g);
  }
  return 1;
}

constexpr HalftoneRules k025[3] = {HR_25_CM, HR_25_CM, HR_25_Y};

// Rows for every output column; a stage for the lanes.
template <class Kernel>
int InitializeInLanes(Kernel& k) {
  return AllocateStage(k, AllocateForColumns(k, OutputColumns(k)),
                       LaneStageColumns(8 * uint64_t{StageStride(k, OutputColumns(k))}));
}

}  // namespace

int CMY2_025::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int CMY2_050::Initialize() { return InitializeInLanes(*this); }
int CMY2_100::Initialize() { return InitializeInLanes(*this); }
int CMY2_100Coupled::Initialize() { return InitializeInLanes(*this); }
int CMY2_25Coupled::Initialize() { return InitializeInLanes(*this); }

int CMY2_025::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmyPlaneByPlane(*this, m_DotStage, k025, in, out, line, start, end);
}
int CMY2_050::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmy(*this, m_DotStage, HR_50, false, in, out, line, start, end);
}
int CMY2_100::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmy(*this, m_DotStage, HR_100, false, in, out, line, start, end);
}
int CMY2_100Coupled::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmy(*this, m_DotStage, HR_100, true, in, out, line, start, end);
}
int CMY2_25Coupled::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertCmy(*this, m_DotStage, HR_25, true, in, out, line, start, end);
}
