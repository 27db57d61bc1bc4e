// Raster-filter seam: a filter that turns a halftoned line into one of
// doubled horizontal resolution (and, for some, a second line below it).
// The dot-management object makes one per page, gives it the size of its
// output buffer and deletes it at the end of the page. It hands a filter only
// lines whose planes and sizes fit that buffer.
#pragma once

#include <diz/binarydescriptor.h>

#include <cstdint>

class RasterFilterBase {
 public:
  RasterFilterBase() = default;
  RasterFilterBase(const RasterFilterBase&) = delete;
  RasterFilterBase& operator=(const RasterFilterBase&) = delete;
  virtual ~RasterFilterBase();

  // Allocates the output buffers for lines of `bufferSize` bytes; 0 when it
  // cannot.
  virtual int Initialize(uint32_t bufferSize) = 0;
  // Filter `line` in place of the caller's pointer; the four sizes become
  // those of the doubled line.
  virtual void FilterCurrentRaster(unsigned char*& line, uint32_t lineNumber, uint32_t* startByte, uint32_t* endByte,
                                   uint32_t* bytesPerPlane, uint32_t* pixels, tagBinaryCMYKDescriptor descriptor) = 0;
  virtual void RasterSecondExpansion(unsigned char*& line, uint32_t lineNumber, uint32_t* startByte,
                                     uint32_t* endByte, uint32_t* bytesPerPlane, uint32_t* pixels,
                                     tagBinaryCMYKDescriptor descriptor) = 0;
  virtual void FilterColorPlanes(uint16_t bytes) = 0;
  virtual void FilterBlackPlane(uint16_t bytes) = 0;
  // The second output line of the last filtered line, or null.
  virtual unsigned char* GetSecondCurrentRaster() = 0;

  // Set: the lines keep their width and only the second expansion runs.
  void SetFilterRasterKcmOnlyFlag(uint32_t flag) { m_fKcmOnly = flag; }
  void SetNumberOfPlanes(uint8_t planes) { m_bPlanes = planes; }
  uint32_t GetFilterRasterKcmOnlyFlag() const { return m_fKcmOnly; }
  uint8_t GetNumberOfPlanes() const { return m_bPlanes; }

 protected:
  uint8_t m_bPlanes = 0;
  uint32_t m_fKcmOnly = 0;
};
