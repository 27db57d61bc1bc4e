// The default colour tables of the driver, computed from a documented
// RGB -> ink transform (no measured data, no table from elsewhere).
//
// For an input colour r, g, b in 0..1:
//   1. Complements c0 = 1 - r, m0 = 1 - g, y0 = 1 - b. "Vivid" bins push each
//      complement away from the grey axis by 12% (more saturation).
//   2. Black generation from the grey component n = min(c0, m0, y0):
//      k = ((n - 0.35) / 0.65)^1.4 above 0.35, else 0. Under-colour removal
//      takes 0.55 k from each of c0, m0, y0.
//   3. Grey balance: the grey part left in CMY is tilted towards cyan, as
//      usual for dye inks: m -= 0.10 n', y -= 0.14 n' (n' = min after UCR).
//   4. Ink limit: C + M + Y + K at most 2.6 on photo media, 2.2 on plain
//      paper, cut from C, M and Y proportionally.
//   5. Dot-gain compensation: every ink value v becomes v^1.2 and is stored as
//      round(255 v) (0 = no ink).
// Composite bins (three planes, no black ink) skip step 2. Light inks (photo
// cyan and magenta) take the light end of their colour: light = v / 0.35 up
// to 0.35 and falls back to 0 at v = 1; the dark ink starts at 0.35. A light
// black plane is built from K the same way.
#pragma once

#include <cstdint>
#include <vector>

namespace lutpack {

enum class InkSet {
  K1,        // one plane: black
  CMY3,      // cyan, magenta, yellow (composite black)
  CMYK4,     // cyan, magenta, yellow, black
  CMYKcm6,   // cyan, magenta, yellow, photo black, light cyan, light magenta
  // The pb08/pc08 engines read their planes in this order: dark and light
  // of each colour, then black, then the second head's light cyan and light
  // magenta.
  CcMmYyK7,    // cyan, light cyan, magenta, light magenta, yellow, light yellow (empty), black
  CcMmYyKcm9,  // as seven planes, with light cyan and magenta moved to the photo head's last two
};

struct TableStyle {
  bool vivid = false;
  bool photoMedia = true;
};

// Ink amounts (0..255) of one input colour, planes in the order above.
void InkFor(uint8_t r, uint8_t g, uint8_t b, InkSet set, const TableStyle& style, uint8_t* out);

// A three-dimensional bin: planes of 17 x 17 x 17 nodes; node (i, j, k) is
// the input r = 255 - 255 i / 16 (the c axis), g along j, b along k.
std::vector<uint8_t> Make3DBin(InkSet set, const TableStyle& style);

// A one-dimensional black bin of 256 entries, indexed by darkness
// (255 - luminance).
std::vector<uint8_t> MakeBlack1DBin(const TableStyle& style);

// The default table files: the LUT3 table of the pa08 family and the LUT2
// table of the pb08 family.
bool MakeDefaultLut3(std::vector<uint8_t>& file);
bool MakeDefaultLut2(std::vector<uint8_t>& file);
// The LUT3 table of the family-6 engine: cartridge sets a (black), b
// (colour), c (colour and black), and a smart-copy dimension 'Q' whose two
// letters share their bins.
bool MakeDefaultFamily6Lut3(std::vector<uint8_t>& file);

}  // namespace lutpack
