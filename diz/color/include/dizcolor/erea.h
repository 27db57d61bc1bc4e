// The raster expansion element: edge-to-edge pages are stretched over the
// over-spray margins between the colour element and halftoning.
#pragma once

#include <diz/qerror.h>
#include <diz/qraster.h>
#include <zyta/eobject.h>

#include <memory>

#include "dizcolor/rasterexpansion.h"

// Receives page items and CMYK contone lines through one entry, DataArrived, and keeps the page's
// margins, stretch geometry and output buffer as members, so that they last from one line to the
// next.
class ERasterExpansionAlgorithm : public ZYTA::EObject {
 public:
  ERasterExpansionAlgorithm();
  ~ERasterExpansionAlgorithm() override;
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  bool ExpansionSetUp() const { return m_bSetUp; }
  uint32_t VerticalFactor() const { return m_b4Factor; }
  // The reference points into the element: copy the numbers to keep them beyond the page or the
  // element's life.
  const dizcolor::ExpansionGeometry& Geometry() const { return m_Geometry; }

 private:
  int PageStart(ZYTA::QObject* item);
  int Line(QCMYKContoneRaster* raster);
  int Fail(int32_t id, const char* text);

  QCMYKContoneRaster m_Output;
  // Owned here; being declared after m_Output, it is freed before m_Output is destroyed.
  std::unique_ptr<unsigned char[]> m_pbBuffer;
  uint32_t m_b4BufferPlanes = 0;
  uint32_t m_b4PrintableHeight = 0, m_b4PrintableWidth = 0;
  uint32_t m_fEdgeToEdge = 0, m_fExpandRasters = 0;
  uint16_t m_b2Top = 0, m_b2Left = 0, m_b2Right = 0, m_b2Bottom = 0;
  int32_t m_sb4Descriptor = 0;
  dizcolor::ExpansionGeometry m_Geometry;
  uint32_t m_b4Factor = 1;
  bool m_bSetUp = false;
  RasterExpansion m_Expansion;
  QError m_Error;
};
