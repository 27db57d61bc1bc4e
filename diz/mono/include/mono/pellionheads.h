// The two Pellion printheads: the slot-1 colour head (cyan, magenta, yellow)
// and the slot-2 black head, each 640 nozzles at 1200 per inch in two
// interleaved columns of 320. Nozzles 0 to 319 print the even raster lines of
// a swath, 320 to 639 the odd ones. The print mode constructs them directly;
// the library also serves them by class name.
#pragma once

#include <diz/dizenums.h>
#include <mech/colorprinthead.h>
#include <mech/headgeometry.h>
#include <mech/monoprinthead.h>

#include <array>
#include <cstdint>

namespace pellion {

constexpr unsigned kNozzles = 640;
using HeadTable = std::array<uint16_t, kNozzles>;

// Firing orders (1-based nozzle numbers, runs of 8 per fire group).
extern const HeadTable kColorMap;
extern const HeadTable kMonoMap;
// Horizontal offsets in pixels at 1200 dpi.
extern const HeadTable kCyanMagentaOffsets;
extern const HeadTable kYellowOffsets;
extern const HeadTable kMonoSegmentOneOffsets;
extern const HeadTable kMonoSegmentTwoOffsets;

// Raster line of nozzle n within a swath of a head `height` rows tall.
unsigned short InterleavedLine(unsigned short nozzle, unsigned short height);

}  // namespace pellion

class DIZ_EXPORT PellionColorPrinthead : public WithGeometry<ColorPrinthead> {
 public:
  PellionColorPrinthead();
  ~PellionColorPrinthead() override;
  unsigned short MapNozzleNumToRLN(unsigned short nozzle) override;
  // 134, 66, 0 for `first` 1, else 142, 71, 0; halved when `second` is 1.
  void GetColorbankOffset(unsigned short* offsets, unsigned char first, unsigned char second) override;
};

class DIZ_EXPORT PellionMonoPrinthead : public WithGeometry<MonoPrinthead> {
 public:
  PellionMonoPrinthead();
  ~PellionMonoPrinthead() override;
  unsigned short MapNozzleNumToRLN(unsigned short nozzle) override;
};
