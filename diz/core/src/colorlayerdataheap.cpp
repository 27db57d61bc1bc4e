/*
 * Cuts one malloc'd buffer into equal blocks and hands them out zeroed and in rotation, so a block
 * stays valid until the cursor comes round to it again; InitializePool has to succeed first,
 * otherwise GetAvailableMemory answers null.
 */
#include <diz/colorlayer.h>

#include <cstdlib>
#include <cstring>

ColorLayerDataHeap::~ColorLayerDataHeap() { std::free(m_pbArray); }

int ColorLayerDataHeap::InitializePool(uint32_t dataBytes, uint16_t blocks, uint16_t margin) {
  const size_t block = static_cast<size_t>(dataBytes) + 2u * margin;
  const size_t need = block * blocks;
  // A buffer that is already large enough is kept and merely cut anew.
  if (need > m_capacity || !m_pbArray) {
    std::free(m_pbArray);
    m_pbArray = need ? static_cast<unsigned char*>(std::malloc(need)) : nullptr;
    m_capacity = m_pbArray ? need : 0;
  }
  if (!m_pbArray || need == 0) {
    m_b4DataBytes = 0;
    m_b2BlockCount = 0;
    m_b2Margin = 0;
    m_pbEnd = m_pbNext = nullptr;
    return 0;
  }
  m_b4DataBytes = dataBytes;
  m_b2BlockCount = blocks;
  m_b2Margin = margin;
  m_pbEnd = m_pbArray + need;
  m_pbNext = m_pbArray;
  return 1;
}

unsigned char* ColorLayerDataHeap::GetAvailableMemory() {
  if (!m_pbNext) return nullptr;
  const size_t block = static_cast<size_t>(m_b4DataBytes) + 2u * m_b2Margin;
  unsigned char* start = m_pbNext;
  std::memset(start, 0, block);
  m_pbNext += block;
  if (m_pbNext >= m_pbEnd) m_pbNext = m_pbArray;
  // With 100 data bytes and a margin of 8, blocks are 116 bytes apart and the caller's pointer
  // lies 8 bytes in.
  return start + m_b2Margin;
}
