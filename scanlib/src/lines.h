// Walking the whole lines at the front of an image's raw bytes, and the
// per-line pixel operations of the manipulation chain.
#pragma once

#include <algorithm>
#include <cstdint>

#include "scanlib/databuffer.h"

namespace scanlib {

class Lines {
 public:
  Lines(ImageData* image, int size) {
    stride_ = image->GetStride();
    unsigned char* raw = image->GetRawDataPtr();
    if (!raw || stride_ < 1 || size < stride_) return;
    const int raws = std::min(size, image->GetRawDataSize());
    count_ = raws / stride_;
    base_ = raw;
    const int64_t want = static_cast<int64_t>(image->GetScanWidth()) * image->GetNumOfChannels();
    pixelBytes_ = static_cast<int>(std::clamp<int64_t>(want, 0, stride_));
  }
  bool valid() const { return count_ > 0; }
  // Bytes of pixels in each line: width x channels, never past the stride.
  int pixelBytes() const { return pixelBytes_; }
  int count() const { return count_; }
  int stride() const { return stride_; }
  unsigned char* base() const { return base_; }
  unsigned char* first() {
    index_ = 0;
    return count_ > 0 ? base_ : nullptr;
  }
  unsigned char* next() { return ++index_ < count_ ? base_ + static_cast<int64_t>(index_) * stride_ : nullptr; }

 private:
  unsigned char* base_ = nullptr;
  int stride_ = 0;
  int count_ = 0;
  int pixelBytes_ = 0;
  int index_ = 0;
};

// Swaps the first and third byte of each of `pixels` 3-byte pixels.
void SwapRedBlue(unsigned char* line, int pixels);
// Reverses the order of `pixels` 3-byte pixels, keeping each pixel's bytes.
void MirrorTriplets(unsigned char* line, int pixels);
// Reverses the order of n bytes (a grey mirror; for BGR pixels, the swap
// and the mirror in one pass).
void ReverseBytes(unsigned char* bytes, int n);

// BGR-to-RGB and side flip of a BGR page in one pass over its lines; false
// (nothing done) when the page is not a mirrored BGR page.
bool MirrorBgrLines(ImageData* image, int size);

}  // namespace scanlib
