/*
 * Keeps a moving window of raster rows in a ring of ColorLayer entries whose data blocks come from
 * m_Heap. InitializeQueue sets up ring and pool; rows then enter through Claim and Added, are
 * looked up by row number, and leave at the oldest end once they are empty. m_pOldest, m_pNextFree
 * and m_b2Size together describe the window and have to move together, with a null m_pOldest
 * meaning that nothing is queued.
 */
#include <diz/colorlayer.h>

#include <algorithm>
#include <new>

ColorLayerQueue::ColorLayerQueue(tagDIZCartridgeLocationType slot, uint8_t bank) : m_eSlot(slot), m_bBank(bank) {}

ColorLayerQueue::~ColorLayerQueue() { delete[] m_pRing; }

int ColorLayerQueue::InitializeQueue(uint16_t capacity, uint16_t rowWidth, uint16_t margin, uint8_t parts,
                                     uint16_t partStride, ColorLayerDataHeap* scratch) {
  // The part count is forced into 1..kMaxParts, so 0 becomes 1.
  m_bParts = static_cast<uint8_t>(std::min<unsigned>(std::max<unsigned>(parts, 1), ColorLayer::kMaxParts));
  m_b2PartStride = partStride;
  m_b2RowWidth = rowWidth;
  m_pScratch = scratch;
  if (capacity > m_b2MaxSize || !m_pRing) {
    // The new ring is obtained before the old one is deleted, so a failed allocation leaves the
    // old ring in place.
    ColorLayer* ring = capacity ? new (std::nothrow) ColorLayer[capacity] : nullptr;
    if (!ring) return 0;
    delete[] m_pRing;
    m_pRing = ring;
    m_b2MaxSize = capacity;
    // Growing starts from an empty window: rows queued in the old ring are not carried over.
    m_b2Size = 0;
    m_pOldest = nullptr;
    m_pNextFree = m_pRing;
  }
  m_pLast = m_pRing + m_b2MaxSize - 1;
  // One block per ring entry: a kept ring larger than this page's need must
  // not see its live rows' blocks handed out again.
  return m_Heap.InitializePool(rowWidth, m_b2MaxSize, margin);
}

// The entry that `row` will occupy, made free: when the ring is full its
// oldest row gives way.
ColorLayer* ColorLayerQueue::Claim(uint32_t row) {
  ColorLayer* entry = Entry(row);
  if (m_pOldest && m_b2Size >= m_b2MaxSize && entry == m_pOldest) {
    m_pOldest = Following(m_pOldest);
    --m_b2Size;
  }
  return entry;
}

void ColorLayerQueue::Added(ColorLayer* entry) {
  if (!m_pOldest) m_pOldest = entry;
  // The count stops at the ring size, so a row added to a full ring cannot push it beyond.
  if (m_b2Size < m_b2MaxSize) ++m_b2Size;
  m_pNextFree = Following(entry);
}

void ColorLayerQueue::EnqueueColorLayer(uint32_t row, unsigned char* rowStart, unsigned char* rowEnd,
                                        unsigned char* spanStart, unsigned char* spanEnd) {
  if (!m_pRing) return;
  ColorLayer* entry = Claim(row);
  entry->AddData(&m_Heap, row, m_b2PartStride, m_bParts, rowStart, rowEnd, spanStart, spanEnd);
  Added(entry);
}

void ColorLayerQueue::CopyColorLayerAfter(uint32_t row, uint32_t n) {
  if (!m_pRing) return;
  // Taken by value, so the source survives even if a claimed entry turns out to be the one it was
  // read from.
  const ColorLayer source = *Entry(row);
  if (source.GetRasterLineNumber() != row) return;
  for (uint32_t i = 1; i <= n; ++i) {
    ColorLayer* entry = Claim(row + i);
    *entry = source;
    entry->SetRasterLineNumber(row + i);
    Added(entry);
  }
}

void ColorLayerQueue::CombineColorLayers(uint32_t a, uint32_t b) {
  ColorLayer* first = GetColorLayer(a);
  ColorLayer* second = GetColorLayer(b);
  // GetColorLayer answers &m_EmptyLayer for a row that is not held, so comparing addresses is the
  // test for absence.
  if (first == &m_EmptyLayer || second == &m_EmptyLayer || first == second) return;
  if (m_bParts >= 2)
    first->CombineColorLayer(*second, m_b2PartStride);
  else
    first->CombineColorLayer(*second);
}

ColorLayer* ColorLayerQueue::GetColorLayer(uint32_t row) {
  if (!m_pRing || !m_pOldest) return &m_EmptyLayer;
  ColorLayer* entry = Entry(row);
  unsigned char* base = nullptr;
  entry->GetData(&base, nullptr, nullptr, nullptr);
  // A dequeued entry keeps no block; it holds no row any more.
  return entry->GetRasterLineNumber() == row && base ? entry : &m_EmptyLayer;
}

ColorLayer ColorLayerQueue::GetColorLayerClone(uint32_t row, uint8_t part, int countTheRead) {
  ColorLayer* entry = GetColorLayer(row);
  if (entry == &m_EmptyLayer || entry->IsEmpty()) return m_EmptyLayer;
  ColorLayer clone = entry->Clone(part, m_b2PartStride, m_pScratch);
  // The read is counted on the queued entry, whose IsEmpty decides when the row may be dequeued.
  if (countTheRead) entry->Decrement(part);
  return clone;
}

int ColorLayerQueue::DequeueColorLayer(ColorLayer* layer) {
  // Only the oldest row may leave, and only when empty; the 0 returned otherwise is what ends the
  // loop in FlushOldRasters.
  if (!layer || layer != m_pOldest || !layer->IsEmpty()) return 0;
  layer->Reset(&m_Heap);
  if (m_b2Size > 0) --m_b2Size;
  m_pOldest = Following(m_pOldest);
  if (m_b2Size == 0 || m_pOldest == m_pNextFree) m_pOldest = nullptr;
  return 1;
}

void ColorLayerQueue::FlushOldRasters() {
  while (m_pOldest && DequeueColorLayer(m_pOldest)) {
  }
}

void ColorLayerQueue::FlushTopLayers(uint32_t n) {
  for (uint32_t i = 0; i < n && m_pOldest; ++i) {
    // Finish comes first because DequeueColorLayer refuses a layer that is not empty.
    m_pOldest->Finish();
    DequeueColorLayer(m_pOldest);
  }
}

void ColorLayerQueue::FlushQueue() {
  while (m_pOldest) {
    m_pOldest->Finish();
    DequeueColorLayer(m_pOldest);
  }
  // Entries outside the oldest-to-free stretch (given way in a full ring) go
  // too: none keeps a row, a block or a shingler past a flush.
  for (uint16_t i = 0; m_pRing && i < m_b2MaxSize; ++i) m_pRing[i].Reset(&m_Heap);
  m_b2Size = 0;
  m_pOldest = nullptr;
  m_pNextFree = m_pRing;
}

uint16_t ColorLayerQueue::CountNumEmptyLayersAtTop() const {
  // With nothing queued the whole ring counts as empty layers.
  if (!m_pOldest) return m_b2MaxSize;
  uint16_t count = 0;
  const ColorLayer* layer = m_pOldest;
  while (count < m_b2Size && layer->IsEmpty()) {
    ++count;
    layer = Following(const_cast<ColorLayer*>(layer));
  }
  return count;
}

int ColorLayerQueue::ContainData() const {
  const ColorLayer* layer = m_pOldest;
  for (uint16_t i = 0; layer && i < m_b2Size; ++i) {
    if (!layer->IsEmpty()) return 1;
    layer = Following(const_cast<ColorLayer*>(layer));
  }
  return 0;
}

uint16_t ColorLayerQueue::CalculateMaxMovement(uint16_t headSize, uint16_t, uint32_t topRow) const {
  uint16_t smallest = headSize;
  const ColorLayer* layer = m_pOldest;
  for (uint16_t i = 0; layer && i < m_b2Size; ++i, layer = Following(const_cast<ColorLayer*>(layer))) {
    if (layer->IsEmpty() || layer->GetMaxPass() == 0) continue;
    const uint16_t maxPass = layer->GetMaxPass();
    // With headSize 96, row 150, topRow 100 and pass 2 of 4 this is 50 + 24 * 3 - 96 = 26. Rows
    // without passes were skipped above, since maxPass is the divisor.
    const uint16_t value = static_cast<uint16_t>(layer->GetRasterLineNumber() - topRow +
                                                 (headSize / maxPass) * (maxPass - layer->GetCurrentPass() + 1) -
                                                 headSize);
    smallest = std::min(smallest, value);
  }
  return smallest;
}
