/*
 * Keeps bytes in a circular array whose two offsets run from 0 to the capacity. Equal offsets mean
 * empty, which is why one slot stays free. Operations that use the offsets take the mutex, while
 * spaceLocked expects its caller to hold it.
 */
#include "bytebuffer.h"

#include <cstring>

namespace {
// Unlocks on early returns too.
struct Guard {
  explicit Guard(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
  ~Guard() { pthread_mutex_unlock(&m_); }
  pthread_mutex_t& m_;
};
}  // namespace

ByteBuffer::ByteBuffer(uint32_t capacity) : _buffer(new uint8_t[capacity + 1]()), _bufferSize(capacity) {
  pthread_mutexattr_init(&_attr);
  pthread_mutexattr_settype(&_attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&_lock, &_attr);
}

ByteBuffer::~ByteBuffer() {
  pthread_mutex_destroy(&_lock);
  pthread_mutexattr_destroy(&_attr);
  delete[] _buffer;
}

// With capacity 8, read 2 and write 6 leave 2 + 8 - 6 = 4 bytes; read 6 and write 2 leave 6 - 2 -
// 1 = 3.
uint32_t ByteBuffer::spaceLocked() const {
  if (_readOffset == _writeOffset) return _bufferSize;
  if (_writeOffset < _readOffset) return _readOffset - _writeOffset - 1;
  return _readOffset + _bufferSize - _writeOffset;
}

uint32_t ByteBuffer::getAvailableSpace() {
  Guard g(_lock);
  return spaceLocked();
}

uint32_t ByteBuffer::getAvailableBytes() { return _bufferSize - getAvailableSpace(); }

bool ByteBuffer::isEmpty() {
  Guard g(_lock);
  return _readOffset == _writeOffset;
}

bool ByteBuffer::isFull() {
  Guard g(_lock);
  return (_writeOffset + 1) % (_bufferSize + 1) == _readOffset;
}

void ByteBuffer::flush() {
  Guard g(_lock);
  _readOffset = 0;
  _writeOffset = 0;
}

bool ByteBuffer::writeBytes(const void* data, uint32_t n) {
  Guard g(_lock);
  if (n > spaceLocked()) return false;
  if (n == 0) return true;
  const uint32_t total = _bufferSize + 1;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  // The copy may wrap: with nine slots, offset 7 and n = 4, two bytes go to 7 and 8, two to 0 and
  // 1, and the offset becomes 2.
  uint32_t first = total - _writeOffset;
  if (first > n) first = n;
  std::memcpy(_buffer + _writeOffset, src, first);
  std::memcpy(_buffer, src + first, n - first);
  _writeOffset = (_writeOffset + n) % total;
  return true;
}

bool ByteBuffer::readBytes(void* out, uint32_t n) {
  Guard g(_lock);
  if (n > _bufferSize - spaceLocked()) return false;
  if (n == 0) return true;
  const uint32_t total = _bufferSize + 1;
  uint8_t* dst = static_cast<uint8_t*>(out);
  uint32_t first = total - _readOffset;
  if (first > n) first = n;
  std::memcpy(dst, _buffer + _readOffset, first);
  std::memcpy(dst + first, _buffer, n - first);
  _readOffset = (_readOffset + n) % total;
  return true;
}
