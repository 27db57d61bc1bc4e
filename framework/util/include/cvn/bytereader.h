// Bounds-checked reading and writing of outside bytes (files, devices,
// sockets, recordings). Every parser of such bytes goes through these: a read
// past the end never touches memory, it fails and latches the reader's
// failure flag, so a parser may check once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cvn {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  const uint8_t* data() const { return data_; }

  // Can `n` more bytes be read?
  bool has(size_t n) const { return !failed_ && n <= remaining(); }

  bool seek(size_t pos) {
    if (failed_ || pos > size_) return fail();
    pos_ = pos;
    return true;
  }
  bool skip(size_t n) {
    if (!has(n)) return fail();
    pos_ += n;
    return true;
  }

  bool u8(uint8_t& v) {
    if (!has(1)) return fail();
    v = data_[pos_++];
    return true;
  }
  bool u16be(uint16_t& v) { return uint_be(v); }
  bool u16le(uint16_t& v) { return uint_le(v); }
  bool u32be(uint32_t& v) { return uint_be(v); }
  bool u32le(uint32_t& v) { return uint_le(v); }

  // Copies n bytes into out (which holds at least n bytes).
  bool bytes(void* out, size_t n) {
    if (!has(n)) return fail();
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // Lends a view of the next n bytes without copying.
  bool view(const uint8_t*& out, size_t n) {
    if (!has(n)) return fail();
    out = data_ + pos_;
    pos_ += n;
    return true;
  }
  // A sub-reader over the next n bytes; this reader moves past them.
  bool sub(ByteReader& out, size_t n) {
    const uint8_t* p = nullptr;
    if (!view(p, n)) return false;
    out = ByteReader(p, n);
    return true;
  }

  // Value at an absolute offset, without moving; false when out of range.
  bool peek_u8(size_t off, uint8_t& v) const {
    if (off >= size_) return false;
    v = data_[off];
    return true;
  }

 private:
  template <typename T>
  bool uint_be(T& v) {
    if (!has(sizeof(T))) return fail();
    T r = 0;
    for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>((r << 8) | data_[pos_ + i]);
    pos_ += sizeof(T);
    v = r;
    return true;
  }
  template <typename T>
  bool uint_le(T& v) {
    if (!has(sizeof(T))) return fail();
    T r = 0;
    for (size_t i = sizeof(T); i-- > 0;) r = static_cast<T>((r << 8) | data_[pos_ + i]);
    pos_ += sizeof(T);
    v = r;
    return true;
  }
  bool fail() {
    failed_ = true;
    return false;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Writing into a caller's fixed buffer; never writes past its end.
class ByteWriter {
 public:
  ByteWriter(void* data, size_t size) : data_(static_cast<uint8_t*>(data)), size_(data ? size : 0) {}

  size_t pos() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool ok() const { return !failed_; }

  bool u8(uint8_t v) {
    if (!room(1)) return false;
    data_[pos_++] = v;
    return true;
  }
  // Multi-byte values are written whole or not at all.
  bool u16be(uint16_t v) { return room(2) && u8(static_cast<uint8_t>(v >> 8)) && u8(static_cast<uint8_t>(v)); }
  bool u16le(uint16_t v) { return room(2) && u8(static_cast<uint8_t>(v)) && u8(static_cast<uint8_t>(v >> 8)); }
  bool u32be(uint32_t v) {
    return room(4) && u16be(static_cast<uint16_t>(v >> 16)) && u16be(static_cast<uint16_t>(v));
  }
  bool u32le(uint32_t v) {
    return room(4) && u16le(static_cast<uint16_t>(v)) && u16le(static_cast<uint16_t>(v >> 16));
  }
  bool bytes(const void* src, size_t n) {
    if (!room(n)) return false;
    if (n) std::memcpy(data_ + pos_, src, n);
    pos_ += n;
    return true;
  }

 private:
  bool room(size_t n) {
    if (failed_ || n > remaining()) {
      failed_ = true;
      return false;
    }
    return true;
  }
  uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace cvn
