// The plain cyan, magenta and yellow kernels, and the coupled ones that
// decide cyan and magenta together in light tones.

#include "pa08/halftonekernels.h"
#include "plainline.h"

namespace {

using namespace pa08ht;

// Levels up to this (in both cyan and magenta) are decided as one pair.
constexpr unsigned kCouplingLimit = 47;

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

// Cyan and magenta of a coupled kernel at one column. Up to the coupling
// limit one decision serves the pair (by the rules of the summed level) and
// gives the dot to the plane with the larger error; a zero level halves its
// plane's error instead of fading it.
// Cyan and magenta of a coupled kernel, column by column.
struct CoupledPair {
  int16_t* rowC;
  int16_t* rowM;
  int runC, runM;
  const LevelRule* rules;

  void Decide(unsigned levelC, unsigned levelM, size_t below, size_t behind, uint32_t position, int& dotC,
              int& dotM) {
    const LevelRule* ruleC = &rules[levelC];
    const LevelRule* ruleM = &rules[levelM];
    int eC = Wrap16(runC + rowC[below] + ruleC->gather);
    int eM = Wrap16(runM + rowM[below] + ruleM->gather);
    dotC = dotM = 0;
    if (levelC <= kCouplingLimit && levelM <= kCouplingLimit) {
      const LevelRule& pair = rules[levelC + levelM];
      if (eC + eM > pair.noise[position] + pair.startup) {
        if (eC > eM && levelC != 0) {
          dotC = 1;
          eC = Wrap16(eC - kDotWeight);
        } else if (levelM != 0) {
          dotM = 1;
          eM = Wrap16(eM - kDotWeight);
        }
      }
      ruleC = ruleM = &pair;
    } else {
      if (levelC != 0) dotC = -DotMask(eC, *ruleC, position);
      if (levelM != 0) dotM = -DotMask(eM, *ruleM, position);
      eC = LessDot(eC, -dotC);
      eM = LessDot(eM, -dotM);
    }
    if (levelC == 0) eC = Wrap16(eC / 2);
    if (levelM == 0) eM = Wrap16(eM / 2);
    runC = Split(eC, 0, *ruleC, rowC + behind, rowC + below);
    runM = Split(eM, 0, *ruleM, rowM + behind, rowM + below);
  }
};

// Both planes stage their dots, cyan in the first half of the stage.
void WalkCoupled(HalftoneCMY& k, const LevelRule* rules, const CmyPlanes& p, uint8_t* dotsC, uint8_t* dotsM,
                 const PlainLine& g) {
  CoupledPair pair{k.Row(0, 0), k.Row(1, 0), k.Running(0, 0), k.Running(1, 0), rules};
  uint32_t n = g.noise;
  const int dir = g.leftToRight ? 1 : -1;
  uint32_t x = g.leftToRight ? g.start * g.scale : g.end * g.scale - 1;
  const uint32_t count = g.end > g.start ? g.end - g.start : 0;
  for (uint32_t step = 0; step < count; ++step) {
    const uint32_t i = g.leftToRight ? g.start + step : g.end - 1 - step;
    const unsigned levelC = p.in[0][i], levelM = p.in[1][i];
    for (uint32_t j = 0; j < g.scale; ++j, x += dir, n = (n + 1) & 1023) {
      int dotC = 0, dotM = 0;
      pair.Decide(levelC, levelM, x + 1, x + 1 - dir, n, dotC, dotM);
      dotsC[x] = static_cast<uint8_t>(dotC);
      dotsM[x] = static_cast<uint8_t>(dotM);
    }
  }
  k.Running(0, 0) = static_cast<int16_t>(pair.runC);
  k.Running(1, 0) = static_cast<int16_t>(pair.runM);
}

int ConvertCoupled(HalftoneCMY& k, DotStage& stage, HalftoneRules set, unsigned char* in, unsigned char* out,
                   unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  const CmyPlanes p = Planes(k, in, out);
  const LevelRule* rules = LevelRules(set);
  const uint32_t bytes = k.m_ab4PlaneBytes[0];
  for (unsigned plane = 0; plane < 2; ++plane) ClearPlainMargin(k.Row(plane, 0), g);
  uint8_t* dots = stage.Begin(2 * bytes);
  uint8_t* dotsM = dots + static_cast<size_t>(bytes) * 8;
  WalkCoupled(k, rules, p, dots, dotsM, g);
  // Cyan and magenta lie one after another, in the stage as in the output.
  const int both = stage.Pack(p.out[0], 2 * bytes);
  int magenta = 0;
  for (size_t x = 0; x < static_cast<size_t>(bytes) * 8; ++x) magenta += dotsM[x];
  k.m_ab4DotCount[HT_PLANE_C] += both - magenta;
  k.m_ab4DotCount[HT_PLANE_M] += magenta;
  for (unsigned plane = 0; plane < 2; ++plane) FoldPlain(k.Row(plane, 0), g);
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
