// The plain black kernels: one plane, one error row.

#include "pa08/halftonekernels.h"
#include "plainline.h"

namespace {

using namespace pa08ht;

// One line for all three kernels, which differ only in the rules they pass. Returns 1 when the
// line was halftoned and 0 when BeginPlainLine declined it, in which case no dots are counted.
int ConvertK(HalftoneK& k, DotStage& stage, HalftoneRules rules, unsigned char* in, unsigned char* out,
             unsigned line, unsigned start, unsigned end) {
  PlainLine g;
  // This has to come first because it sets up g, which the diffusion below walks by.
  if (!BeginPlainLine(k, stage, out, line, start, end, g)) return 0;
  // The count adds up over lines; nothing here resets it.
  k.m_ab4DotCount[HT_PLANE_K] +=
      DiffusePlainPlane(LevelRules(rules), in, k.Row(0, 0), k.Running(0, 0), out, k.m_ab4PlaneBytes[0], stage, g);
  return 1;
}

}  // namespace

// The inner allocation, sized by the output columns, runs first and its result is passed to
// AllocateStage.
int K2_025::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int K2_050::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }
int K2_100::Initialize() { return AllocateStage(*this, AllocateForColumns(*this, OutputColumns(*this))); }

int K2_025::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertK(*this, m_DotStage, HR_25, in, out, line, start, end);
}
int K2_050::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertK(*this, m_DotStage, HR_50, in, out, line, start, end);
}
int K2_100::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertK(*this, m_DotStage, HR_100, in, out, line, start, end);
}
