/*
 * Stores bytes in a growable queue that processing stages share, and adds page geometry on top of
 * it. The block holds a drained front, then processed bytes from pImage on, then raw bytes, then
 * free room. SetRawData appends raw bytes, SetProcessedDataSize moves the border between raw and
 * processed, and the processed bytes are drained from the front. The processed count never exceeds
 * the total. ImageData also limits what it accepts to the size of the page, so its attributes must
 * be set before data arrives.
 */
#include "scanlib/databuffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "scanlib/configreader.h"

namespace {
// The counters are int, so the store may not outgrow INT_MAX; this keeps the casts between size_t
// and int exact.
constexpr size_t kMaxStore = INT_MAX;
constexpr size_t kMinBlock = 4096;
}  // namespace

DataBuffer::~DataBuffer() { std::free(block_); }

void DataBuffer::Reset() {
  std::free(block_);
  block_ = pImage = nullptr;
  capacity_ = 0;
  iTotalSize = iProcessedDataSize = 0;
}

// Room for `extra` more bytes behind the stored ones. The bytes are moved to
// the front of the block only when the free front is at least as large as
// what is stored, so each byte is moved at most once per byte drained.
bool DataBuffer::Reserve(size_t extra) {
  const size_t total = static_cast<size_t>(iTotalSize);
  // Written as a subtraction so that the sum cannot wrap around.
  if (extra > kMaxStore - total) return false;
  size_t front = block_ ? static_cast<size_t>(pImage - block_) : 0;
  if (front + total + extra <= capacity_) return true;
  // With capacity 4096, 3000 bytes drained, 500 stored and 1000 wanted, the tail is too short
  // (4500), but sliding the 500 to the front makes room without a new block.
  if (front > 0 && front >= total && total + extra <= capacity_) {
    std::memmove(block_, pImage, total);
    pImage = block_;
    return true;
  }
  // The stored bytes must be at the front before realloc, because pImage is set to the start of
  // the new block. If realloc fails, the old block is still valid and pImage already points to the
  // moved bytes.
  if (front > 0) {
    std::memmove(block_, pImage, total);
    pImage = block_;
  }
  // Doubling keeps the number of reallocations low; a large request wins over it: capacity 4096,
  // 4000 stored and 10000 extra give 14000. The cap still leaves enough room, as the first check
  // limits the sum.
  size_t want = std::max({capacity_ * 2, total + extra, kMinBlock});
  if (want > kMaxStore) want = kMaxStore;
  auto* grown = static_cast<unsigned char*>(std::realloc(block_, want));
  if (!grown) return false;
  block_ = pImage = grown;
  capacity_ = want;
  return true;
}

int DataBuffer::SetRawData(const unsigned char* data, int size) {
  if (size <= 0 || !data) return 0;
  // May move the block, so pointers obtained earlier from this buffer are no longer valid after an
  // append.
  if (!Reserve(static_cast<size_t>(size))) return 0;
  std::memcpy(pImage + iTotalSize, data, static_cast<size_t>(size));
  iTotalSize += size;
  return 1;
}

unsigned char* DataBuffer::GetRawDataPtr() {
  if (!pImage || iProcessedDataSize >= iTotalSize) return nullptr;
  return pImage + iProcessedDataSize;
}

int DataBuffer::SetProcessedDataSize(int size) {
  if (size < 0) return 0;
  // Clamped to the raw bytes present: with 100 stored and 60 processed, a size of 70 adds only 40.
  iProcessedDataSize += std::min(size, iTotalSize - iProcessedDataSize);
  return 1;
}

int DataBuffer::GetProcessedData(unsigned char* data, int size) {
  if (size < 1 || !data || iProcessedDataSize < 1) return 0;
  int count = std::min(iProcessedDataSize, size);
  std::memcpy(data, pImage, static_cast<size_t>(count));
  pImage += count;
  iTotalSize -= count;
  iProcessedDataSize -= count;
  // An empty buffer starts again at the front of its block, which regains the drained room without
  // moving anything.
  if (iTotalSize == 0) pImage = block_;
  return count;
}

int DataBuffer::GetProcessedData(DataBuffer* dest, int size) {
  if (!dest || dest == this) return 0;
  int count = std::min(iProcessedDataSize, size);
  if (count < 1) return 0;
  // The qualified call appends directly even when dest is an ImageData, so that class's page limit
  // is not applied. Nothing is drained here unless the append worked.
  if (!dest->DataBuffer::SetRawData(pImage, count)) return 0;
  pImage += count;
  iTotalSize -= count;
  iProcessedDataSize -= count;
  if (iTotalSize == 0) pImage = block_;
  return count;
}

int DataBuffer::DiscardProcessedData(int size) {
  const int count = std::min(iProcessedDataSize, size);
  if (count < 1) return 0;
  pImage += count;
  iTotalSize -= count;
  iProcessedDataSize -= count;
  if (iTotalSize == 0) pImage = block_;
  return count;
}

int DataBuffer::GetAllData(unsigned char* data, int size) const {
  // All or nothing: a target that is too small gets no bytes. Processed and raw bytes are both
  // copied, and the buffer keeps them.
  if (!data || iTotalSize <= 0 || iTotalSize > size) return 0;
  std::memcpy(data, pImage, static_cast<size_t>(iTotalSize));
  return iTotalSize;
}

// Moves whichever side of the replaced bytes is smaller: the processed bytes
// in front (usually few: the next stage drains them) or the raw tail.
unsigned char* DataBuffer::ReplaceRawFront(int consumed, int size) {
  // Opens a gap of size bytes in place of the first consumed raw bytes and counts it as processed;
  // the caller fills it through the returned pointer. With 10 processed and 100 raw bytes,
  // replacing 40 by 60 leaves 70 processed and 60 raw.
  const int raw = iTotalSize - iProcessedDataSize;
  if (consumed < 0 || consumed > raw || size < 0) return nullptr;
  const size_t processed = static_cast<size_t>(iProcessedDataSize);
  const size_t tail = static_cast<size_t>(raw - consumed);
  if (size > consumed) {
    const size_t grow = static_cast<size_t>(size - consumed);
    const size_t front = block_ ? static_cast<size_t>(pImage - block_) : 0;
    if (front >= grow && processed <= tail) {
      std::memmove(pImage - grow, pImage, processed);
      pImage -= grow;
    } else {
      if (!Reserve(grow)) return nullptr;
      // Taken only after Reserve, which may have moved the bytes.
      unsigned char* from = pImage + processed + consumed;
      std::memmove(from + grow, from, tail);
    }
  } else if (size < consumed) {
    const size_t shrink = static_cast<size_t>(consumed - size);
    if (processed <= tail) {
      std::memmove(pImage + shrink, pImage, processed);
      pImage += shrink;
    } else {
      unsigned char* to = pImage + processed + size;
      std::memmove(to, to + shrink, tail);
    }
  }
  iTotalSize += size - consumed;
  iProcessedDataSize += size;
  // Reached only when nothing was ever stored and the gap is empty, so null together with size 0
  // is no failure.
  if (!pImage) return nullptr;
  return pImage + processed;
}

// ---- ImageData ----

void ImageData::ClearInterleave() {
  iInterleave = 0;
  iInterleaveWidth = iInterleaveHeight = iInterleaveOffsetX = iInterleaveOffsetY = iInterleaveTrim = 0;
}

int ImageData::SetAttributes(int ScanWidth, int ScanHeight, int Stride, TripletTypeEnum TripletType,
                             FlipEnum SideFlip, CompressionModeEnum CompressionMode, int CompressionLevel) {
  iTripletType = TripletType;
  iSideFlip = SideFlip;
  iCompressionMode = CompressionMode;
  iCompressionLevel = CompressionLevel;
  iNumOfChannels = TripletType == GRAY ? 1 : 3;
  return UpdateAttributes(ScanWidth, ScanHeight, Stride);
}

int ImageData::UpdateAttributes(int ScanWidth, int ScanHeight, int Stride) {
  iScanWidth = ScanWidth;
  iScanHeight = ScanHeight;
  iStride = Stride;
  Reset();
  ClearInterleave();
  iExcessBytes = 0;
  // Computed in 64 bits: 70000 lines of 40000 bytes make 2.8 billion, which an int cannot hold. A
  // refused size sets the limit to 0, so later data is only counted as excess.
  const int64_t whole = static_cast<int64_t>(ScanHeight) * Stride;
  if (whole < 0 || whole > INT_MAX) {
    iWholeImageSize = 0;
    return 0;
  }
  iWholeImageSize = whole;
  return 1;
}

int ImageData::SetAttributes(ConfigReader* config, int ADFjob) {
  if (!config) return 0;
  TripletTypeEnum triplet = GRAY;
  if (config->GetIntOption("COLORDEPTH") == 3) triplet = config->GetIntOption("BGRTORGB") ? BGR : RGB;
  bool flip = ADFjob ? config->GetIntOption("ADFSIDEFLIP") != 0 : config->GetIntOption("FLATBEDSIDEFLIP") != 0;
  return SetAttributes(config->GetIntOption("PIXELS_PER_LINE"), config->GetIntOption("LINES"),
                       config->GetIntOption("BYTES_PER_LINE"), triplet, flip ? FLIP_ON : FLIP_OFF,
                       config->GetIntOption("COMPRESSION") ? COMPRESSION_ON : COMPRESSION_OFF_RAW,
                       config->GetIntOption("COMPRESSIONLEVEL"));
}

void ImageData::RecordAttributes(int width, int height) {
  iActualScanWidth = width;
  iActualScanHeight = height;
}

void ImageData::SetInterleaveInfo(int Width, int Height, int OffsetX, int OffsetY, int Trim) {
  iInterleave = 1;
  iInterleaveWidth = Width;
  iInterleaveHeight = Height;
  iInterleaveOffsetX = OffsetX;
  iInterleaveOffsetY = OffsetY;
  iInterleaveTrim = Trim;
}

int ImageData::SetRawData(const unsigned char* data, int size) {
  if (size <= 0 || !data) return 0;
  // iWholeImageSize counts down to what the page still lacks. With 100 left and 130 offered, 100
  // are stored, 30 are added to the excess, and the call still succeeds.
  const int take = static_cast<int>(std::min<int64_t>(size, std::max<int64_t>(iWholeImageSize, 0)));
  if (take > 0 && !DataBuffer::SetRawData(data, take)) return 0;
  iWholeImageSize -= take;
  iExcessBytes += size - take;
  return 1;
}

int ImageData::TakeProcessedData(DataBuffer* from) {
  if (!from || from == this) return 0;
  const int count = from->GetProcessedDataSize();
  // Copies before discarding, so a failed append leaves the source as it was.
  if (count < 1 || !SetRawData(from->GetProcessedDataPtr(), count)) return 0;
  return from->DiscardProcessedData(count);
}

int ImageData::ApplyAdjustments(unsigned char* data, int size, int /*lineNumber*/) {
  // Packs lines narrower than the scan width together in place and returns the new length. With a
  // stride of 300, an actual width of 80 and 3 channels, 600 bytes become two runs of 240: 480 is
  // returned and the last 120 bytes are zeroed.
  if (!data || size <= 0) return size;
  if (iActualScanWidth == iScanWidth && iActualScanHeight == iScanHeight) return size;
  if (iActualScanWidth >= iScanWidth || iActualScanWidth < 1 || iStride < 1) return size;
  // A line never gives more bytes than it holds.
  const int lineBytes =
      static_cast<int>(std::min<int64_t>(static_cast<int64_t>(iActualScanWidth) * iNumOfChannels, iStride));
  CLogger log;
  log.log_debug("TRIMMING WIDTH");
  log.log_debug("data length: %d\n", size);
  log.log_debug("actual width: %d, channels: %d, bytes per line: %d\n", iActualScanWidth, iNumOfChannels, lineBytes);
  int written = 0;
  for (int at = 0; at < size; at += iStride) {
    const int take = std::min(lineBytes, size - at);
    log.log_debug("copy %d bytes at %d from temp to %d of storage", take, at, written);
    // Source and target can overlap, hence memmove. The target never runs ahead of the source, so
    // lines not yet read stay intact.
    std::memmove(data + written, data + at, static_cast<size_t>(take));
    written += take;
    // Leaves before the step past the last line, which could overflow at when size is near
    // INT_MAX.
    if (size - at <= iStride) break;
  }
  std::memset(data + written, 0, static_cast<size_t>(size - written));
  return written;
}
