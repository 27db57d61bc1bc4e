// Helpers of the colour-correction tests: the default data file and patch
// sets of the computed model, printhead blocks made by the encoder,
// threshold blocks, Lab comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cocodata.h"
#include "pa08/coco/cocotypes.h"
#include "recordencoder.h"

namespace cocotest {

using Bytes = std::vector<uint8_t>;
using LabSet = std::vector<tagLAB>;

// The default data file, made once per test binary.
inline const Bytes& DefaultData() {
  static const Bytes data = cocodata::MakeDefaultCoCoData();
  return data;
}

// Tetrahedral interpolation on the correction grid (nodes 0, 64, 128, 192,
// 255 per axis) written as barycentric weights of the sorted fractions: the
// cell's corners reached by stepping the axes with the largest fractions
// first. node(i) is the value of grid node i, (i0 x 5 + i1) x 5 + i2.
template <typename Node>
double ReferenceTetrahedral(const int v[3], Node node) {
  const int nodes[5] = {0, 64, 128, 192, 255};
  int lo[3];
  double f[3];
  for (int k = 0; k < 3; ++k) {
    int c = 0;
    while (c < 3 && v[k] >= nodes[c + 1]) ++c;
    lo[k] = c;
    f[k] = double(v[k] - nodes[c]) / double(nodes[c + 1] - nodes[c]);
  }
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
  const double w[4] = {1 - f[order[0]], f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
  int corner[3] = {lo[0], lo[1], lo[2]};
  double sum = 0;
  for (int s = 0; s < 4; ++s) {
    if (s > 0) corner[order[s - 1]] += 1;
    sum += w[s] * node((corner[0] * 5 + corner[1]) * 5 + corner[2]);
  }
  return sum;
}

inline LabSet NominalCmy() {
  LabSet s(coco::kCmyPatches);
  cocodata::NominalCmyPatches(s.data());
  return s;
}
inline LabSet NominalKcm() {
  LabSet s(coco::kKcmPatches);
  cocodata::NominalKcmPatches(s.data());
  return s;
}

// The values a record can carry: each component through its byte.
inline LabSet Quantised(const LabSet& set) {
  LabSet out;
  for (const tagLAB& p : set)
    out.push_back(cocorecord::DecodeBytes(cocorecord::EncodeL(p.L), cocorecord::EncodeA(p.a), cocorecord::EncodeB(p.b)));
  return out;
}

// A threshold block as the data file holds it: tag, then little-endian floats.
inline Bytes ThresholdBlock(uint16_t tag, const std::vector<float>& values) {
  Bytes b{static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8)};
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  return b;
}

inline void PutF32(Bytes& file, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline ::testing::AssertionResult LabNear(const tagLAB& a, const tagLAB& b, float tolerance) {
  const float d = std::fmax(std::fabs(a.L - b.L), std::fmax(std::fabs(a.a - b.a), std::fabs(a.b - b.b)));
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.L << ", " << a.a << ", " << a.b << ") vs (" << b.L << ", " << b.a
                                       << ", " << b.b << ")";
}

inline bool SameLab(const tagLAB& a, const tagLAB& b) { return a.L == b.L && a.a == b.a && a.b == b.b; }

}  // namespace cocotest
