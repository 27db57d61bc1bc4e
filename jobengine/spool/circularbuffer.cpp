/*
 * Carries bytes in order from one writing thread to one reading thread without a lock. writeBytes
 * alone stores the write index, while readBytes, skipBytes and flush store the read index, so
 * those three belong to the reading side. Transfers are all or nothing: too little room or data
 * returns false and moves no index. The storage has one byte more than the capacity, so equal
 * indices can only mean empty. If the allocation fails, the buffer stays usable as one of capacity
 * 0.
 */
#include "spool/circularbuffer.h"

#include <cstring>
#include <new>

// Each side loads the other's index with acquire, so the other's copy is
// complete before the bytes are used or overwritten, and publishes its own
// with release after its copy.

CircularBuffer::CircularBuffer(unsigned long capacity)
    : mStorage(new (std::nothrow) unsigned char[capacity + 1]),
      mCapacity(mStorage ? capacity : 0),
      mReadIndex(0),
      mWriteIndex(0) {}

CircularBuffer::~CircularBuffer() { delete[] mStorage; }

unsigned long CircularBuffer::held(unsigned long read, unsigned long write, unsigned long size) {
  // Adding size first keeps the unsigned difference from wrapping below zero: with size 8, read 6
  // and write 1 this gives 3.
  return (write + size - read) % size;
}

bool CircularBuffer::isEmpty() { return getAvailableBytes() == 0; }

// Without storage the buffer counts as empty but not as full, although its space is 0.
bool CircularBuffer::isFull() { return mStorage && getAvailableSpace() == 0; }

unsigned long CircularBuffer::getAvailableSpace() {
  if (!mStorage) return 0;
  const unsigned long write = mWriteIndex.load(std::memory_order_acquire);
  return mCapacity - held(mReadIndex.load(std::memory_order_acquire), write, mCapacity + 1);
}

unsigned long CircularBuffer::getAvailableBytes() {
  if (!mStorage) return 0;
  const unsigned long read = mReadIndex.load(std::memory_order_acquire);
  return held(read, mWriteIndex.load(std::memory_order_acquire), mCapacity + 1);
}

bool CircularBuffer::writeBytes(const unsigned char* source, unsigned long length) {
  if (length == 0) return true;
  if (!mStorage || !source) return false;
  const unsigned long size = mCapacity + 1;
  const unsigned long at = mWriteIndex.load(std::memory_order_relaxed);
  const unsigned long read = mReadIndex.load(std::memory_order_acquire);
  if (mCapacity - held(read, at, size) < length) return false;
  // The part up to the end of the storage goes first, the rest to its start: with size 8, at 6 and
  // length 5, 2 bytes, then 3, and the index becomes 3.
  const unsigned long first = length < size - at ? length : size - at;
  std::memcpy(mStorage + at, source, first);
  std::memcpy(mStorage, source + first, length - first);
  mWriteIndex.store((at + length) % size, std::memory_order_release);
  return true;
}

bool CircularBuffer::readBytes(unsigned char* target, unsigned long length) {
  if (length == 0) return true;
  if (!mStorage || !target) return false;
  const unsigned long size = mCapacity + 1;
  const unsigned long at = mReadIndex.load(std::memory_order_relaxed);
  const unsigned long write = mWriteIndex.load(std::memory_order_acquire);
  if (held(at, write, size) < length) return false;
  const unsigned long first = length < size - at ? length : size - at;
  std::memcpy(target, mStorage + at, first);
  std::memcpy(target + first, mStorage, length - first);
  mReadIndex.store((at + length) % size, std::memory_order_release);
  return true;
}

// Lends the bytes in place and leaves the read index alone. Null also comes back when enough bytes
// are held but they wrap round the end; readBytes can still fetch those. The pointer holds only
// until the reader moves past the bytes, after which the writer may overwrite them.
const unsigned char* CircularBuffer::peekBytes(unsigned long length) {
  if (!mStorage || length == 0) return nullptr;
  const unsigned long size = mCapacity + 1;
  const unsigned long at = mReadIndex.load(std::memory_order_relaxed);
  const unsigned long write = mWriteIndex.load(std::memory_order_acquire);
  if (held(at, write, size) < length || length > size - at) return nullptr;
  return mStorage + at;
}

bool CircularBuffer::skipBytes(unsigned long length) {
  if (!mStorage) return length == 0;
  const unsigned long size = mCapacity + 1;
  const unsigned long at = mReadIndex.load(std::memory_order_relaxed);
  if (held(at, mWriteIndex.load(std::memory_order_acquire), size) < length) return false;
  mReadIndex.store((at + length) % size, std::memory_order_release);
  return true;
}

// Drops what was published up to the load; bytes written after it stay readable.
void CircularBuffer::flush() {
  if (!mStorage) return;
  mReadIndex.store(mWriteIndex.load(std::memory_order_acquire), std::memory_order_release);
}
