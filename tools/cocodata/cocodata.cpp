/*
 * Computes a complete colour correction data file from a small ink model, or loads one from disk.
 * The model turns ink amounts into Lab colours; the patch lists sample it, and the coefficient
 * matrices invert its derivatives, so patches and matrices fit together. MakeDefaultCoCoData
 * starts from a zeroed buffer and lets each Put function fill its own block, so bytes that none of
 * them writes stay zero. Values go in byte by byte, low byte first, whatever the byte order of the
 * host.
 */
#include "cocodata.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace cocodata {

namespace {

constexpr double kWhite[3] = {95.05, 100.0, 108.91};
// Share of the white that bare paper reflects. Without ink, X, Y and Z are all 0.92 of kWhite,
// which gives L of about 96.8 with a and b at 0.
constexpr double kPaper = 0.92;
constexpr double kCyan[3] = {0.26, 0.45, 0.80};
constexpr double kMagenta[3] = {0.62, 0.33, 0.60};
constexpr double kBlack = 0.08;  // what the three solids leave of every channel
constexpr double kDotGain = 0.15;
constexpr double kLightInk = 0.35;

// Chosen so that the three solids multiplied together leave kBlack in every channel: for channel
// 0, 0.08 / (0.26 * 0.62) is about 0.496.
double Yellow(int channel) { return kBlack / (kCyan[channel] * kMagenta[channel]); }

// Turns an amount of 0 to 255 into the covered share of the paper. The gain vanishes at both ends
// and is largest in the middle: 127.5 gives 0.5 + 0.15 * 0.25 = 0.5375.
double Coverage(double amount) {
  const double t = amount / 255.0;
  return t + kDotGain * t * (1.0 - t);
}

// The straight line takes over near zero, where the slope of the cube root grows without bound.
double F(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

tagLAB LabOf(const double xyz[3]) {
  const double fx = F(xyz[0] / kWhite[0]), fy = F(xyz[1] / kWhite[1]), fz = F(xyz[2] / kWhite[2]);
  return {static_cast<float>(116.0 * fy - 16.0), static_cast<float>(500.0 * (fx - fy)),
          static_cast<float>(200.0 * (fy - fz))};
}

// Yule-Nielsen (n = 2) Demichel mixture of inks with the given solid
// transmittances in each channel.
tagLAB Mixture(int inks, const double* const* transmittance, const double* amounts) {
  double xyz[3];
  for (int c = 0; c < 3; ++c) {
    double product = 1.0;
    for (int i = 0; i < inks; ++i) {
      const double a = Coverage(amounts[i]);
      // Each factor is the average of bare and inked paper for one ink, and their product covers
      // all overlaps of independently placed dots. The averages are taken on square roots, so the
      // product is squared below; full coverage then gives back the solid's own transmittance.
      product *= 1.0 - a + a * std::sqrt(transmittance[i][c]);
    }
    xyz[c] = kWhite[c] * kPaper * product * product;
  }
  return LabOf(xyz);
}

void PutF32(std::vector<uint8_t>& file, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Values out of range stick at the nearest limit instead of wrapping: 40000 is stored as 32767.
// Negative ones are stored in two's complement, so -2 becomes the bytes FE FF.
void PutS16(std::vector<uint8_t>& file, size_t at, int v) {
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  const uint16_t u = static_cast<uint16_t>(v);
  file[at] = static_cast<uint8_t>(u);
  file[at + 1] = static_cast<uint8_t>(u >> 8);
}

// Each patch takes 12 bytes. The length of the block is not checked here, so n has to be the
// number of patches it holds.
void PutLab(std::vector<uint8_t>& file, coco::CoCoBlock block, const tagLAB* patches, int n) {
  size_t at = coco::kDataBlocks[block].offset;
  for (int p = 0; p < n; ++p, at += 12) {
    PutF32(file, at, patches[p].L);
    PutF32(file, at + 4, patches[p].a);
    PutF32(file, at + 8, patches[p].b);
  }
}

void PutThresholds(std::vector<uint8_t>& file, coco::CoCoBlock tagBlock, uint16_t tag, const std::vector<float>& t) {
  const size_t at = coco::kDataBlocks[tagBlock].offset;
  PutS16(file, at, tag);
  for (size_t i = 0; i < t.size(); ++i) PutF32(file, at + 2 + 4 * i, t[i]);
}

// Lab of a function of `dims` coordinates and its derivative by each one:
// central differences over 8 units, one-sided at 0 and 255.
template <typename Lab>
void Jacobian(Lab lab, int dims, const double* at, double out[3][3]) {
  for (int d = 0; d < dims; ++d) {
    // All three coordinates are copied even when dims is 2, so at must point to three values.
    // Columns of out from dims onwards are left as they were.
    double lo[3] = {at[0], at[1], at[2]}, hi[3] = {at[0], at[1], at[2]};
    lo[d] = std::fmax(0.0, at[d] - 8.0);
    hi[d] = std::fmin(255.0, at[d] + 8.0);
    const tagLAB a = lab(lo), b = lab(hi);
    // The span is 16 inside the range but 8 at 0 and 255, so the division uses the distance really
    // covered.
    const double span = hi[d] - lo[d];
    out[0][d] = (b.L - a.L) / span;
    out[1][d] = (b.a - a.a) / span;
    out[2][d] = (b.b - a.b) / span;
  }
}

// Inverse of a 3 x 3 matrix; false when it is singular.
bool Invert3(const double m[3][3], double inv[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::fabs(det) < 1e-12) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // The cyclic indices give each cofactor its sign without a separate factor, and taking rows
      // from c and columns from r does the transposing. On a singular matrix inv is never touched.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  return true;
}

// Coefficients are stored as whole numbers of 1/256: 0.5 becomes 128, and the 16-bit range reaches
// to just under 128 either way.
constexpr int kDivisor = 256;

void PutModelHeader(std::vector<uint8_t>& file, size_t at) {
  for (int t = 0; t < 6; ++t) PutS16(file, at + 2 * t, kDivisor);
}

void PutCoefficients(std::vector<uint8_t>& file, size_t at, const double* linear) {
  for (int t = 0; t < 6; ++t) PutS16(file, at + 2 * t, t < 3 ? static_cast<int>(std::lround(linear[t] * kDivisor)) : 0);
}

void PutOneHeadModel(std::vector<uint8_t>& file) {
  size_t at = coco::kDataBlocks[coco::kOneHeadModel].offset;
  PutModelHeader(file, at);
  at += 12;
  auto lab = [](const double* c) { return ColorHeadLab(c[0], c[1], c[2]); };
  for (int cell = 0; cell < 125; ++cell) {
    // The cell number is read as three digits in base 5, the first ink slowest: cell 37 is 1, 2, 2
    // and stands for the amounts 64, 128, 128. The last step would be 256 and is held at 255.
    const double node[3] = {std::fmin(64.0 * (cell / 25), 255.0), std::fmin(64.0 * (cell / 5 % 5), 255.0),
                            std::fmin(64.0 * (cell % 5), 255.0)};
    double j[3][3], inv[3][3] = {};
    Jacobian(lab, 3, node, j);
    // The result may be ignored because inv starts at zero: a cell with a singular matrix gets
    // zero coefficients. Otherwise row r tells how much ink r changes per unit of L, a and b.
    Invert3(j, inv);
    for (int r = 0; r < 3; ++r, at += 12) PutCoefficients(file, at, inv[r]);
  }
}

void PutTwoHeadModel(std::vector<uint8_t>& file) {
  size_t at = coco::kDataBlocks[coco::kTwoHeadModel].offset;
  PutModelHeader(file, at);
  at += 12;
  auto lab = [](const double* c) { return PhotoHeadLab(c[0], c[1]); };
  for (int cell = 0; cell < 81; ++cell) {
    // Nine steps of 32 for each of two inks, so cell 40 is 128, 128. The third value is there only
    // because Jacobian copies three.
    const double node[3] = {std::fmin(32.0 * (cell / 9), 255.0), std::fmin(32.0 * (cell % 9), 255.0), 0.0};
    double j[3][3];
    Jacobian(lab, 2, node, j);
    // (J^T J)^-1 J^T for the 3 x 2 Jacobian.
    const double a = j[0][0] * j[0][0] + j[1][0] * j[1][0] + j[2][0] * j[2][0];
    const double b = j[0][0] * j[0][1] + j[1][0] * j[1][1] + j[2][0] * j[2][1];
    const double d = j[0][1] * j[0][1] + j[1][1] * j[1][1] + j[2][1] * j[2][1];
    // a, b and d are the entries of the symmetric J^T J, so its inverse is d, -b, -b, a over det.
    // This gives the least-squares answer for two inks from three Lab differences; rows stays zero
    // when det is too small.
    const double det = a * d - b * b;
    double rows[2][3] = {};
    if (std::fabs(det) > 1e-12)
      for (int k = 0; k < 3; ++k) {
        rows[0][k] = (d * j[k][0] - b * j[k][1]) / det;
        rows[1][k] = (a * j[k][1] - b * j[k][0]) / det;
      }
    for (int r = 0; r < 2; ++r, at += 12) PutCoefficients(file, at, rows[r]);
  }
}

void PutCoefficientTables(std::vector<uint8_t>& file) {
  static const int kPercentOfPaper[8] = {100, 95, 90, 90, 90, 0, 100, 95};
  for (int p = 0; p < 8; ++p)
    for (int t = 0; t < 2; ++t) {
      // The second table of each pair takes the percentage as it is, the first 80% of it: 95 gives
      // 76 and 95. Every byte of a table has the same value.
      const int percent = t == 1 ? kPercentOfPaper[p] : static_cast<int>(std::lround(0.8 * kPercentOfPaper[p]));
      std::memset(&file[coco::kOneHeadCoefficients + 2 * coco::kOneHeadTableBytes * p + coco::kOneHeadTableBytes * t],
                  percent, coco::kOneHeadTableBytes);
      std::memset(&file[coco::kTwoHeadCoefficients + 2 * coco::kTwoHeadTableBytes * p + coco::kTwoHeadTableBytes * t],
                  percent, coco::kTwoHeadTableBytes);
    }
}

}  // namespace

tagLAB ColorHeadLab(double c, double m, double y) {
  double yellow[3];
  for (int ch = 0; ch < 3; ++ch) yellow[ch] = Yellow(ch);
  const double* inks[3] = {kCyan, kMagenta, yellow};
  const double amounts[3] = {c, m, y};
  return Mixture(3, inks, amounts);
}

tagLAB PhotoHeadLab(double lightCyan, double lightMagenta) {
  double lc[3], lm[3];
  for (int ch = 0; ch < 3; ++ch) {
    // Raising a transmittance to the power 0.35 keeps 35% of the ink's density: 0.26 becomes about
    // 0.62.
    lc[ch] = std::pow(kCyan[ch], kLightInk);
    lm[ch] = std::pow(kMagenta[ch], kLightInk);
  }
  const double* inks[2] = {lc, lm};
  const double amounts[2] = {lightCyan, lightMagenta};
  return Mixture(2, inks, amounts);
}

tagLAB SensorReading(const tagLAB& r) { return {r.L * 0.985f, r.a * 0.96f, r.b * 0.96f}; }

// Patches 0 to 26 are a grid of three levels per ink, 27 to 38 four ramp steps for each single
// ink, 39 to 44 equal amounts of all three. Patch 14 is 128, 128, 255 and patch 33 is 168 of the
// second ink. The tables end at patch 56, so p must lie between 0 and 56.
void CmyPatchAmounts(int p, double out[3]) {
  static const double kRamp[4] = {42, 84, 168, 210};
  static const double kGrey[6] = {32, 64, 96, 160, 192, 224};
  static const double kMonitorLevel[4] = {32, 96, 160, 224};
  static const double kMonitorChange[4] = {-6, -8, -12, -16};
  out[0] = out[1] = out[2] = 0.0;
  if (p < 27) {
    const double levels[3] = {0, 128, 255};
    out[0] = levels[p / 9];
    out[1] = levels[p / 3 % 3];
    out[2] = levels[p % 3];
  } else if (p < 39) {
    out[(p - 27) / 4] = kRamp[(p - 27) % 4];
  } else if (p < 45) {
    out[0] = out[1] = out[2] = kGrey[p - 39];
  } else {
    const int group = (p - 45) / 3, ink = (p - 45) % 3;
    // Three patches share a level and each lowers one ink: patch 50 has group 1 and ink 2, giving
    // 96, 96, 88.
    out[0] = out[1] = out[2] = kMonitorLevel[group];
    out[ink] += kMonitorChange[group];
  }
}

void ReferenceCmyPatches(tagLAB out[coco::kCmyPatches]) {
  for (int p = 0; p < coco::kCmyPatches; ++p) {
    double a[3];
    CmyPatchAmounts(p, a);
    out[p] = ColorHeadLab(a[0], a[1], a[2]);
  }
}

// The nominal values are the reference ones as SensorReading reports them, so the two lists differ
// by its fixed factors alone.
void NominalCmyPatches(tagLAB out[coco::kCmyPatches]) {
  ReferenceCmyPatches(out);
  for (int p = 0; p < coco::kCmyPatches; ++p) out[p] = SensorReading(out[p]);
}

void ReferenceKcmPatches(tagLAB out[coco::kKcmPatches]) {
  // The first ink changes slowest, in steps of 42.5: patch 16 has r = 2 and s = 2, so 85 of each.
  for (int r = 0; r < 7; ++r)
    for (int s = 0; s < 7; ++s) out[7 * r + s] = PhotoHeadLab(255.0 * r / 6.0, 255.0 * s / 6.0);
}

void NominalKcmPatches(tagLAB out[coco::kKcmPatches]) {
  ReferenceKcmPatches(out);
  for (int p = 0; p < coco::kKcmPatches; ++p) out[p] = SensorReading(out[p]);
}

std::vector<float> CmyThresholds() {
  // Entries not set below stay 0, among them 10 to 12 and 25 to 27. The positions are part of the
  // file layout, as PutThresholds writes the list in order after the tag.
  std::vector<float> t(coco::kCmyThresholdCount, 0.0f);
  t[0] = 8.0f;
  for (int i = 1; i <= 9; ++i) t[i] = 4.0f;    // ramp steps
  for (int i = 13; i <= 21; ++i) t[i] = 6.0f;  // grid steps
  for (int i = 22; i <= 24; ++i) t[i] = 4.0f;  // grey ramp
  for (int i = 28; i <= 30; ++i) t[i] = 5.0f;  // monitor against grey
  t[31] = 3.0f;                                // paper white
  t[32] = t[33] = 2.0f;
  return t;
}

std::vector<float> KcmThresholds() {
  std::vector<float> t(coco::kKcmThresholdCount, 0.0f);
  t[0] = 8.0f;
  for (int i = 4; i <= 9; ++i) t[i] = 6.0f;  // grid steps
  t[10] = 3.0f;                              // paper white
  t[11] = t[12] = 2.0f;
  return t;
}

std::vector<uint8_t> MakeDefaultCoCoData() {
  std::vector<uint8_t> file(kCoCoDataFileSize, 0);
  for (int ink = 0; ink < 3; ++ink)
    for (int v = 0; v < 256; ++v) {
      // Both directions are the identity, so a coordinate equals its ink amount and the
      // derivatives by ink amount need no conversion.
      file[coco::kCoordinateToInkTables + 256 * ink + v] = static_cast<uint8_t>(v);
      file[coco::kInkToCoordinateTables + 256 * ink + v] = static_cast<uint8_t>(v);
    }
  tagLAB cmy[coco::kCmyPatches], kcm[coco::kKcmPatches];
  // The arrays are used twice, so the nominal patches must be in the file before the reference
  // ones overwrite them.
  NominalCmyPatches(cmy);
  PutLab(file, coco::kNominalCmy, cmy, coco::kCmyPatches);
  ReferenceCmyPatches(cmy);
  PutLab(file, coco::kReferenceCmy, cmy, coco::kCmyPatches);
  NominalKcmPatches(kcm);
  PutLab(file, coco::kNominalKcm, kcm, coco::kKcmPatches);
  ReferenceKcmPatches(kcm);
  PutLab(file, coco::kReferenceKcm, kcm, coco::kKcmPatches);
  PutOneHeadModel(file);
  PutTwoHeadModel(file);
  PutCoefficientTables(file);
  PutThresholds(file, coco::kCmyThresholdTag, coco::kCmyThresholdTagValue, CmyThresholds());
  PutThresholds(file, coco::kKcmThresholdTag, coco::kKcmThresholdTagValue, KcmThresholds());
  return file;
}

bool ReadFileUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // One byte more than the limit is asked for, so a file that is too long shows itself without
  // being read whole. With a limit of 65536, a file of 70000 bytes yields 65537 and is refused; an
  // empty file is accepted.
  out.assign(limit + 1, 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  return out.size() <= limit;
}

bool LoadCoCoData(const std::string& path, std::vector<uint8_t>& out) {
  if (path.empty()) {
    out = MakeDefaultCoCoData();
    return true;
  }
  // ReadFileUpTo refuses only longer files, so the size is compared again to refuse shorter ones.
  // After a failure out may hold part of the file.
  return ReadFileUpTo(path, kCoCoDataFileSize, out) && out.size() == kCoCoDataFileSize;
}

}  // namespace cocodata
