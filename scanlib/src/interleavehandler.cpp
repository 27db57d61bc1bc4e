#include <algorithm>
#include <climits>
#include <cstring>

#include "scanlib/imagehandlers.h"

namespace {

// Bytes of one interleaved line, 0 when the layout gives none.
int InterleaveLineBytes(const ImageData* image) {
  const int64_t bytes = static_cast<int64_t>(image->GetInterleaveWidth()) * image->GetNumOfChannels();
  return bytes < 1 || bytes > INT_MAX ? 0 : static_cast<int>(bytes);
}

}  // namespace

int InterleaveHandler::DoInterleave(DataBuffer* ScanData, ImageData* image) {
  if (!ScanData || !image) return -1;
  if (!image->GetInterleave()) {
    log_debug("Interleaving is not needed.");
    // Through the image's own append: a byte past the page is counted,
    // never passed on.
    image->TakeProcessedData(ScanData);
    return 0;
  }
  const int lineBytes = InterleaveLineBytes(image);
  log_debug("InterleaveStride = %d", lineBytes);
  if (lineBytes == 0 || ScanData->GetProcessedDataSize() < lineBytes) {
    log_debug("Cannot perform interleaving since data is not enough!");
    return -1;
  }
  while (ScanData->GetProcessedDataSize() >= lineBytes) InterleaveLine(ScanData, image);
  return 1;
}

// The first half of a line holds the even pixels, the second half the odd
// ones, each half starting with `trim` pixels to skip. Pixels whose source
// lies outside its half, and bytes past the built line, stay zero.
void InterleaveHandler::InterleaveLine(DataBuffer* ScanData, ImageData* image) {
  if (!ScanData || !image) return;
  const int lineBytes = InterleaveLineBytes(image);
  if (lineBytes == 0 || ScanData->GetProcessedDataSize() < lineBytes) return;
  const int ch = image->GetNumOfChannels();
  const int fullWidth = image->GetInterleaveWidth();
  const int trim = image->GetInterleaveTrim();
  const int offsetX = image->GetInterleaveOffsetX();
  log_debug("fullWidth = %d", fullWidth);
  log_debug("channel = %d", ch);
  log_debug("croppedWidth = %d", image->GetScanWidth());
  log_debug("horizontalOffset = %d", offsetX);
  log_debug("trimmedPixel = %d", trim);

  line_.resize(static_cast<size_t>(lineBytes));
  ScanData->GetProcessedData(line_.data(), lineBytes);
  built_.assign(static_cast<size_t>(lineBytes), 0);
  const int half = lineBytes / 2;
  const int64_t halfPixels = half / ch;
  for (int64_t dest = 0; dest < fullWidth; ++dest) {
    const int64_t source = trim + dest / 2;
    if (source < 0 || source >= halfPixels) continue;
    const int64_t from = (dest % 2 ? half : 0) + source * ch;
    std::memcpy(built_.data() + dest * ch, line_.data() + from, static_cast<size_t>(ch));
  }

  const int stride = image->GetStride();
  if (stride < 1) return;
  std::vector<unsigned char>& out = line_;
  out.assign(static_cast<size_t>(stride), 0);
  const int64_t start = std::clamp<int64_t>(static_cast<int64_t>(offsetX) * ch, 0, lineBytes);
  const int64_t take = std::min<int64_t>(stride, lineBytes - start);
  if (take > 0) std::memcpy(out.data(), built_.data() + start, static_cast<size_t>(take));
  image->SetRawData(out.data(), stride);
}
