/*
 * Reads the correction data file, finds coefficient tables in it by media and quality, and expands
 * measured patch sets into denser ones. The 57-patch set goes through an ink model to 149 patches,
 * and a square two-ink plane goes through bilinear interpolation to 81. The readers decode
 * little-endian bytes, so they must not be given a buffer that the byte-order conversion has
 * rewritten on a big-endian host.
 */
#include "pa08/coco/coco.h"

#include <cvn/bytereader.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "pa08/coco/neugmodel3.h"

// ---------------------------------------------------------------- data file

const unsigned char* CoCoDataFile::Bytes(size_t offset, size_t n) const {
  // Comparing n with what is left after offset, not offset + n with the size, keeps a huge n from
  // wrapping round the check.
  if (!m_pData || offset > kCoCoDataFileSize || n > kCoCoDataFileSize - offset) return nullptr;
  return m_pData + offset;
}

const unsigned char* CoCoDataFile::Block(coco::CoCoBlock block) const {
  if (block < 0 || block >= coco::kBlockCount) return nullptr;
  const coco::CoCoDataBlock& row = coco::kDataBlocks[block];
  return Bytes(row.offset, size_t{row.count} * row.size);
}

int16_t CoCoDataFile::S16(size_t offset) const {
  cvn::ByteReader r(Bytes(offset, 2), 2);
  uint16_t v = 0;
  return r.u16le(v) ? static_cast<int16_t>(v) : 0;
}

float CoCoDataFile::F32(size_t offset) const {
  cvn::ByteReader r(Bytes(offset, 4), 4);
  uint32_t v = 0;
  if (!r.u32le(v)) return 0.0f;
  float f;
  // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
  // forbid.
  std::memcpy(&f, &v, sizeof f);
  return f;
}

bool CoCoDataFile::LabBlock(coco::CoCoBlock block, tagLAB* out, int count) const {
  // Just these four blocks are taken as Lab data: three 4-byte floats per patch, so patch p starts
  // 12 * p bytes into its block.
  if (block != coco::kNominalCmy && block != coco::kReferenceCmy && block != coco::kNominalKcm &&
      block != coco::kReferenceKcm)
    return false;
  const coco::CoCoDataBlock& row = coco::kDataBlocks[block];
  // With the whole block known to lie inside the file, the reads below cannot fall back to F32's 0
  // for a short read.
  if (count < 0 || static_cast<uint32_t>(count) * 3 > row.count || !Bytes(row.offset, size_t{row.count} * 4))
    return false;
  // Patches are stored as they are read, so after a false return out may hold some of them.
  for (int p = 0; p < count; ++p) {
    const size_t at = row.offset + static_cast<size_t>(p) * 12;
    out[p] = {F32(at), F32(at + 4), F32(at + 8)};
    // A NaN would pass every comparison of the check unnoticed.
    if (!std::isfinite(out[p].L) || !std::isfinite(out[p].a) || !std::isfinite(out[p].b)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- CoCo

const coco::CoCoDataBlock CoCo::mCoCoDataBlockInfo[coco::kBlockCount] = {
    coco::kDataBlocks[0], coco::kDataBlocks[1], coco::kDataBlocks[2], coco::kDataBlocks[3], coco::kDataBlocks[4],
    coco::kDataBlocks[5], coco::kDataBlocks[6], coco::kDataBlocks[7], coco::kDataBlocks[8], coco::kDataBlocks[9],
};

CoCo::CoCo()
    : mSafeguardOn(true),
      mMaxDelta(30),
      mMaxSlope(0.15f),
      mSlopeBand(0.1f),
      mMaxReverseSlope(0.0f),
      mFactorBase(0.15f),
      mMaxCrossTalkSlope(0.05f),
      mMinCrossTalk(0) {}

CoCo::~CoCo() = default;

// Decodes each element as little-endian and writes it back in host order, in place. On a
// big-endian host a second call would reverse the bytes again, so convert a buffer once. No length
// is checked: the buffer must reach the end of the furthest block.
void CoCo::ConvertDataBlocks(unsigned char* dataFile, bool bigEndianHost) {
  if (!dataFile) return;
  for (const coco::CoCoDataBlock& row : mCoCoDataBlockInfo) {
    for (uint32_t e = 0; e < row.count; ++e) {
      unsigned char* p = dataFile + row.offset + static_cast<size_t>(e) * row.size;
      uint32_t v = 0;
      for (uint32_t i = row.size; i-- > 0;) v = (v << 8) | p[i];
      for (uint32_t i = 0; i < row.size; ++i) {
        // The bytes 34 12 give v = 0x1234; a big-endian host stores 12 34, a little-endian one 34
        // 12 again.
        const uint32_t shift = 8 * (bigEndianHost ? row.size - 1 - i : i);
        p[i] = static_cast<unsigned char>(v >> shift);
      }
    }
  }
}

void CoCo::MakeCoCoBinEndianIndependant(unsigned char* dataFile) {
  const uint16_t probe = 1;
  // The first byte in memory of a 16-bit 1 is 0 when the high byte comes first.
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  ConvertDataBlocks(dataFile, first == 0);
}

// Yields the paper row and which of its two tables to use. Either output may be null.
void CoCo::GetHostCocoPaerQuality(unsigned char media, unsigned char quality, unsigned char* paper,
                                  unsigned char* table) {
  // Paper index by media code; codes without a row are plain paper.
  static const unsigned char kPaperOfMedia[] = {
      0,  // 0
      0,  // 1 plain
      1,  // 2 coated
      2,  // 3 glossy
      5,  // 4 transparency
      6,  // 5 iron-on transfer
      7,  // 6 greeting card
      3,  // 7
      4,  // 8
      2,  // 9
      0, 0, 0,  // 10, 11, 12
      2,  // 13
      1,  // 14
      1,  // 15
  };
  const unsigned char p = media < sizeof kPaperOfMedia ? kPaperOfMedia[media] : 0;
  unsigned char t = 0;
  if (quality == 4) {
    t = 1;
  } else if (quality == 3) {
    const bool glossyKind = media == 3 || media == 7 || media == 8 || media == 9;
    t = glossyKind ? 0 : 1;
  }
  if (paper) *paper = p;
  if (table) *table = t;
}

// Tables lie paper by paper, two to a paper, so the offset is (2 * p + t) table sizes past the
// base. Media 3 at quality 4 gives p = 2 and t = 1, hence index 5.
size_t CoCo::CoefficientTableOffset(bool twoHeads, int32_t media, int32_t quality) {
  unsigned char p = 0, t = 0;
  GetHostCocoPaerQuality(static_cast<unsigned char>(media), static_cast<unsigned char>(quality), &p, &t);
  if (twoHeads) return coco::kTwoHeadCoefficients + 2 * coco::kTwoHeadTableBytes * p + coco::kTwoHeadTableBytes * t;
  return coco::kOneHeadCoefficients + 2 * coco::kOneHeadTableBytes * p + coco::kOneHeadTableBytes * t;
}

unsigned char* CoCo::GetCoefficientTable(bool twoHeads, int32_t media, int32_t quality, unsigned char* dataFile) {
  return dataFile ? dataFile + CoefficientTableOffset(twoHeads, media, quality) : nullptr;
}

// Side of a square of n entries, or 0 if n is no square. The 0.1 makes up for a root just under a
// whole number, and squaring back rejects the rest: 50 gives 7.17, then 7, and 49 is not 50.
int CoCo::DataNumToPlaneDim(int n) {
  if (n < 0) return 0;
  const int d = static_cast<int>(std::sqrt(static_cast<double>(n)) + 0.1);
  return d * d == n ? d : 0;
}

// pow can return slightly under 5 for 125, which truncation alone would turn into 4.
int CoCo::DataNumToCubeDim(int n) {
  if (n < 0) return 0;
  const int d = static_cast<int>(std::pow(static_cast<double>(n), 1.0 / 3.0) + 0.1);
  return d * d * d == n ? d : 0;
}

int CoCo::isCube(int n) { return DataNumToCubeDim(n); }

// ---------------------------------------------------------------- expansions

namespace {

// The 57-patch layout: the single-ink ramps (paper, 42, 84, grid 128, 168,
// 210, grid 255) and the grey ramp (paper, 32, 64, 96, grid 128, 160, 192,
// 224, grid 255).
constexpr int kCyanRamp[7] = {0, 27, 28, 9, 29, 30, 18};
constexpr int kMagentaRamp[7] = {0, 31, 32, 3, 33, 34, 6};
constexpr int kYellowRamp[7] = {0, 35, 36, 1, 37, 38, 2};
constexpr unsigned char kRampAmounts[7] = {0, 42, 84, 128, 168, 210, 255};
// These levels form patches 0..26 at 9 * cyan + 3 * magenta + yellow, which is why the cyan ramp
// picks up patches 9 and 18.
constexpr unsigned char kGridLevels[3] = {0, 128, 255};
constexpr int kGreyRamp[9] = {0, 39, 40, 41, 13, 42, 43, 44, 26};
// The multiples of 16 that the five-level grid does not already hold.
constexpr int kGreyLevels[12] = {16, 32, 48, 80, 96, 112, 144, 160, 176, 208, 224, 240};
constexpr int kMonitorFirst = 45;   // monitor patches 45..56 of the 57-set
constexpr int kGrey149First = 125;  // grey levels 125..136 of the 149-set
constexpr int kMonitor149First = 137;

tagCOLOR_VAL ToXyz(const tagLAB& lab) {
  tagCOLOR_VAL v;
  NeugModel3::LabToXyz(lab.L, lab.a, lab.b, &v.X, &v.Y, &v.Z);
  return v;
}

}  // namespace

// Fills 125 grid patches from the model, 12 greys from the grey ramp and 12 copied monitor
// patches. A failure midway leaves patches149 partly written.
bool CoCo::GetCmy149From57Data(int n, const tagLAB* patches57, tagLAB* patches149) {
  if (n != coco::kCmyPatches || !patches57 || !patches149) return false;
  std::unique_ptr<NeugModel3> model(new (std::nothrow) NeugModel3());
  if (!model) return false;
  tagCOLOR_VAL corners[27];
  for (int i = 0; i < 27; ++i) corners[i] = ToXyz(patches57[i]);
  tagCOLOR_VAL ramps[3][7];
  const int* const rampPatches[3] = {kCyanRamp, kMagentaRamp, kYellowRamp};
  for (int ink = 0; ink < 3; ++ink)
    for (int s = 0; s < 7; ++s) ramps[ink][s] = ToXyz(patches57[rampPatches[ink][s]]);
  if (!model->SetupModel(3, 3, kGridLevels, 7, kRampAmounts, &ramps[0][0], corners)) return false;

  const float e = 1.0f / model->GetPower();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k) {
        // Steps 0..4 give 0, 64, 128, 192 and 255; without the cap 256 would wrap to 0 in a byte.
        const auto level = [](int step) { return static_cast<unsigned char>(step * 64 > 255 ? 255 : step * 64); };
        tagLAB& out = patches149[25 * i + 5 * j + k];
        if (!model->DcToLab({{level(i), level(j), level(k)}}, e, &out.L, &out.a, &out.b)) return false;
      }
  tagLAB grey[9];
  for (int s = 0; s < 9; ++s) grey[s] = patches57[kGreyRamp[s]];
  // Ramp nodes lie 255 / 8 = 31.875 apart, so level 16 falls at 0.502, about halfway between paper
  // and patch 39.
  for (int g = 0; g < 12; ++g) patches149[kGrey149First + g] = LinearInterp1DLab(9, 255, grey, kGreyLevels[g]);
  for (int m = 0; m < 12; ++m) patches149[kMonitor149First + m] = patches57[kMonitorFirst + m];
  return true;
}

bool CoCo::GetKcm81From49Data(int n, const tagLAB* patches, tagLAB* patches81) {
  const int d = DataNumToPlaneDim(n);
  // A side of 0 covers both an empty set and a count that is no square.
  if (d == 0 || !patches || !patches81) return false;
  for (int r = 0; r < 9; ++r)
    for (int s = 0; s < 9; ++s) {
      tagLAB& out = patches81[9 * r + s];
      const int a = r * 32 > 255 ? 255 : r * 32, b = s * 32 > 255 ? 255 : s * 32;
      // For d = 7, level 128 lies at 128 * 6 / 255 = 3.01, just past node 3. The source is read
      // for each output patch, so the two arrays must not overlap.
      LinearInterp2DLab(a, b, 255, d, patches, &out.L, &out.a, &out.b);
    }
  return true;
}
