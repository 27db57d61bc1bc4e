// The K and CMY kernels of the pa08 plug-in and the catalog through which
// the halftone element builds every kernel by name.
//
// Plain kernels diffuse each plane over one error row in serpentine order
// (odd lines left to right). The number in a name is the density: the share
// of output pixels with a dot at level 255 (level weight 16: 100 %, 8: 50 %,
// 4: 25 %, 2: 12.5 %). The coupled kernels decide cyan and magenta together
// in light tones, so the two never land on one position there.
//
// Azurline kernels lay a tile of cells over the output: each decision
// belongs to the cell of its line's row phase and its column phase, uses
// the cell's sub-level of the input level (pa08/sublevels.h) and diffuses
// over the cell's own rows and running error. Lines of one row phase
// alternate in direction.
#pragma once

#include <cstdint>

#include "pa08/diffusion.h"
#include "pa08/halftone.h"
#include "pa08/kerneldecl.h"

PA08_KERNEL(K2_025, HalftoneK);
PA08_KERNEL(K2_050, HalftoneK);
PA08_KERNEL(K2_100, HalftoneK);
PA08_KERNEL(CMY2_025, HalftoneCMY);
PA08_KERNEL(CMY2_050, HalftoneCMY);
PA08_KERNEL(CMY2_100, HalftoneCMY);
PA08_KERNEL(CMY2_100Coupled, HalftoneCMY);
PA08_KERNEL(CMY2_25Coupled, HalftoneCMY);

PA08_KERNEL(K2_100_Azurline_2, HalftoneK_Azurline_2);
PA08_KERNEL(K2_050_Azurline_4, HalftoneK_Azurline_4);
// Both take the element's scale (at least 2 for CMY2_50_Azurline_2) to size
// their rows and output, then work at scale 1 from their first Convert on;
// CMY2_50_Azurline_2 puts each pixel's dot on one of two output columns.
PA08_KERNEL(CMY2_100_Azurline_2, HalftoneCMY_Azurline_2);
PA08_KERNEL(CMY2_50_Azurline_2, HalftoneCMY_Azurline_2);
// Need an even scale.
PA08_KERNEL(CMY2_100_Azurline_4, HalftoneCMY_Azurline_4);
PA08_KERNEL(CMY2_50_Azurline_4, HalftoneCMY_Azurline_4);
PA08_KERNEL(CMY2_25_Azurline_4, HalftoneCMY_Azurline_4);
// Needs a scale that is a multiple of 4.
PA08_KERNEL(CMY2_25_Azurline_16, HalftoneCMY_Azurline_16);

// Needs a scale that is a multiple of 4. Built with its geometry (scale,
// bytes per raster, width, bytes of one plane); its algorithm id is 3005.
class CMY2_50_Azurline_8 final : public HalftoneCMY_Azurline_8 {
 public:
  CMY2_50_Azurline_8() = default;
  CMY2_50_Azurline_8(uint32_t scale, uint32_t bytesPerRaster, uint32_t width, uint32_t planeBytes);
  int Convert(unsigned char* in, unsigned char* out, unsigned int line, unsigned int start, unsigned int end) override;
  int Initialize() override;
  pa08ht::DotStage m_DotStage;
};

// Builds a kernel with its geometry set; null when it cannot be allocated.
typedef Halftone* (*HalftoneMaker)(const HalftoneSetup& setup);

struct HalftoneKernelEntry {
  const char* name;
  // Contone planes the kernel reads, width bytes each: 1 (K), 3 (C, M, Y),
  // 4 (C, M, Y, K) or 6 (C, M, Y, K, c, m).
  uint8_t inputPlanes;
  // Output planes in output order, one letter each; the first three (or
  // the only one) take planeBytes[0] bytes, the others planeBytes[1].
  const char* outputPlanes;
  // Null while the kernel is not part of this library: pages that select
  // it are refused.
  HalftoneMaker make;
  // Ink of each output plane (in output order) per position: a plane whose
  // contone is at level L gets dots on about weight * L / 4080 of its
  // positions at the print mode's scale; 0 for a plane that stays empty.
  uint8_t weights[6];
  // Lines that share no error (0 or 1: none): line l touches only the rows
  // and running errors of chain l mod lineChains, so one kernel per chain,
  // each given only its chain's lines, makes the dots of one kernel given
  // every line. The tiled kernels' row phases are such chains.
  uint8_t lineChains = 1;
};

// Every kernel the selection table names, and the three no print mode
// selects. Null for an unknown name.
const HalftoneKernelEntry* FindHalftoneKernel(const char* name);
const HalftoneKernelEntry* HalftoneKernels(unsigned* count);
