// Dot-management seam: the per-family object behind the dot-management
// element. Per page it says whether it processes the page's halftoned lines;
// per line it may replace the line by one of doubled resolution (and a
// second line below it). The element creates it by the start-document name
// "DotManagementClassName" and deletes it at the end of the document.
//
// A plug-in factory answers the name with the object converted to DmBase*
// first and then to void*: the element converts the untyped pointer straight
// back.
#pragma once

#include <diz/binarydescriptor.h>

#include <cstdint>

class DmBase {
 public:
  // StartPage's answers: lines of the page are processed, passed through, or
  // the page cannot be processed as it must be (the page fails).
  static constexpr int kProcessed = 1;
  static constexpr int kPassedThrough = 0;
  static constexpr int kFailed = -1;

  DmBase() = default;
  DmBase(const DmBase&) = delete;
  DmBase& operator=(const DmBase&) = delete;
  virtual ~DmBase();

  virtual int StartDocument() = 0;  // non-zero: ok
  // `bytesPerLine` is the size of a processed line at output resolution, 0
  // when the page's resolutions do not give one.
  virtual int StartPage(tagBinaryCMYKDescriptor descriptor, unsigned int bytesPerLine, unsigned short alternateMode,
                        unsigned char planes) = 0;
  virtual int EndPage() = 0;      // non-zero: ok
  virtual int EndDocument() = 0;  // non-zero: ok
  // The line to send on in place of `line`, null when the line does not fit
  // the page. The four sizes are updated for the line sent.
  virtual unsigned char* ProcessRaster(unsigned char* line, unsigned int lineNumber, unsigned int* startByte,
                                       unsigned int* endByte, unsigned int* pixels, unsigned int* bytesPerPlane,
                                       tagBinaryCMYKDescriptor descriptor) = 0;
  // A second line for the same input line (the line below), or null.
  virtual unsigned char* GetSecondRaster() = 0;
  // Planes in one input line of the page.
  virtual unsigned char GetInputColorsPerRaster() = 0;
  virtual void TestInvariant() {}

  // Non-zero when the lines sent keep the input's pixel positions.
  uint32_t GetSameWidth() const { return m_fSameWidth; }
  // Plane widths (of the returned bytes per plane) a sent line spans when it
  // is laid out wider than its planes, 0 otherwise: the expanded lines of
  // descriptor 109 put slot 2's three planes at twice the width, 12 in all.
  uint8_t GetSentPlaneWidths() const { return m_bSentPlaneWidths; }

 protected:
  uint32_t m_fSameWidth = 0;
  uint8_t m_bSentPlaneWidths = 0;
};
