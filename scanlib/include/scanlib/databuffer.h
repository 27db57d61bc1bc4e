// Byte stores of the scan data path. A DataBuffer holds bytes with a
// processed mark: the front part is processed (ready for the next stage),
// the rest is raw. ImageData is the page being assembled, with its geometry.
//
// Sizes are int as the stages exchange them; a store never grows past
// INT_MAX bytes (such an append is refused). Removing bytes from the front
// only moves a start offset, so draining a large buffer in small pieces stays
// linear.
#pragma once

#include <cstddef>
#include <cstdint>

class ConfigReader;

class DataBuffer {
 public:
  DataBuffer() = default;
  ~DataBuffer();
  DataBuffer(const DataBuffer&) = delete;
  DataBuffer& operator=(const DataBuffer&) = delete;

  void Reset();
  // Appends raw bytes; 1, or 0 when size <= 0, data is null, the store would
  // pass INT_MAX bytes or memory runs out.
  int SetRawData(const unsigned char* data, int size);
  unsigned char* GetRawDataPtr();
  int GetRawDataSize() const { return iTotalSize - iProcessedDataSize; }
  // Marks size more bytes processed (capped at the total); 0 when negative.
  int SetProcessedDataSize(int size);
  int GetProcessedDataSize() const { return iProcessedDataSize; }
  int GetAllDataSize() const { return iTotalSize; }
  // Copies up to size processed bytes out and removes them; the count.
  int GetProcessedData(unsigned char* data, int size);
  // Moves up to size processed bytes to the end of dest as raw bytes (the
  // plain append, also when dest is an image); the count.
  int GetProcessedData(DataBuffer* dest, int size);
  // Copies the whole store when 0 < total <= size; the count, else 0.
  int GetAllData(unsigned char* data, int size) const;
  // The processed bytes at the front (null when none), and their removal.
  const unsigned char* GetProcessedDataPtr() const { return iProcessedDataSize > 0 ? pImage : nullptr; }
  int DiscardProcessedData(int size);

  // The first `consumed` raw bytes give way to `size` processed bytes placed
  // right behind the processed ones. Answers where the caller writes them,
  // or null (nothing changed) when the sizes do not fit.
  unsigned char* ReplaceRawFront(int consumed, int size);

 protected:
  unsigned char* pImage = nullptr;  // first stored byte, inside block_
  int iTotalSize = 0;
  int iProcessedDataSize = 0;

 private:
  bool Reserve(size_t extra);
  unsigned char* block_ = nullptr;  // owned allocation
  size_t capacity_ = 0;
};

enum TripletTypeEnum : int32_t { BGR = 0, RGB = 1, GRAY = 2, UNKNOWN = 3 };
enum FlipEnum : int32_t { FLIP_OFF = 0, FLIP_ON = 1 };
enum CompressionModeEnum : int32_t { COMPRESSION_OFF_RAW = 0, COMPRESSION_ON = 1, COMPRESSION_OFF_JPEG = 2 };

class ImageData : public DataBuffer {
 public:
  // Stores the geometry, empties the store and clears the interleave layout.
  // The page allowance is ScanHeight x Stride; 0 (and answer 0) when that is
  // negative or passes INT_MAX.
  int SetAttributes(int ScanWidth, int ScanHeight, int Stride, TripletTypeEnum TripletType, FlipEnum SideFlip,
                    CompressionModeEnum CompressionMode, int CompressionLevel);
  // From the computed keys and the model's switches; ADFjob for a feeder scan.
  int SetAttributes(ConfigReader* config, int ADFjob);
  int UpdateAttributes(int ScanWidth, int ScanHeight, int Stride);
  void RecordAttributes(int width, int height);
  void SetInterleaveInfo(int Width, int Height, int OffsetX, int OffsetY, int Trim);

  // The image's own append: never more than the rest of the page allowance;
  // bytes past it are dropped and counted.
  int SetRawData(const unsigned char* data, int size);
  // Moves every processed byte of `from` in through the image's own append.
  int TakeProcessedData(DataBuffer* from);

  // Narrows lines when the scanner delivered fewer pixels per line than
  // requested; the new size.
  int ApplyAdjustments(unsigned char* data, int size, int lineNumber);

  int GetScanWidth() const { return iScanWidth; }
  int GetScanHeight() const { return iScanHeight; }
  int GetScanActualWidth() const { return iActualScanWidth; }
  int GetScanActualHeight() const { return iActualScanHeight; }
  int GetNumOfChannels() const { return iNumOfChannels; }
  int GetStride() const { return iStride; }
  TripletTypeEnum GetTripletType() const { return iTripletType; }
  FlipEnum GetSideFlip() const { return iSideFlip; }
  CompressionModeEnum GetCompressionMode() const { return iCompressionMode; }
  int GetCompressionLevel() const { return iCompressionMode == COMPRESSION_ON ? iCompressionLevel : 0; }
  int GetInterleave() const { return iInterleave; }
  int GetInterleaveWidth() const { return iInterleaveWidth; }
  int GetInterleaveHeight() const { return iInterleaveHeight; }
  int GetInterleaveOffsetX() const { return iInterleaveOffsetX; }
  int GetInterleaveOffsetY() const { return iInterleaveOffsetY; }
  int GetInterleaveTrim() const { return iInterleaveTrim; }
  // Bytes the image still accepts through its own append: 0 once the whole
  // page went in.
  int64_t GetRemainingAllowance() const { return iWholeImageSize; }
  // Bytes offered past the page since the attributes were set.
  int64_t GetExcessBytes() const { return iExcessBytes; }

 private:
  void ClearInterleave();

  int64_t iWholeImageSize = 2147483647;
  int64_t iExcessBytes = 0;
  int iScanWidth = 0, iScanHeight = 0;
  int iActualScanWidth = 0, iActualScanHeight = 0;
  int iNumOfChannels = 0;
  int iStride = 0;
  TripletTypeEnum iTripletType = UNKNOWN;
  FlipEnum iSideFlip = FLIP_OFF;
  CompressionModeEnum iCompressionMode = COMPRESSION_OFF_RAW;
  int iCompressionLevel = 0;
  int iInterleave = 0;
  int iInterleaveWidth = 0, iInterleaveHeight = 0, iInterleaveOffsetX = 0, iInterleaveOffsetY = 0,
      iInterleaveTrim = 0;
};
