// A byte ring between the pipe reader and one stream's writer thread. One
// byte of the array always stays unused, so the ring holds at most its
// capacity. Reads and writes are all or nothing.
#pragma once

#include <pthread.h>

#include <cstdint>

class ByteBuffer {
 public:
  explicit ByteBuffer(uint32_t capacity);
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  bool writeBytes(const void* data, uint32_t n);
  bool readBytes(void* out, uint32_t n);
  uint32_t getAvailableSpace();
  uint32_t getAvailableBytes();
  bool isEmpty();
  bool isFull();
  void flush();
  uint32_t capacity() const { return _bufferSize; }

 private:
  uint32_t spaceLocked() const;

  uint8_t* _buffer;
  uint32_t _bufferSize;
  uint32_t _readOffset = 0;
  uint32_t _writeOffset = 0;
  pthread_mutex_t _lock;
  pthread_mutexattr_t _attr;
};
