#include "spool/circularbuffer.h"

#include <cstring>
#include <new>

namespace {

// Holds the ring's lock for one step; `taken` is false when locking failed,
// and then nothing is released.
class RingLock {
 public:
  explicit RingLock(pthread_mutex_t& m) : mMutex(m), mTaken(pthread_mutex_lock(&m) == 0) {}
  ~RingLock() {
    if (mTaken) pthread_mutex_unlock(&mMutex);
  }
  RingLock(const RingLock&) = delete;
  RingLock& operator=(const RingLock&) = delete;
  bool taken() const { return mTaken; }

 private:
  pthread_mutex_t& mMutex;
  bool mTaken;
};

}  // namespace

CircularBuffer::CircularBuffer(unsigned long capacity)
    : mStorage(new (std::nothrow) unsigned char[capacity + 1]),
      mCapacity(mStorage ? capacity : 0),
      mReadIndex(0),
      mWriteIndex(0) {
  pthread_mutexattr_init(&mLockAttr);
  pthread_mutexattr_settype(&mLockAttr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(&mLock, &mLockAttr);
}

CircularBuffer::~CircularBuffer() {
  delete[] mStorage;
  mStorage = nullptr;
  mCapacity = 0;
  mReadIndex = 0;
  mWriteIndex = 0;
  pthread_mutex_destroy(&mLock);
  pthread_mutexattr_destroy(&mLockAttr);
}

unsigned long CircularBuffer::heldLocked() const {
  return (mWriteIndex + mCapacity + 1 - mReadIndex) % (mCapacity + 1);
}

bool CircularBuffer::isEmpty() { return getAvailableBytes() == 0; }

bool CircularBuffer::isFull() { return mStorage && getAvailableSpace() == 0; }

unsigned long CircularBuffer::getAvailableSpace() {
  if (!mStorage) return 0;
  RingLock lock(mLock);
  return mCapacity - heldLocked();
}

unsigned long CircularBuffer::getAvailableBytes() {
  if (!mStorage) return 0;
  RingLock lock(mLock);
  return heldLocked();
}

bool CircularBuffer::writeBytes(const unsigned char* source, unsigned long length) {
  if (length == 0) return true;
  if (!mStorage || !source) return false;
  RingLock lock(mLock);
  if (!lock.taken()) return false;
  if (mCapacity - heldLocked() < length) return false;
  const unsigned long size = mCapacity + 1;
  const unsigned long first = length < size - mWriteIndex ? length : size - mWriteIndex;
  std::memcpy(mStorage + mWriteIndex, source, first);
  std::memcpy(mStorage, source + first, length - first);
  mWriteIndex = (mWriteIndex + length) % size;
  return true;
}

bool CircularBuffer::readBytes(unsigned char* target, unsigned long length) {
  if (length == 0) return true;
  if (!mStorage || !target) return false;
  RingLock lock(mLock);
  if (!lock.taken()) return false;
  if (heldLocked() < length) return false;
  const unsigned long size = mCapacity + 1;
  const unsigned long first = length < size - mReadIndex ? length : size - mReadIndex;
  std::memcpy(target, mStorage + mReadIndex, first);
  std::memcpy(target + first, mStorage, length - first);
  mReadIndex = (mReadIndex + length) % size;
  return true;
}

void CircularBuffer::flush() {
  RingLock lock(mLock);
  mReadIndex = 0;
  mWriteIndex = 0;
}
