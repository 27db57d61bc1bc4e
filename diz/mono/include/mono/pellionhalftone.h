// The Pellion halftoning of the one-library engine: its kernels and its
// halftone element ("EHalftoneModule").
//
// The kernels are error-diffusion kernels on the pa08 seam (`Halftone`,
// pa08/halftone.h, in its family-6 form) and share its per-plane step
// (pa08/diffusion.h). The split-level kernels alternate the output dots of a
// split plane between two phases, each with its own rows and running error,
// and give each phase the sub-level of the input level from the level-split
// table, so light tones fill phase 0 before phase 1. They live in namespace
// `pellion` because the pa08 plug-in has other kernels of two of these names.
//
// Output planes lie one plane stride B apart (m_ab4PlaneBytes[0]); output dot
// x of a plane is bit 7 - (x mod 8) of byte x / 8.
#pragma once

#include <diz/qerror.h>
#include <diz/qraster.h>
#include <zyta/eobject.h>

#include <cstdint>
#include <memory>

#include "pa08/diffusion.h"
#include "pa08/halftone.h"
#include "pa08/halftoneband.h"

class QStartPage;

namespace pellion {

// The level-split table of every split-level kernel: sub-levels of phase 0
// and 1 (and a third byte nobody reads) per input level. 0-10: 2L, 0;
// 11-19: 20, 2L - 20; from 20 on L, L. The two always add up to 2L.
template <unsigned N>
void FillLevelSplit(uint8_t (&table)[256][N]) {
  for (unsigned level = 0; level < 256; ++level) {
    uint8_t* row = table[level];
    for (unsigned k = 0; k < N; ++k) row[k] = 0;
    if (level <= 10) {
      row[0] = static_cast<uint8_t>(2 * level);
    } else if (level <= 19) {
      row[0] = 20;
      row[1] = static_cast<uint8_t>(2 * level - 20);
    } else {
      row[0] = row[1] = static_cast<uint8_t>(level);
    }
  }
}

// A split-level kernel holds its table; the element fills it. Its lane
// rows (pa08/diffusion.h) hold a line of the colour rows side by side where
// its planes walk in lanes.
template <class Base, unsigned N>
class SplitLevelKernel : public Base {
 public:
  static constexpr unsigned kSplitBytes = N;
  uint8_t m_abLevelSplit[256][N] = {};
  pa08ht::LaneRows m_LaneRows;
};

using SplitCMY2 = SplitLevelKernel<HalftoneCMY_Azurline_2, 2>;
using SplitCMYK2 = SplitLevelKernel<HalftoneCMYK_Azurline_2, 2>;
using SplitCMYK3 = SplitLevelKernel<HalftoneCMYK_Azurline_3, 3>;

#define PELLION_KERNEL(Name, Base)                                                                           \
  class Name final : public Base {                                                                           \
   public:                                                                                                   \
    int Convert(unsigned char* in, unsigned char* out, unsigned int line, unsigned int start, unsigned int end) \
        override;                                                                                            \
    int Initialize() override;                                                                               \
  }

// The colour planes, walked side by side, and a full black are two parts
// (Halftone::Parts): black shares no error with them.
#define PELLION_PARTED_KERNEL(Name, Base)                                                                      \
  class Name final : public Base {                                                                             \
   public:                                                                                                     \
    int Convert(unsigned char* in, unsigned char* out, unsigned int line, unsigned int start, unsigned int end)   \
        override;                                                                                              \
    int Initialize() override;                                                                                 \
    unsigned Parts() const override { return 2; }                                                              \
    int ConvertPart(unsigned part, unsigned char* in, unsigned char* out, unsigned int line, unsigned int start, \
                    unsigned int end) override;                                                                \
  }

// Need an even scale.
PELLION_KERNEL(CMY2_100_Azurline_2, SplitCMY2);
PELLION_KERNEL(CMY2_50_Azurline_2, SplitCMY2);
PELLION_PARTED_KERNEL(CMYK22_100100_Azurline_2, SplitCMYK2);
PELLION_PARTED_KERNEL(CMYK22_050100_Azurline_2, SplitCMYK2);
PELLION_PARTED_KERNEL(CMYK22_050050_Azurline_2, SplitCMYK2);
// Needs scale 2; splits black too and tallies its dots per line:
// [0] phase-0 dots of sub-level 1-254, [1] phase-1 dots of those, [2] dots of
// sub-level 255.
PELLION_KERNEL(CMYK22_100100_Azurline_3, SplitCMYK3);
// Needs scale 1: diffuses two dots per pixel and plane and prints their OR.
PELLION_KERNEL(CMYK22_Draft, HalftoneCMYK);

#undef PELLION_KERNEL
#undef PELLION_PARTED_KERNEL

// Scales a kernel can serve.
enum class ScaleRule : uint8_t { kAny, kEven, kTwo, kOne };

// One row of the selection table.
struct Selection {
  const char* kernel;
  uint8_t planes;
  tagDIZRasterFormatType format;
  uint32_t resolution;  // R, output dots per inch
  uint32_t algorithmId;
  ScaleRule scales;
};

// The page's row by descriptor, media type and print quality; null for a
// descriptor outside the table.
const Selection* SelectKernel(int32_t descriptor, int32_t mediaType, int32_t printQuality);

// A new kernel of the row with its geometry and (split-level kernels) its
// level-split table; null when it cannot be allocated.
Halftone* MakeKernel(const Selection& row, const HalftoneSetup& setup);

// The halftone element of the one-library engine. It owns the page's kernel
// and output buffer from page start to page end; the outgoing raster item
// only borrows the buffer.
//
// After a page start it describes the page's output in its own property
// list, section "EHalftoneModule", as the pa08 element does: "Kernel",
// "AlgorithmID", "InputPlanes", "OutputPlanes" ("K", "CMY" or "CMYK"),
// "OutputPlaneBytes", "OutputPlanePixels" and "OutputPlaneWeights" (empty
// for the draft kernel, whose OR of two dots follows no weight);
// comma-separated, one number per plane.
//
// Its "Threads" property (section "Standard", read at page start; the
// engine sets it from the thread cap, counting the thread the element runs
// on) lets it convert the parts of a kernel with parts (Halftone::Parts)
// side by side, a band of lines at a time (pa08/halftoneband.h): the band's
// binary rasters then go on in order once it is full, and before any other
// item. The dots and items are those of the one-thread run; a raster
// refused behind the element fails the push that sends its band on.
class EHalftoneModule : public ZYTA::EObject {
 public:
  EHalftoneModule();
  ~EHalftoneModule() override;

  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  // The page's kernel; null between pages.
  const Halftone* PageKernel() const { return m_pHalftone.get(); }
  uint32_t Scale() const { return m_b4Scale; }
  const QCMYKBinaryRaster& BinaryRaster() const { return m_BinaryRaster; }

 private:
  int PageStart(QStartPage* page);
  int Raster(QRaster* raster);
  int PageEnd(ZYTA::QObject* item);
  int Dispatch(ZYTA::QObject* item);
  int QueueLine(QRaster* raster);
  // Converts the band and pushes its rasters on in order; 0 when one was
  // refused.
  int SendBand();
  void ReleasePage();
  void DescribeOutput(const Selection& row, uint32_t planeBytes);
  int Fail(int32_t id, const char* text);

  ZYTA::SOURCEPAD* m_pSourcePad = nullptr;  // owned by the EObject base once added
  ZYTA::SINKPAD* m_pSinkPad = nullptr;      // likewise
  int32_t m_sb4Descriptor = 0;
  uint32_t m_b4Scale = 0;
  uint32_t m_b4Width = 0;
  uint32_t m_b4InputPlanes = 0;
  QCMYKBinaryRaster m_BinaryRaster;  // never owns its data
  QError m_Error;
  int32_t m_sb4DotCounts = 0;
  std::unique_ptr<Halftone> m_pHalftone;
  std::unique_ptr<unsigned char[]> m_pbOutput;
  HalftoneBand m_Band;  // active while the page's kernel converts in parts
};

}  // namespace pellion
