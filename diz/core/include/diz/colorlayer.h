// Colour layers: one print row of one colour plane of one printhead queue.
// A layer points into a block of a ColorLayerDataHeap and never owns its
// bytes; the heap is a ring of equal blocks reused without bookkeeping. A row
// may be split into interleaved parts (the pixel columns that different nozzle
// columns print), kept one after another in the block, with passes and masks
// counted per part. The print controller owns the queues and their heaps.
#pragma once

#include <diz/dizenums.h>

#include <cstddef>
#include <cstdint>

class Shingler;

class DIZ_EXPORT ColorLayerDataHeap {
 public:
  ColorLayerDataHeap() = default;
  ~ColorLayerDataHeap();
  ColorLayerDataHeap(const ColorLayerDataHeap&) = delete;
  ColorLayerDataHeap& operator=(const ColorLayerDataHeap&) = delete;

  // `blocks` blocks of margin + dataBytes + margin; grows the array only when
  // it is too small. 1, or 0 with everything cleared.
  int InitializePool(uint32_t dataBytes, uint16_t blocks, uint16_t margin);
  // Clears the next block and answers its data start (block + margin); round
  // robin, so a block is overwritten after `blocks` further requests.
  unsigned char* GetAvailableMemory();

  uint32_t GetDataBytes() const { return m_b4DataBytes; }
  uint16_t GetMargin() const { return m_b2Margin; }
  uint16_t GetBlockCount() const { return m_b2BlockCount; }

 private:
  unsigned char* m_pbArray = nullptr;  // owned
  uint32_t m_b4DataBytes = 0;
  uint16_t m_b2BlockCount = 0;
  uint16_t m_b2Margin = 0;
  size_t m_capacity = 0;
  unsigned char* m_pbEnd = nullptr;
  unsigned char* m_pbNext = nullptr;
};

class DIZ_EXPORT ColorLayer {
 public:
  static constexpr unsigned kMaxParts = 16;
  static constexpr uint16_t kMaskUnset = 0xFFFF;

  ColorLayer();

  // Stores a row: the span [spanStart, spanEnd) of [rowStart, rowEnd), zero
  // bytes trimmed, into a block of `heap`, split into `parts` parts of
  // `partStride` bytes when parts > 1. A missing or blank span stores an
  // empty layer. Bytes of the source row between the span start and the
  // part-aligned start below it are cleared.
  void AddData(ColorLayerDataHeap* heap, uint32_t row, uint16_t partStride, uint8_t parts, unsigned char* rowStart,
               unsigned char* rowEnd, unsigned char* spanStart, unsigned char* spanEnd);
  // De-interleaves a span into the parts (bytes from spanEnd on read as 0).
  void SplitData(uint16_t partStride, unsigned char* rowStart, unsigned char* rowEnd, unsigned char* spanStart,
                 unsigned char* spanEnd);
  // n > 0 moves the dots n pixels right, n < 0 left.
  void Shift(int n);

  void AssignShingler(Shingler* shingler);
  void SetMaxPasses(uint16_t passes);
  void SetNumberOfReadsPerPass(uint8_t reads);
  void InitializeShingleMask(unsigned short swath, unsigned short nozzle, unsigned int row, uint8_t part);
  void IncrementShingleMask(uint8_t part);
  void Shingle(unsigned short swath, unsigned short nozzle, unsigned int* dotCounter, uint8_t part);
  // One read done; answers whether every part is finished.
  int Decrement(uint8_t part);
  int AlreadyInUse() const;
  uint32_t GetCurrentPass() const;
  uint16_t GetMaxPass() const { return m_b2MaxPass; }
  void Finish();
  void CountDots();
  uint32_t GetDotCount() const { return m_b4DotCount; }

  void OrWith(const ColorLayer& other);
  void OrWith(unsigned char* rowStart, unsigned char* rowEnd, unsigned char* spanStart, unsigned char* spanEnd);
  // Merges two rows that one nozzle prints; both layers end up equal.
  void CombineColorLayer(ColorLayer& other);
  void CombineColorLayer(ColorLayer& other, uint16_t partStride);

  // Copies of this layer whose span bytes live in a new block of `heap`.
  ColorLayer Clone(ColorLayerDataHeap* heap) const;
  ColorLayer Clone(uint8_t part, uint16_t partStride, ColorLayerDataHeap* heap) const;
  void Reset(ColorLayerDataHeap* heap);

  bool IsEmpty() const { return m_fEmpty != 0; }
  void GetData(unsigned char** base, unsigned char** first, unsigned char** end, unsigned char** rowEnd) const;
  void SetData(unsigned char* base, unsigned char* first, unsigned char* end, unsigned char* rowEnd);
  uint32_t GetRasterLineNumber() const { return m_b4RowNumber; }
  void SetRasterLineNumber(uint32_t row) { m_b4RowNumber = row; }
  uint8_t GetShingleMaskSetNum() const { return m_bMaskSetNum; }
  void SetShingleMaskSetNum(uint8_t n) { m_bMaskSetNum = n; }
  uint8_t GetNumberOfReadsPerPass() const { return m_bReadsPerPass; }
  uint16_t GetMask(uint8_t part) const { return part < kMaxParts ? m_ab2Mask[part] : kMaskUnset; }
  uint16_t GetRemainingPasses(uint8_t part) const { return part < kMaxParts ? m_ab2Remaining[part] : 0; }
  uint8_t GetPartCount() const { return m_bPartCount; }

 private:
  void ShiftRight(uint8_t n);
  void ShiftLeft(uint8_t n);
  int AreSegmentsEmpty();
  void SetPasses(uint16_t passes);
  void MakeEmpty(unsigned char* base, unsigned char* rowEnd);
  void SplitData2To1(uint16_t partStride, unsigned char* out, const unsigned char* in, const unsigned char* inEnd,
                     size_t groups);
  void OrSpan(const unsigned char* origin, const unsigned char* first, const unsigned char* end);
  bool PrepareCombine(ColorLayer& other);
  void CombineRows(ColorLayer& other, uint16_t partStride);
  ColorLayer CloneBytes(const unsigned char* source, ColorLayerDataHeap* heap, bool keepSpan) const;
  void SplitDataGeneric(uint16_t partStride, unsigned char* out, const unsigned char* in, const unsigned char* inEnd,
                        size_t groups);

  uint8_t m_bMaskSetNum;
  unsigned char* m_pbBase;  // data start in its block; shifting moves it
  unsigned char* m_pbRowEnd;
  unsigned char* m_pbFirst;  // non-blank span [m_pbFirst, m_pbEnd)
  unsigned char* m_pbEnd;
  uint8_t m_bReadCounter;  // reads left in the current pass
  uint16_t m_ab2Remaining[kMaxParts];
  uint16_t m_ab2Mask[kMaxParts];
  uint8_t m_bPartCount;
  uint32_t m_b4RowNumber;
  Shingler* m_pShingler;  // not owned
  uint8_t m_bReadsPerPass;
  uint16_t m_b2MaxPass;  // passes x parts
  uint16_t m_b2PassesPerPart;
  uint32_t m_fShifted;
  uint32_t m_fEmpty;
  uint32_t m_b4DotCount;
};

class DIZ_EXPORT ColorLayerQueue {
 public:
  ColorLayerQueue(tagDIZCartridgeLocationType slot, uint8_t bank);
  ~ColorLayerQueue();
  ColorLayerQueue(const ColorLayerQueue&) = delete;
  ColorLayerQueue& operator=(const ColorLayerQueue&) = delete;

  // Own heap of `capacity` blocks of rowWidth + margins; the ring grows (and
  // empties) only when capacity exceeds its size. 0 when memory is short.
  int InitializeQueue(uint16_t capacity, uint16_t rowWidth, uint16_t margin, uint8_t parts, uint16_t partStride,
                      ColorLayerDataHeap* scratch);
  void EnqueueColorLayer(uint32_t row, unsigned char* rowStart, unsigned char* rowEnd, unsigned char* spanStart,
                         unsigned char* spanEnd);
  void CopyColorLayerAfter(uint32_t row, uint32_t n);
  void CombineColorLayers(uint32_t a, uint32_t b);
  // The entry of `row`, or the queue's empty layer when the ring does not
  // hold that row.
  ColorLayer* GetColorLayer(uint32_t row);
  ColorLayer GetColorLayerClone(uint32_t row, uint8_t part, int countTheRead);
  int DequeueColorLayer(ColorLayer* layer);
  void FlushOldRasters();
  void FlushTopLayers(uint32_t n);
  void FlushQueue();
  uint16_t CountNumEmptyLayersAtTop() const;
  int ContainData() const;
  int IsEmpty() const { return m_pOldest == nullptr; }
  int IsFull() const { return m_pOldest != nullptr && m_pOldest == m_pNextFree; }
  uint16_t CountNumFreeLayers() const { return static_cast<uint16_t>(m_b2MaxSize - m_b2Size); }
  uint16_t GetCurrentQueueSize() const { return m_b2Size; }
  uint16_t GetMaximumQueueSize() const { return m_b2MaxSize; }
  tagDIZCartridgeLocationType GetSlotType() const { return m_eSlot; }
  uint8_t GetColorBank() const { return m_bBank; }
  uint16_t CalculateMaxMovement(uint16_t headSize, uint16_t lowestNozzle, uint32_t topRow) const;

 private:
  ColorLayer* Claim(uint32_t row);
  void Added(ColorLayer* entry);
  ColorLayer* Entry(uint32_t row) const { return &m_pRing[row % m_b2MaxSize]; }
  ColorLayer* Following(ColorLayer* layer) const { return layer + 1 == m_pRing + m_b2MaxSize ? m_pRing : layer + 1; }

  ColorLayerDataHeap m_Heap;
  ColorLayerDataHeap* m_pScratch = nullptr;  // the controller's, for clones
  ColorLayer* m_pRing = nullptr;             // owned, m_b2MaxSize entries
  ColorLayer m_EmptyLayer;
  ColorLayer* m_pOldest = nullptr;  // null when the queue is empty
  ColorLayer* m_pNextFree = nullptr;
  ColorLayer* m_pLast = nullptr;
  uint8_t m_bParts = 1;
  uint16_t m_b2PartStride = 0;
  uint16_t m_b2RowWidth = 0;
  tagDIZCartridgeLocationType m_eSlot;
  uint8_t m_bBank;
  uint16_t m_b2MaxSize = 0;
  uint16_t m_b2Size = 0;
};
