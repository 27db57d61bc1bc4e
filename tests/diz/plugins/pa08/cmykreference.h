// A slow model of the four- and six-plane kernels, written position by
// position the way the kernels' line procedure reads: every position decides
// all planes before the next one, with plain integer arithmetic and its own
// split tables. The kernels walk plane by plane, phase by phase, with shift
// masks and staged dots; a kernel that agrees with this model bit for bit
// and row entry for row entry over random pages walks its positions, phases,
// noise and row edges right.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pa08/diffusion.h"
#include "pa08/thresholds.h"

namespace ref {

using pa08ht::Share;
using pa08ht::ToneTable;

enum Density { kFull, k075, kHalf, kQuarter, kEighth, kSilent };

struct DensityRule {
  int m;
  const int32_t* startup;
  const int32_t* random;  // null: bank 0
  ToneTable (*tones)();
};

inline DensityRule RuleOf(Density d) {
  switch (d) {
    case kFull: return {16, Startup100_1x1, Random100, pa08ht::ToneWeights100};
    case k075: return {12, Startup50_1x1, Random50, pa08ht::ToneWeights50};
    case kHalf: return {8, Startup50_1x1, Random50, pa08ht::ToneWeights50};
    case kQuarter: return {4, Startup25_1x1, Random25, pa08ht::ToneWeights25};
    case kEighth: return {2, Startup12_5_1x1, nullptr, pa08ht::ToneWeights25Y};
    case kSilent: break;
  }
  return {0, nullptr, nullptr, nullptr};
}

// How the kernel lays its decisions.
enum class Shape {
  kPlain,      // f positions a column, one row per plane
  kMixed,      // 2 f positions a column; black's two decisions share a bit
  kTiled,      // f positions a column over a Q x R tile
  kTwoPhase,   // one decision a column at scale 1, phase = line parity
  kMixedFour,  // two colour decisions and one unsplit black one a column
};

struct Model {
  const char* name;
  unsigned planes;
  Density density[6];  // by contone plane C, M, Y, K, c, m
  bool coupled;
  Shape shape;
  unsigned Q, R;       // tile across, down (kTiled; kTwoPhase, kMixedFour: 1, 2)
  unsigned colourStep, blackStep;  // kTwoPhase: output positions a column
  unsigned rowsTimes;  // plain rows: positions times this (the six-plane rows hold three lines' worth)
};

// The split of level L over P phases, from the filling orders.
inline std::vector<int> Split(unsigned P, int L) {
  std::vector<int> s(P, 0);
  if (P == 1) {
    s[0] = L;
    return s;
  }
  const int cap = P == 2 ? 24 : P == 4 ? 16 : 32;
  if (L >= cap) return std::vector<int>(P, L);
  int ink = static_cast<int>(P) * L;
  auto pour = [&](std::vector<unsigned> order, int each) {
    for (unsigned phase : order) {
      const int take = std::min(ink, each);
      s[phase] = take;
      ink -= take;
    }
  };
  if (P == 2) {
    pour({0, 1}, 24);
  } else if (P == 4) {
    pour({0, 2, 1, 3}, 16);
  } else {
    pour({0, 4, 2, 6}, 32);
    const int pair1 = std::min(ink, 64) / 2;
    s[1] = s[5] = pair1;
    ink -= 2 * pair1;
    s[3] = s[7] = ink / 2;
  }
  return s;
}

inline int Wrap(int v) { return static_cast<int16_t>(v); }

inline int SharePart(int e, Share s) { return s.c4 * (e >> 2) + s.c8 * (e >> 3) + s.c16 * (e >> 4); }

inline const pa08ht::ToneRange& ToneOf(ToneTable t, int level) {
  for (unsigned i = 0; i < t.count; ++i)
    if (level >= t.ranges[i].first && level <= t.ranges[i].last) return t.ranges[i];
  return t.ranges[0];
}

inline int Threshold(const DensityRule& r, int level, uint32_t i) {
  return r.startup[level] + rand_nos[(r.random ? r.random[level] : 0) * 1024 + i];
}

// Below share into `below`, behind share added to `behind`; answers E.
inline int Diffuse(int e, const DensityRule& r, int classLevel, int16_t& below, int16_t& behind) {
  const pa08ht::ToneRange& t = ToneOf(r.tones(), classLevel);
  const int B = SharePart(e, t.below), H = SharePart(e, t.behind);
  below = static_cast<int16_t>(B);
  behind = static_cast<int16_t>(Wrap(behind + H));
  return e - B - H;
}

class Kernel {
 public:
  Kernel(const Model& m, uint32_t f, uint32_t W) : m_(m), f_(f), W_(W) {
    const unsigned phases = PhasesPerPlane();
    rows_.assign(m.planes, std::vector<std::vector<int16_t>>(phases, std::vector<int16_t>(RowCells(), 0)));
    running_.assign(m.planes, std::vector<int>(phases, 0));
    dots_.assign(m.planes, 0);
  }

  unsigned PhasesPerPlane() const {
    return m_.shape == Shape::kPlain || m_.shape == Shape::kMixed ? 1 : m_.Q * m_.R;
  }
  size_t RowCells() const {
    switch (m_.shape) {
      case Shape::kPlain: return size_t{m_.rowsTimes} * f_ * W_ + 2;
      case Shape::kMixed: return size_t{2} * f_ * W_ + 2;
      case Shape::kTiled: return size_t{f_} * W_ / m_.Q + 2;
      case Shape::kTwoPhase:
      case Shape::kMixedFour:
        // The six-plane two-phase kernel sizes its rows by (f W) / 2.
        return m_.planes == 6 ? size_t{f_} * W_ / 2 + 2 : size_t{f_} * W_ + 2;
    }
    return 0;
  }
  // Output bytes of a colour and of a further plane, as the element sets them.
  uint32_t ColourBytes() const {
    const uint64_t positions = m_.shape == Shape::kMixed || Mixed127() ? 2ull * f_ * W_ : uint64_t{f_} * W_;
    return static_cast<uint32_t>((positions + 7) / 8);
  }
  uint32_t FurtherBytes() const { return static_cast<uint32_t>((uint64_t{f_} * W_ + 7) / 8); }
  uint32_t OutputBytes() const { return 3 * ColourBytes() + (m_.planes - 3) * FurtherBytes(); }

  // Output plane offset of contone plane p.
  size_t OutOffset(unsigned p) const {
    if (m_.planes == 4) return size_t{p} * ColourBytes();
    static const unsigned kFurther[6] = {0, 0, 0, 3, 1, 2};
    return (p < 3 ? size_t{p} : 2) * ColourBytes() + size_t{kFurther[p]} * FurtherBytes();
  }

  std::vector<uint8_t> Convert(const std::vector<uint8_t>& in, uint32_t y, uint32_t start, uint32_t end) {
    out_.assign(OutputBytes(), 0);
    in_ = &in;
    end = std::min(end, W_);
    start = std::min(start, W_);
    i_ = static_cast<uint32_t>(rand_nos[y % 1024]) % 1024;
    if (m_.shape == Shape::kPlain || m_.shape == Shape::kMixed)
      PlainLine(y, start, end);
    else
      TiledLine(y, start, end);
    return out_;
  }

  const Model& m_;
  uint32_t f_, W_;
  std::vector<std::vector<std::vector<int16_t>>> rows_;  // [plane][phase][cell]
  std::vector<std::vector<int>> running_;                // [plane][phase]
  std::vector<int32_t> dots_;

 private:
  bool Mixed127() const { return m_.shape == Shape::kMixedFour || (m_.shape == Shape::kTwoPhase && m_.colourStep == 2 && m_.planes == 4); }
  int Level(unsigned p, uint32_t x) const { return (*in_)[size_t{p} * W_ + x]; }
  void SetBit(unsigned p, uint64_t X) { out_[OutOffset(p) + X / 8] |= static_cast<uint8_t>(0x80 >> (X % 8)); }
  bool PairPlane(unsigned p) const { return m_.coupled && p != 2 && p != 3; }

  // One plane alone at one position: E gathered already.
  bool Single(unsigned p, int level, int classLevel, int& E, uint32_t i, int16_t& below, int16_t& behind) {
    const DensityRule r = RuleOf(m_.density[p]);
    bool dot = false;
    if (level == 0) {
      E = PairPlane(p) ? E / 2 : (E * 31) / 32;
    } else if (E > Threshold(r, level, i)) {
      dot = true;
      E = Wrap(E - 4080);
    }
    E = Diffuse(E, r, classLevel, below, behind);
    return dot;
  }

  // Planes of one position in one phase and cell; `only` limits the planes
  // (-1 all); bits at Xc (colour) and Xk (black).
  void Position(unsigned phase, size_t cell, size_t behindCell, uint64_t Xc, uint64_t Xk, uint32_t x, bool split,
                int onlyFrom, int onlyTo) {
    const unsigned P = PhasesPerPlane();
    int E[6] = {}, level[6] = {};
    for (int p = onlyFrom; p < onlyTo; ++p) {
      if (m_.density[p] == kSilent) continue;
      level[p] = split ? Split(P, Level(p, x))[phase] : Level(p, x);
      E[p] = Wrap(running_[p][phase] + rows_[p][phase][cell] + RuleOf(m_.density[p]).m * level[p]);
    }
    for (int p = onlyFrom; p < onlyTo; ++p) {
      if (m_.density[p] == kSilent) continue;
      auto& row = rows_[p][phase];
      const uint64_t X = p == 3 ? Xk : Xc;
      if (m_.coupled && (p == 0 || p == 4)) {
        const int q = p + 1;
        auto& rowQ = rows_[q][phase];
        const int u = level[p], v = level[q];
        if (u <= 47 && v <= 47) {
          const DensityRule r = RuleOf(m_.density[p]);
          int dotOf = -1;
          if (E[p] + E[q] > Threshold(r, u + v, i_)) {
            if (E[q] < E[p] && u != 0)
              dotOf = p;
            else if (v != 0)
              dotOf = q;
          }
          if (dotOf >= 0) {
            E[dotOf] = Wrap(E[dotOf] - 4080);
            SetBit(dotOf, X);
            ++dots_[dotOf];
          }
          if (u == 0) E[p] /= 2;
          if (v == 0) E[q] /= 2;
          E[p] = Diffuse(E[p], r, u + v, row[cell], row[behindCell]);
          E[q] = Diffuse(E[q], r, u + v, rowQ[cell], rowQ[behindCell]);
        } else {
          for (int s : {p, q}) {
            if (Single(s, level[s], level[s], E[s], i_, rows_[s][phase][cell], rows_[s][phase][behindCell])) {
              SetBit(s, X);
              ++dots_[s];
            }
          }
        }
        running_[p][phase] = E[p];
        running_[q][phase] = E[q];
        ++p;
        continue;
      }
      if (Single(p, level[p], level[p], E[p], i_, row[cell], row[behindCell])) {
        SetBit(p, X);
        ++dots_[p];
      }
      running_[p][phase] = E[p];
    }
  }

  // The behind share of a line's first position joins that position's
  // entry: a + 1 left to right, b right to left.
  static void Fold(std::vector<int16_t>& row, bool ltr, size_t a, size_t b) {
    const size_t inside = ltr ? a + 1 : b, outside = ltr ? a : b + 1;
    row[inside] = static_cast<int16_t>(row[inside] + row[outside]);
    row[outside] = 0;
  }

  void PlainLine(uint32_t y, uint32_t start, uint32_t end) {
    const bool ltr = y % 2 == 1;
    const uint64_t per = m_.shape == Shape::kMixed ? 2ull * f_ : f_;
    const size_t a = per * start, b = per * end, last = per * W_ + 1;
    for (unsigned p = 0; p < m_.planes; ++p) {
      auto& row = rows_[p][0];
      if (ltr)
        std::fill(row.begin(), row.begin() + a + 1, 0);
      else
        std::fill(row.begin() + b + 1, row.begin() + last + 1, 0);
    }
    for (uint32_t n = start; n < end; ++n) {
      const uint32_t x = ltr ? n : end - 1 - (n - start);
      for (uint64_t k = 0; k < per; ++k) {
        const uint64_t pos = ltr ? per * x + k : per * x + per - 1 - k;
        const uint64_t Xk = m_.shape == Shape::kMixed ? pos / 2 : pos;
        Position(0, pos + 1, ltr ? pos : pos + 2, pos, Xk, x, false, 0, static_cast<int>(m_.planes));
        i_ = (i_ + 1) % 1024;
      }
    }
    for (unsigned p = 0; p < m_.planes; ++p) Fold(rows_[p][0], ltr, a, b);
  }

  // Rows of the phases a line uses, with their (s, Q): decisions per column,
  // decisions per entry.
  struct Use {
    unsigned phase;
    int from, to;  // planes
    uint64_t s, Q;
  };

  void TiledLine(uint32_t y, uint32_t start, uint32_t end) {
    const unsigned R = m_.R, r = y % R;
    const bool ltr = (y / R) % 2 == 0;
    const int all = static_cast<int>(m_.planes);
    std::vector<Use> uses;
    if (m_.shape == Shape::kTiled) {
      for (unsigned t = 0; t < m_.Q; ++t) uses.push_back({r + R * t, 0, all, f_, m_.Q});
    } else if (m_.shape == Shape::kTwoPhase) {
      uses.push_back({r, 0, all, 1, 1});
    } else {
      uses.push_back({r, 0, 3, 2, 2});
      uses.push_back({r + 2, 0, 3, 2, 2});
      uses.push_back({r, 3, 4, 1, 1});
    }
    for (const Use& u : uses)
      for (int p = u.from; p < u.to; ++p) {
        auto& row = rows_[p][u.phase];
        const uint64_t a = start * u.s / u.Q, b = end * u.s / u.Q;
        const uint64_t top = std::min<uint64_t>(b + 1 + (W_ - end) * u.s / u.Q, row.size() - 1);
        std::fill(row.begin(), row.begin() + a + 1, 0);
        if (b + 1 <= top) std::fill(row.begin() + b + 1, row.begin() + top + 1, 0);
      }
    for (uint32_t n = start; n < end; ++n) {
      const uint32_t x = ltr ? n : end - 1 - (n - start);
      if (m_.shape == Shape::kTiled) {
        for (uint32_t k = 0; k < f_; ++k) {
          const uint32_t j = ltr ? k : f_ - 1 - k;
          const unsigned phase = r + R * (j % m_.Q);
          const size_t cell = (uint64_t{x} * f_ + j) / m_.Q + 1;
          Position(phase, cell, ltr ? cell - 1 : cell + 1, uint64_t{x} * f_ + j, uint64_t{x} * f_ + j, x, true, 0,
                   all);
          i_ = (i_ + 1) % 1024;
        }
      } else if (m_.shape == Shape::kTwoPhase) {
        const uint64_t Xc = m_.colourStep == 2 ? 2ull * x + (ltr ? 0 : 1) : x;
        const uint64_t Xk = m_.blackStep == 2 ? 2ull * x + (ltr ? 0 : 1) : x;
        Position(r, x + 1, ltr ? x : x + 2, Xc, Xk, x, true, 0, all);
        i_ = (i_ + 1) % 1024;
      } else {
        for (uint32_t k = 0; k < 2; ++k) {
          const uint32_t j = ltr ? k : 1 - k;
          Position(r + 2 * j, x + 1, ltr ? x : x + 2, 2ull * x + j, 0, x, true, 0, 3);
          i_ = (i_ + 1) % 1024;
        }
        Position(r, x + 1, ltr ? x : x + 2, 0, x, x, false, 3, 4);
        i_ = (i_ + 1) % 1024;
      }
    }
    for (const Use& u : uses)
      for (int p = u.from; p < u.to; ++p) Fold(rows_[p][u.phase], ltr, start * u.s / u.Q, end * u.s / u.Q);
  }

  const std::vector<uint8_t>* in_ = nullptr;
  std::vector<uint8_t> out_;
  uint32_t i_ = 0;
};

// Every kernel of the family, as the model sees it.
inline const std::vector<Model>& Models() {
  static const std::vector<Model> models = {
      {"CMYK22_100100", 4, {kFull, kFull, kFull, kFull}, false, Shape::kPlain, 1, 1, 0, 0, 1},
      {"CMYK22_100075", 4, {kFull, kFull, kFull, k075}, false, Shape::kPlain, 1, 1, 0, 0, 1},
      {"CMYK22_100050", 4, {kFull, kFull, kFull, kHalf}, false, Shape::kPlain, 1, 1, 0, 0, 1},
      {"CMYK22_050100_Mixed", 4, {kHalf, kHalf, kHalf, kHalf}, false, Shape::kMixed, 1, 1, 0, 0, 1},
      {"CMYK22_100050_Azurline_4", 4, {kFull, kFull, kFull, kHalf}, false, Shape::kTiled, 2, 2, 0, 0, 0},
      {"CMYK22_100075_Mixed_Azurline_4", 4, {kFull, kFull, kFull, k075}, false, Shape::kTiled, 2, 2, 0, 0, 0},
      {"CMYK22_050025_Azurline_8", 4, {kHalf, kHalf, kHalf, kQuarter}, false, Shape::kTiled, 4, 2, 0, 0, 0},
      {"CMYK22_050100_Mixed_Azurline_4", 4, {kHalf, kHalf, kHalf, kFull}, false, Shape::kMixedFour, 2, 2, 0, 0, 0},
      {"CMYK22_050100_Mixed_Azurline_2", 4, {kFull, kFull, kFull, kFull}, false, Shape::kTwoPhase, 1, 2, 2, 1, 0},
      {"CMYK22_100100_Mixed_Azurline_2", 4, {kFull, kFull, kFull, kFull}, false, Shape::kTwoPhase, 1, 2, 1, 1, 0},
      {"CMYKcm22_100050", 6, {kFull, kFull, kFull, kHalf, kHalf, kHalf}, false, Shape::kPlain, 1, 1, 0, 0, 3},
      {"CMYKcm22_050050", 6, {kHalf, kHalf, kHalf, kHalf, kHalf, kHalf}, false, Shape::kPlain, 1, 1, 0, 0, 3},
      {"CMYKcm22_100050Coupled", 6, {kFull, kFull, kFull, kHalf, kHalf, kHalf}, true, Shape::kPlain, 1, 1, 0, 0, 3},
      {"CMYKcm22_025012Coupled", 6, {kQuarter, kQuarter, kQuarter, kSilent, kEighth, kEighth}, true, Shape::kPlain,
       1, 1, 0, 0, 3},
      {"CMYKcm22_100050_Azurline_4", 6, {kFull, kFull, kFull, kHalf, kHalf, kHalf}, false, Shape::kTiled, 2, 2, 0, 0, 0},
      {"CMYKcm22_050050_Azurline_4", 6, {kHalf, kHalf, kHalf, kHalf, kHalf, kHalf}, false, Shape::kTiled, 2, 2, 0, 0, 0},
      {"CMYKcm22_050050_Azurline_2", 6, {kFull, kFull, kFull, kFull, kFull, kFull}, false, Shape::kTwoPhase, 1, 2, 2, 2,
       0},
      {"CMYKcm22_050025_Azurline_8_4x2", 6, {kHalf, kHalf, kHalf, kQuarter, kQuarter, kQuarter}, false, Shape::kTiled,
       4, 2, 0, 0, 0},
      {"CMYKcm22_050025_Azurline_8_2x4", 6, {kHalf, kHalf, kHalf, kQuarter, kQuarter, kQuarter}, false, Shape::kTiled,
       2, 4, 0, 0, 0},
      {"CMYcm22_050025_Azurline_8_2x4", 6, {kHalf, kHalf, kHalf, kSilent, kQuarter, kQuarter}, false, Shape::kTiled, 2,
       4, 0, 0, 0},
  };
  return models;
}

}  // namespace ref
