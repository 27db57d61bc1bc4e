/*
 * Thins print data near the ends of the nozzle columns by ANDing each row's bytes with a 32-bit
 * mask chosen by nozzle number. A mode number selects one of three shinglers; its Shingle call
 * folds the nozzle into a table index, reads the mask and passes it to a shared helper, which
 * masks the bytes in place and counts the dots left. Masks grow denser with the index, so output
 * fades towards both ends of each 320-nozzle half.
 */
#include <mono/taperingshinglers.h>

#include <new>

namespace mono {

// The mask repeats every four bytes from start, top byte first: 0x80100200 is applied as 80, 10,
// 02, 00. The result counts the dots that survive; an empty or reversed span gives 0.
unsigned int MaskWordAndCount(uint32_t mask, unsigned char* start, unsigned char* end) {
  const unsigned char b0 = static_cast<unsigned char>(mask >> 24);
  const unsigned char b1 = static_cast<unsigned char>(mask >> 16);
  const unsigned char b2 = static_cast<unsigned char>(mask >> 8);
  const unsigned char b3 = static_cast<unsigned char>(mask);
  const unsigned char* count = ShingleBase::kBitCount;
  unsigned int dots = 0;
  unsigned char* p = start;
  if (end > start) {
    for (; end - p >= 4; p += 4) {
      p[0] &= b0;
      p[1] &= b1;
      p[2] &= b2;
      p[3] &= b3;
      dots += count[p[0]] + count[p[1]] + count[p[2]] + count[p[3]];
    }
    // The word loop leaves at most three bytes, so the mask's lowest byte is not needed here.
    const unsigned char tail[3] = {b0, b1, b2};
    for (unsigned i = 0; p < end; ++p, ++i) {
      *p &= tail[i];
      dots += count[*p];
    }
  }
  return dots;
}

namespace {

// Adds to *dotCount rather than setting it, so the caller must initialise it. The return value is
// the mask's low byte, not a count.
unsigned char Apply(uint32_t mask, unsigned int* dotCount, unsigned char* start, unsigned char* end) {
  const unsigned int dots = MaskWordAndCount(mask, start, end);
  if (dotCount) *dotCount += dots;
  return static_cast<unsigned char>(mask);
}

}  // namespace

// Null means either an unknown mode or a failed allocation.
Shingler* CreateTaperingShingler(unsigned char mode) {
  switch (mode) {
    case 23: return new (std::nothrow) Shingle50_tapering();
    case 24: return new (std::nothrow) Shingle_taperedge();
    case 25: return new (std::nothrow) Shingle50_taperedge();
    default: return nullptr;
  }
}

}  // namespace mono

// ---- Mode 23 ----

const uint32_t Shingle50_tapering::kRamp[40] = {
    0x00000000, 0x80000000, 0x80008000, 0x80100200, 0x80100200, 0x80808080, 0x82082080, 0x84210840,
    0x88888880, 0x88888880, 0x88888888, 0x92492480, 0x92492490, 0x92492492, 0x92492492, 0xAAAAAA00,
    0xAAAAAA80, 0xAAAAAAA0, 0xAAAAAAA8, 0xAAAAAAA8, 0x55555557, 0x55555557, 0x5555555F, 0x5555557F,
    0x555555FF, 0x6DB6DB6D, 0x6DB6DB6D, 0x6DB6DB6F, 0x6DB6DB7F, 0x77777777, 0x7777777F, 0x7777777F,
    0x7BDEF7BF, 0x7DF7DF7F, 0x7F7F7F7F, 0x7FEFFDFF, 0x7FEFFDFF, 0x7FFF7FFF, 0x7FFFFFFF, 0xFFFFFFFF,
};

Shingle50_tapering::Shingle50_tapering() { m_b2Passes = 2; }
Shingle50_tapering::~Shingle50_tapering() {}

// Four nozzles share a step, mirrored about the middle of each half: 0 to 3 give 0, 159 and 160
// give 39, 319 and 320 give 0. From 640 on, index 0 selects the zero mask and blanks the row.
unsigned Shingle50_tapering::RampIndex(unsigned short nozzle) {
  const unsigned n = nozzle;
  if (n >= 640) return 0;
  if (n % 320 < 160) return (n % 320) / 4;
  return ((639 - n) % 320) / 4;
}

uint16_t Shingle50_tapering::GetInitialMask(unsigned short swath, unsigned short, unsigned int rasterLine) {
  return StandardInitialMask(swath, rasterLine);
}

unsigned char Shingle50_tapering::Shingle(unsigned short, unsigned short, unsigned short nozzle,
                                          unsigned int* dotCount, unsigned char* start, unsigned char* end) {
  return mono::Apply(kRamp[RampIndex(nozzle)], dotCount, start, end);
}

// ---- Mode 24 ----

const uint32_t Shingle_taperedge::kRamp[32] = {
    0x00000000, 0x80000000, 0x20002000, 0x08010020, 0x80808080, 0x10410410, 0x84210840, 0x11111110,
    0x88888888, 0x24924920, 0x92492490, 0x49249249, 0x15555540, 0xAAAAAA80, 0x55555550, 0xAAAAAAA8,
    0x55555557, 0xAAAAAAAF, 0x5555557F, 0xEAAAAABF, 0xB6DB6DB6, 0x6DB6DB6F, 0xDB6DB6DF, 0x77777777,
    0xEEEEEEEF, 0x7BDEF7BF, 0xEFBEFBEF, 0x7F7F7F7F, 0xF7FEFFDF, 0xDFFFDFFF, 0x7FFFFFFF, 0xFFFFFFFF,
};

Shingle_taperedge::Shingle_taperedge() { m_b2Passes = 2; }
Shingle_taperedge::~Shingle_taperedge() {}

// Tapers one step per nozzle over the 32 nozzles at each end of a half: 5 gives 5, 300 gives 19,
// 630 gives 9. Every other nozzle gets 31, the densest mask.
unsigned Shingle_taperedge::EdgeIndex(unsigned short nozzle) {
  const unsigned n = nozzle;
  if (n <= 31) return n;
  if (n >= 288 && n <= 319) return 319 - n;
  if (n >= 320 && n <= 351) return n - 320;
  if (n >= 608 && n <= 639) return 639 - n;
  return 31;
}

unsigned char Shingle_taperedge::Shingle(unsigned short, unsigned short, unsigned short nozzle,
                                         unsigned int* dotCount, unsigned char* start, unsigned char* end) {
  return mono::Apply(kRamp[EdgeIndex(nozzle)], dotCount, start, end);
}

// ---- Mode 25 ----

const uint32_t Shingle50_taperedge::kSetA[32] = {
    0x00000000, 0x40000000, 0x00000400, 0x10000100, 0x04000040, 0x40040040, 0x10010010, 0x04104100,
    0x01041040, 0x41041040, 0x10410410, 0x44104104, 0x11041401, 0x51041041, 0x14410411, 0x14510414,
    0x41045141, 0x41145144, 0x04514514, 0x44514154, 0x11451451, 0x45145145, 0x14514515, 0x54514515,
    0x51451455, 0x45545545, 0x15515515, 0x51555515, 0x45555455, 0x55555155, 0x15555555, 0x55555555,
};

const uint32_t Shingle50_taperedge::kSetB[32] = {
    0x00000000, 0x80000000, 0x00000800, 0x20000200, 0x08000080, 0x80080080, 0x20020020, 0x08208200,
    0x02082080, 0x82082080, 0x20820820, 0x88208208, 0x22082082, 0xA2082082, 0x28820822, 0x28A20828,
    0x8208A282, 0x8228A288, 0x08A28A28, 0x88A28A28, 0x228A28A2, 0x8A28A28A, 0x28A28A2A, 0xA8A28A2A,
    0xA28A28AA, 0x8AA8AA8A, 0x2AA2AA2A, 0xA2AAAA2A, 0x8AAAA8AA, 0xAAAAA2AA, 0x2AAAAAAA, 0xAAAAAAAA,
};

Shingle50_taperedge::Shingle50_taperedge() { m_b2Passes = 4; }
Shingle50_taperedge::~Shingle50_taperedge() {}

unsigned char Shingle50_taperedge::Shingle(unsigned short maskIndex, unsigned short, unsigned short nozzle,
                                           unsigned int* dotCount, unsigned char* start, unsigned char* end) {
  // The sets share no bit, and at index 31 they add up to all 32, so odd and even mask indexes
  // fill each other's gaps.
  const uint32_t* set = (maskIndex == 1 || maskIndex == 3) ? kSetB : kSetA;
  return mono::Apply(set[Shingle_taperedge::EdgeIndex(nozzle)], dotCount, start, end);
}
