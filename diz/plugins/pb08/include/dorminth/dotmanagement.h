// Dot management of the pb08/pc08 printers ("DorminthDotManagement"): a few
// glossy print modes replace each halftoned line by a filtered line of
// doubled resolution (three-level input also gives a second line below it);
// every other page passes through.
#pragma once

#include <mech/dmbase.h>
#include <mech/rasterfilterbase.h>

#include <cstdint>

enum class DorminthFilter : uint8_t { kBestGlossy, kBetterGlossy, kBetterGlossy1 };

// Makes the filter of a kind, null when the library has none of it.
RasterFilterBase* MakeDorminthRasterFilter(DorminthFilter kind);
using DorminthFilterMaker = RasterFilterBase* (*)(DorminthFilter kind);

class DorminthDotManagement : public DmBase {
 public:
  // Print modes that filter, by descriptor and "UseAlternateModes".
  struct Mode {
    int32_t descriptors[3];  // 0 ends the list
    uint16_t alternateMode;
    DorminthFilter filter;
    uint32_t sameWidth;        // lines keep their width: only the second expansion runs
    uint32_t secondExpansion;  // the filter also expands two planes further
    uint8_t inputColors;       // planes in an input line; 0: the page's planes
  };
  static const Mode kModes[7];
  // Plane widths of a line after the second expansion (layout beside
  // RasterFilterBase).
  static constexpr uint8_t kExpandedPlaneWidths = 12;
  // The mode of a page, or null when its lines pass through.
  static const Mode* FindMode(tagBinaryCMYKDescriptor descriptor, unsigned short alternateMode);

  explicit DorminthDotManagement(DorminthFilterMaker makeFilter = MakeDorminthRasterFilter);
  ~DorminthDotManagement() override;

  int StartDocument() override { return 1; }
  // kProcessed for a filtering mode, kPassedThrough for any other; kFailed
  // when the mode's filter cannot be made for `bytesPerLine` (0 included).
  int StartPage(tagBinaryCMYKDescriptor descriptor, unsigned int bytesPerLine, unsigned short alternateMode,
                unsigned char planes) override;
  int EndPage() override;
  int EndDocument() override { return 1; }
  // Null for a line the page's filter cannot take: planes the filter reads
  // missing, a byte range outside the plane, or a result larger than the
  // filter's buffers.
  unsigned char* ProcessRaster(unsigned char* line, unsigned int lineNumber, unsigned int* startByte,
                               unsigned int* endByte, unsigned int* pixels, unsigned int* bytesPerPlane,
                               tagBinaryCMYKDescriptor descriptor) override;
  unsigned char* GetSecondRaster() override;
  unsigned char GetInputColorsPerRaster() override { return m_bInputColors; }

  RasterFilterBase* GetFilter() const { return m_pFilter; }
  uint32_t IsActive() const { return m_fActive; }
  uint32_t HasSecondExpansion() const { return m_fSecondExpansion; }

 private:
  bool Fits(const unsigned char* line, uint32_t startByte, uint32_t endByte, uint32_t bytesPerPlane,
            tagBinaryCMYKDescriptor descriptor) const;
  int Fail();

  RasterFilterBase* m_pFilter = nullptr;  // owned, for one page
  uint8_t m_bInputColors = 0;
  uint32_t m_fActive = 0;
  uint32_t m_fSecondExpansion = 0;
  DorminthFilter m_eFilter = DorminthFilter::kBestGlossy;
  uint32_t m_b4BytesPerLine = 0;  // the filter's line buffers
  uint8_t m_bPlanes = 0;          // planes of a line sent on
  DorminthFilterMaker m_pfnMakeFilter;
};
