// The default colour-correction data file of the pa08 family, computed from
// a documented model (no measured data, no file from elsewhere).
//
// Nominal colour head (the reference space). Paper reflects 0.92 of the
// white point (95.05, 100, 108.91) in X, Y and Z alike. Each ink filters
// the three channels by its solid transmittance:
//   cyan    (0.26, 0.45, 0.80)
//   magenta (0.62, 0.33, 0.60)
//   yellow  0.08 / (cyan x magenta) per channel = (0.496, 0.539, 0.167),
// so the three solids together take 0.08 of every channel and print a
// neutral black. An amount x (0..255, ink = coordinate) covers
// a = t + 0.15 t (1 - t), t = x / 255 (dot gain), and inks combine as a
// Yule-Nielsen Demichel mixture with n = 2 in every channel:
//   V = paper x prod_i (1 - a_i + a_i T_i^(1/2))^2.
// The photo head's light cyan and light magenta are the same inks diluted:
// T_light = T^0.35. Colours are CIE L*a*b* against the white point.
//
// The device's sensor reads L* 1.5 % low and a*, b* 4 % low: the nominal
// patches (blocks 0 and 3) are the sensor's reading of the reference
// patches (blocks 1 and 4).
//
// The rest of the file:
// - coordinate-to-ink and ink-to-coordinate tables: the identity (the
//   colour tables hold ink amounts already);
// - check thresholds (tags 19 and 8): largest mean difference 8, ramp steps
//   4, grid steps 6, grey ramp 4, monitor against grey 5, paper white 3, 2,
//   2 (L*, a*, b*); slots the check does not read are 0;
// - one-head model (block 2): divisors 256; per cell of the 5 x 5 x 5 grid
//   the inverse of the head's Jacobian d(L*, a*, b*) / d(C, M, Y) at the
//   cell (central differences over 8 units, one-sided at the ends), so a
//   Lab displacement maps to a coordinate displacement; no product terms;
// - two-head model (block 5): the same for the 9 x 9 light-ink grid with
//   the least-squares inverse (J^T J)^-1 J^T of the 3 x 2 Jacobian;
// - coefficient tables: every byte of a table is its percentage, by paper
//   (plain 100, coated 95, glossy 90, papers 3 and 4 90, transparency 0,
//   iron-on 100, greeting card 95) and table (1: as listed; 0: 80 % of it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pa08/coco/cocotypes.h"

namespace cocodata {

// Reference-space colour of the nominal colour head at coordinates 0..255.
tagLAB ColorHeadLab(double c, double m, double y);
// Of the nominal photo head's two light inks (bin planes 4 and 5).
tagLAB PhotoHeadLab(double lightCyan, double lightMagenta);
// What the device's sensor reads for a reference colour.
tagLAB SensorReading(const tagLAB& reference);

// Ink amounts C, M, Y of patch p of the 57-patch set.
void CmyPatchAmounts(int patch, double out[3]);
// The patch sets of the data file.
void ReferenceCmyPatches(tagLAB out[coco::kCmyPatches]);
void NominalCmyPatches(tagLAB out[coco::kCmyPatches]);
void ReferenceKcmPatches(tagLAB out[coco::kKcmPatches]);
void NominalKcmPatches(tagLAB out[coco::kKcmPatches]);

// Threshold floats as the file stores them (55 CMY, 22 Kcm).
std::vector<float> CmyThresholds();
std::vector<float> KcmThresholds();

// The whole file, kCoCoDataFileSize bytes.
std::vector<uint8_t> MakeDefaultCoCoData();

// For the tools: a whole file of at most `limit` bytes (false when it
// cannot be read or is longer), and the data file a tool works with, the
// default one for an empty path, else the named file of exactly
// kCoCoDataFileSize bytes.
bool ReadFileUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& out);
bool LoadCoCoData(const std::string& path, std::vector<uint8_t>& out);

}  // namespace cocodata
