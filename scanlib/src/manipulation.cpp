/*
 * Applies the red-blue swap and the side flip in place, line by line, over the whole lines that
 * Lines finds; a partial line at the end stays untouched.
 */
#include "scanlib/manipulation.h"

#include <algorithm>
#include <cstdint>

#include "lines.h"

// 0 means the step does not apply to this image; 1 means it does, even when there is no whole line
// to change.
int IMBGRtoRGB::Perform(ImageData* image, int size) {
  if (!image || image->GetTripletType() != BGR) return 0;
  scanlib::Lines lines(image, size);
  if (!lines.valid()) return 1;
  const int pixels = lines.pixelBytes() / 3;
  for (unsigned char* line = lines.first(); line; line = lines.next()) scanlib::SwapRedBlue(line, pixels);
  return 1;
}

int IMSideFlip::Perform(ImageData* image, int size) {
  if (!image || image->GetSideFlip() != FLIP_ON) return 0;
  scanlib::Lines lines(image, size);
  if (!lines.valid()) return 1;
  const bool colour = image->GetNumOfChannels() == 3;
  const int pixelBytes = lines.pixelBytes();
  for (unsigned char* line = lines.first(); line; line = lines.next()) {
    if (colour) {
      scanlib::MirrorTriplets(line, pixelBytes / 3);
    } else {
      scanlib::ReverseBytes(line, pixelBytes);
    }
  }
  return 1;
}

namespace scanlib {

bool MirrorBgrLines(ImageData* image, int size) {
  if (!image || image->GetTripletType() != BGR || image->GetSideFlip() != FLIP_ON || image->GetNumOfChannels() != 3) {
    return false;
  }
  Lines lines(image, size);
  // Rounds down to whole pixels: 100 bytes give 99, so no stray byte shifts the colours.
  const int bytes = lines.pixelBytes() / 3 * 3;
  for (unsigned char* line = lines.first(); line; line = lines.next()) ReverseBytes(line, bytes);
  return true;
}

}  // namespace scanlib
