// Edge-to-edge expansion of contone lines: horizontal stretch by the left
// plus right over-spray, vertical stretch by the same proportion, centred
// crop to the paper height plus top and bottom over-spray.
#pragma once

#include <cstdint>
#include <vector>

class RasterExpansion {
 public:
  RasterExpansion() = default;
  virtual ~RasterExpansion() = default;

  // Stores the page's geometry; answers EH.
  unsigned int Initialize(unsigned short Gv, unsigned short Gh, unsigned int W, unsigned int H, unsigned int EW,
                          unsigned int EH, unsigned short T, unsigned short L, unsigned short R, unsigned short B);

  // Stretches pixels start .. end-1 of each of `planes` planes (input plane
  // i at i x width, output plane i at i x EW) into the output span; bytes
  // outside the span are not touched. The caller keeps end <= width and
  // width <= W, so the output stays within EW per plane.
  void HorizontalExpansionAlgorithm(unsigned char* input, unsigned int start, unsigned int end, unsigned char* output,
                                    unsigned int* outStart, unsigned int* outEnd, unsigned short planes,
                                    unsigned int width);

  // The stretched number of input line `line`; 1 when it is to be sent twice.
  int VerticalExpansionAlgorithm(unsigned int line, unsigned int* outLine);

 private:
  unsigned short m_b2T = 0, m_b2L = 0, m_b2R = 0, m_b2B = 0, m_b2Gv = 0, m_b2Gh = 0;
  unsigned int m_b4W = 0, m_b4H = 0, m_b4EW = 0, m_b4EH = 0;
  // The input pixels that are written twice, in order: j where j x Gh / W
  // and (j + 1) x Gh / W differ. The same for every line of the page, so
  // a line is copied in runs between them.
  std::vector<unsigned int> m_Doubled;
};

namespace dizcolor {

struct ExpansionGeometry {
  uint32_t S = 0, EW = 0, EHs = 0, EH = 0;
  uint16_t Gv = 0, Gh = 0;
  uint16_t topSkip = 0, bottomSkip = 0;
};

// The geometry of a portrait page (H > W > 0) with the four over-sprays.
// Skips are 0 unless the stretched page is taller than paper plus over-spray.
ExpansionGeometry ComputeExpansionGeometry(uint32_t H, uint32_t W, uint16_t T, uint16_t L, uint16_t R, uint16_t B);

}  // namespace dizcolor
