// A byte ring between one writer thread and one reader thread. Each side
// owns its index and only reads the other's: a write copies into the free
// part and then publishes its new index, a read copies out of the held part
// and then publishes its own, so neither side ever waits for the other's
// copy or for a lock.
#pragma once

#include <atomic>

class CircularBuffer {
 public:
  explicit CircularBuffer(unsigned long capacity);
  ~CircularBuffer();
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  bool isEmpty();
  bool isFull();
  // Room for more bytes; 0 without storage. The writer may get more.
  unsigned long getAvailableSpace();
  // Bytes held; 0 without storage. The reader may get more.
  unsigned long getAvailableBytes();

  // Writer side. All or nothing: false, with nothing written, when there is
  // not room for `length` bytes.
  bool writeBytes(const unsigned char* source, unsigned long length);

  // Reader side. All or nothing: false, with nothing read, when fewer
  // bytes are held.
  bool readBytes(unsigned char* target, unsigned long length);
  // The first `length` held bytes where they lie, when they lie in one
  // piece; null otherwise or when fewer are held. They stay held, and the
  // writer leaves them alone, until skipBytes drops them.
  const unsigned char* peekBytes(unsigned long length);
  // Drops the first `length` held bytes; false when fewer are held.
  bool skipBytes(unsigned long length);
  // Drops everything held.
  void flush();

 private:
  static unsigned long held(unsigned long read, unsigned long write, unsigned long size);

  unsigned char* mStorage;  // owned, capacity + 1 bytes
  unsigned long mCapacity;
  // Apart, so the two sides do not share a cache line.
  alignas(64) std::atomic<unsigned long> mReadIndex;   // the reader's
  alignas(64) std::atomic<unsigned long> mWriteIndex;  // the writer's
};
