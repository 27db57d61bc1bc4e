// Dot management of the pa08 printers ("BrackwenDotManagement"): the pa08
// engine takes no page over, so every halftoned line leaves the
// dot-management element as it came in.
#pragma once

#include <mech/dmbase.h>

#include <cstdint>

class BrackwenDotManagement : public DmBase {
 public:
  BrackwenDotManagement();
  ~BrackwenDotManagement() override;

  int StartDocument() override { return 1; }
  // kPassedThrough for every page.
  int StartPage(tagBinaryCMYKDescriptor descriptor, unsigned int bytesPerLine, unsigned short alternateMode,
                unsigned char planes) override;
  int EndPage() override;
  int EndDocument() override { return 1; }
  // The line it is given, sizes untouched.
  unsigned char* ProcessRaster(unsigned char* line, unsigned int lineNumber, unsigned int* startByte,
                               unsigned int* endByte, unsigned int* pixels, unsigned int* bytesPerPlane,
                               tagBinaryCMYKDescriptor descriptor) override;
  unsigned char* GetSecondRaster() override { return nullptr; }
  unsigned char GetInputColorsPerRaster() override { return 0; }

  uint32_t IsActive() const { return m_fPageActive; }

 private:
  uint32_t m_fPageActive = 0;  // never set: no page is processed
};
