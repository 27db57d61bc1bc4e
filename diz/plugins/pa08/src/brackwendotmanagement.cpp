/*
 * Dot management that leaves the raster data alone: a page start or end just clears the
 * page-active flag, and ProcessRaster hands back the caller's own line pointer without touching
 * the count arguments.
 */
#include <brackwen/dotmanagement.h>

BrackwenDotManagement::BrackwenDotManagement() {}

BrackwenDotManagement::~BrackwenDotManagement() {}

int BrackwenDotManagement::StartPage(tagBinaryCMYKDescriptor, unsigned int, unsigned short, unsigned char) {
  m_fPageActive = 0;
  return kPassedThrough;
}

int BrackwenDotManagement::EndPage() {
  m_fPageActive = 0;
  return 1;
}

unsigned char* BrackwenDotManagement::ProcessRaster(unsigned char* line, unsigned int, unsigned int*, unsigned int*,
                                                    unsigned int*, unsigned int*, tagBinaryCMYKDescriptor) {
  return line;
}
