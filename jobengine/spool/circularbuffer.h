// A byte ring between one writer and one reader. Every operation takes the
// ring's lock for its own step only, so the job thread and the spool thread
// may write and read at the same time.
#pragma once

#include <pthread.h>

class CircularBuffer {
 public:
  explicit CircularBuffer(unsigned long capacity);
  ~CircularBuffer();
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  bool isEmpty();
  bool isFull();
  // Room for more bytes; 0 without storage.
  unsigned long getAvailableSpace();
  // Bytes held; 0 without storage.
  unsigned long getAvailableBytes();
  // All or nothing: false, with nothing written, when there is not room for
  // `length` bytes.
  bool writeBytes(const unsigned char* source, unsigned long length);
  // All or nothing: false, with nothing read, when fewer bytes are held.
  bool readBytes(unsigned char* target, unsigned long length);
  // Drops the content.
  void flush();

 private:
  unsigned long heldLocked() const;

  unsigned char* mStorage;  // owned, capacity + 1 bytes
  unsigned long mCapacity;
  unsigned long mReadIndex;
  unsigned long mWriteIndex;
  pthread_mutex_t mLock;  // error-checking
  pthread_mutexattr_t mLockAttr;
};
