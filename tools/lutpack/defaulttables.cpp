/*
 * Computes ink amounts from RGB with fixed formulas and packs them into the default colour lookup
 * files. InkFor turns one colour into bytes for an ink set, Make3DBin samples it over a 17-step
 * RGB grid, and MakeBlack1DBin builds a 256-entry ramp for black alone. The three MakeDefault
 * functions walk their file's combinations, choose a style and a table for each, and pass the
 * collected bins to the writer, whose result they return. No state is kept between calls.
 */
#include "defaulttables.h"

#include "lutpack.h"

#include <algorithm>
#include <cmath>

namespace lutpack {
namespace {

// Bytes InkFor writes for a set, and so the number of planes in a 3D table; the two must agree.
unsigned Planes(InkSet set) {
  switch (set) {
    case InkSet::K1: return 1;
    case InkSet::CMY3: return 3;
    case InkSet::CMYK4: return 4;
    case InkSet::CMYKcm6: return 6;
    case InkSet::CcMmYyK7: return 7;
    case InkSet::CcMmYyKcm9: return 9;
  }
  return 0;
}

// The 1.2 exponent lowers the midtones and keeps both ends: 0.5 is stored as 111, 1.0 as 255.
// Clamping first keeps the result within a byte.
uint8_t Store(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return static_cast<uint8_t>(std::lround(255.0 * std::pow(v, 1.2)));
}

// Split of one ink into its light and dark versions.
double LightPart(double v) { return v <= 0.35 ? v / 0.35 : std::max(0.0, 1.0 - (v - 0.35) / 0.65); }
double DarkPart(double v) { return v <= 0.35 ? 0.0 : (v - 0.35) / 0.65; }

}  // namespace

// `out` needs room for as many bytes as Planes gives for the set.
void InkFor(uint8_t r8, uint8_t g8, uint8_t b8, InkSet set, const TableStyle& style, uint8_t* out) {
  double c = 1.0 - r8 / 255.0, m = 1.0 - g8 / 255.0, y = 1.0 - b8 / 255.0;
  if (style.vivid) {
    // Moves each ink away from the mean, so neutral greys, where all three are equal, stay as they
    // are.
    const double mean = (c + m + y) / 3.0;
    c = std::clamp(mean + 1.12 * (c - mean), 0.0, 1.0);
    m = std::clamp(mean + 1.12 * (m - mean), 0.0, 1.0);
    y = std::clamp(mean + 1.12 * (y - mean), 0.0, 1.0);
  }
  double k = 0.0;
  if (set != InkSet::CMY3) {
    // Black replaces part of the common grey once it exceeds 0.35. Full black gives k = 1 and
    // leaves 0.45 of each colour.
    const double n = std::min({c, m, y});
    k = n > 0.35 ? std::pow((n - 0.35) / 0.65, 1.4) : 0.0;
    c = std::max(0.0, c - 0.55 * k);
    m = std::max(0.0, m - 0.55 * k);
    y = std::max(0.0, y - 0.55 * k);
  }
  // Balances the grey still printed in colour by reducing magenta and yellow against cyan: 0.45 of
  // each becomes 0.45, 0.405 and 0.387.
  const double grey = std::min({c, m, y});
  m = std::max(0.0, m - 0.10 * grey);
  y = std::max(0.0, y - 0.14 * grey);
  const double limit = style.photoMedia ? 2.6 : 2.2;
  const double total = c + m + y + k;
  if (total > limit && c + m + y > 0) {
    // Only the colours are scaled, so black keeps its density. RGB black with K totals 2.242:
    // under the 2.2 limit the colours shrink by about 0.966, under 2.6 they stay.
    const double scale = std::max(0.0, (limit - k) / (c + m + y));
    c *= scale;
    m *= scale;
    y *= scale;
  }
  switch (set) {
    case InkSet::K1:
      out[0] = Store(k);
      break;
    case InkSet::CMY3:
      out[0] = Store(c), out[1] = Store(m), out[2] = Store(y);
      break;
    case InkSet::CMYK4:
      out[0] = Store(c), out[1] = Store(m), out[2] = Store(y), out[3] = Store(k);
      break;
    case InkSet::CMYKcm6:
      out[0] = Store(DarkPart(c)), out[1] = Store(DarkPart(m)), out[2] = Store(y);
      out[3] = Store(k), out[4] = Store(LightPart(c)), out[5] = Store(LightPart(m));
      break;
    case InkSet::CcMmYyK7:
      // Yellow is not split, so its second plane is written as zero; the caller's buffer is not
      // cleared beforehand.
      out[0] = Store(DarkPart(c)), out[1] = Store(LightPart(c)), out[2] = Store(DarkPart(m));
      out[3] = Store(LightPart(m)), out[4] = Store(y), out[5] = 0;
      out[6] = Store(k);
      break;
    case InkSet::CcMmYyKcm9:
      // With a photo head the light cyan and magenta come from it.
      out[0] = Store(DarkPart(c)), out[1] = 0, out[2] = Store(DarkPart(m)), out[3] = 0;
      out[4] = Store(y), out[5] = 0, out[6] = Store(k);
      out[7] = Store(LightPart(c)), out[8] = Store(LightPart(m));
      break;
  }
}

std::vector<uint8_t> Make3DBin(InkSet set, const TableStyle& style) {
  const unsigned planes = Planes(set);
  std::vector<uint8_t> bin(planes * 4913u);
  uint8_t ink[9];
  for (unsigned i = 0; i < 17; ++i)
    for (unsigned j = 0; j < 17; ++j)
      for (unsigned k = 0; k < 17; ++k) {
        // Index 0 is full intensity (no ink) and 16 is zero; 8 gives 128.
        auto level = [](unsigned n) { return static_cast<uint8_t>(255 - std::min(255u, n * 255u / 16u)); };
        InkFor(level(i), level(j), level(k), set, style, ink);
        // Planes are stored one after another, each with red as the slowest index and blue as the
        // fastest.
        for (unsigned p = 0; p < planes; ++p) bin[p * 4913u + i * 289u + j * 17u + k] = ink[p];
      }
  return bin;
}

std::vector<uint8_t> MakeBlack1DBin(const TableStyle& style) {
  std::vector<uint8_t> bin(256);
  for (unsigned d = 0; d < 256; ++d) {
    // Black-only pages put every shade into K.
    const double v = d / 255.0;
    bin[d] = Store(style.photoMedia ? v : std::min(1.0, v * 0.95));
  }
  return bin;
}

bool MakeDefaultLut3(std::vector<uint8_t>& file) {
  // Cartridge sets of the pa08 print modes: F black, G colour, H colour and
  // black, I colour and photo.
  const std::vector<Lut3Dimension> dims = {
      {'D', "FGHI"}, {'B', "abcgihdefjklmnopq"}, {'F', "NV"}, {'A', "0123"}, {'C', "MN"}};
  struct Set {
    char letter;
    InkSet ink;
    char format;
  };
  // The order must follow the "D" values, because `s` picks the entry here and is also the bin's
  // first coordinate.
  const Set sets[] = {{'F', InkSet::K1, 'A'}, {'G', InkSet::CMY3, 'U'}, {'H', InkSet::CMYK4, 'V'},
                      {'I', InkSet::CMYKcm6, 'W'}};
  std::vector<Lut3Bin> bins;
  for (unsigned s = 0; s < 4; ++s)
    for (unsigned media = 0; media < dims[1].values.size(); ++media)
      for (unsigned pref = 0; pref < 2; ++pref) {
        TableStyle style;
        style.vivid = pref == 1;
        // Plain paper ("a") and transparencies ("g") take less ink.
        const char mediaLetter = dims[1].values[media];
        style.photoMedia = mediaLetter != 'a' && mediaLetter != 'g';
        std::vector<uint8_t> bin =
            sets[s].ink == InkSet::K1 ? MakeBlack1DBin(style) : Make3DBin(sets[s].ink, style);
        // Quality and intent do not change the ink, so these eight bins share one table.
        for (unsigned q = 0; q < 4; ++q)
          for (unsigned intent = 0; intent < 2; ++intent)
            bins.push_back(Lut3Bin{{s, media, pref, q, intent}, sets[s].format, bin});
      }
  return WriteLut3(dims, bins, file);
}

bool MakeDefaultFamily6Lut3(std::vector<uint8_t>& file) {
  const std::vector<Lut3Dimension> dims = {
      {'D', "abc"}, {'B', "abcgihdefjklmnopq"}, {'F', "NV"}, {'A', "0123"}, {'C', "MN"}, {'Q', "LS"}};
  struct Set {
    InkSet ink;
    char format;
  };
  const Set sets[] = {{InkSet::K1, 'A'}, {InkSet::CMY3, 'U'}, {InkSet::CMYK4, 'V'}};
  std::vector<Lut3Bin> bins;
  for (unsigned s = 0; s < 3; ++s)
    for (unsigned media = 0; media < dims[1].values.size(); ++media)
      for (unsigned pref = 0; pref < 2; ++pref) {
        TableStyle style;
        style.vivid = pref == 1;
        const char mediaLetter = dims[1].values[media];
        style.photoMedia = mediaLetter != 'a' && mediaLetter != 'g';
        const std::vector<uint8_t> bin =
            sets[s].ink == InkSet::K1 ? MakeBlack1DBin(style) : Make3DBin(sets[s].ink, style);
        for (unsigned q = 0; q < 4; ++q)
          for (unsigned intent = 0; intent < 2; ++intent)
            for (unsigned copy = 0; copy < 2; ++copy)
              bins.push_back(Lut3Bin{{s, media, pref, q, intent, copy}, sets[s].format, bin});
      }
  return WriteLut3(dims, bins, file);
}

// Sets 1 and 2 get the same seven-plane tables; only set 3 uses nine planes.
bool MakeDefaultLut2(std::vector<uint8_t>& file) {
  std::vector<Lut2Bin> bins;
  for (unsigned set = 0; set < 4; ++set)
    for (unsigned media = 0; media < 6; ++media)
      for (unsigned pref = 0; pref < 2; ++pref) {
        TableStyle style;
        style.vivid = pref == 1;  // LUT2 orders the preference "N", "V"
        style.photoMedia = media != 0 && media != 3;
        std::vector<uint8_t> bin;
        if (set == 0) bin = MakeBlack1DBin(style);
        else if (set == 3) bin = Make3DBin(InkSet::CcMmYyKcm9, style);
        else bin = Make3DBin(InkSet::CcMmYyK7, style);
        for (unsigned q = 0; q < 4; ++q)
          for (unsigned intent = 0; intent < 2; ++intent) bins.push_back(Lut2Bin{{set, media, pref, q, intent}, bin});
      }
  return WriteLut2(bins, file);
}

}  // namespace lutpack
