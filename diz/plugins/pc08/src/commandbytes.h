// A printer command being built in a fixed buffer on the stack. Numbers are
// big-endian unless written as little-endian; bytes past the buffer are
// never written (the builders size their buffers to their commands).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace pcg {

inline bool OneOf(uint32_t value, std::initializer_list<uint32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

template <size_t N>
class CommandBytes {
 public:
  CommandBytes() {
    for (size_t i = 0; i < N; ++i) m_ab[i] = 0;
  }
  void Put8(size_t at, uint32_t v) {
    if (at < N) m_ab[at] = static_cast<unsigned char>(v);
  }
  void PutBE16(size_t at, uint32_t v) {
    Put8(at, v >> 8);
    Put8(at + 1, v);
  }
  void PutBE32(size_t at, uint32_t v) {
    PutBE16(at, v >> 16);
    PutBE16(at + 2, v);
  }
  void PutLE16(size_t at, uint32_t v) {
    Put8(at, v);
    Put8(at + 1, v >> 8);
  }
  // Escape, class byte, group and command.
  void PutHeader(unsigned char commandClass, unsigned char group, unsigned char command) {
    Put8(0, 0x1B);
    Put8(1, commandClass);
    Put8(2, group);
    Put8(3, command);
  }
  const unsigned char* Data() const { return m_ab; }
  static constexpr uint32_t Size() { return static_cast<uint32_t>(N); }

 private:
  unsigned char m_ab[N];
};

// Command classes.
constexpr unsigned char kControl = '*';
constexpr unsigned char kRaster = '#';

}  // namespace pcg
