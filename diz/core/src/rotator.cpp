#include <diz/rotator.h>

#include <cstddef>
#include <cstdint>

namespace {

// Eight row bytes as one 8 x 8 bit block, row 0 in the top byte; the
// transpose puts bit 7 - k of every row into byte k (row r at bit 7 - r).
inline uint64_t Transpose(unsigned char* const* rows, unsigned int at) {
  uint64_t x = 0;
  for (int r = 0; r < 8; ++r) x = (x << 8) | rows[r][at];
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
  return x ^ t ^ (t << 28);
}

inline unsigned char ByteOf(uint64_t block, int k) { return static_cast<unsigned char>(block >> (56 - 8 * k)); }

// Writes, for every input column from `startByte` on, `perColumn` output
// bytes `stride` apart: the transpose's bytes 0, step, 2 step, ...
template <int perColumn, int step>
unsigned int RotateColumns(unsigned char** rows, unsigned char* out, unsigned int startByte, unsigned short stride,
                           unsigned int count) {
  unsigned int any = 0;
  for (unsigned int written = 0, at = startByte; written < count; written += perColumn, ++at) {
    const uint64_t block = Transpose(rows, at);  // a bit permutation: zero only when every byte read is
    if (block) any = 1;
    for (int k = 0; k < perColumn; ++k) out[k * stride] = ByteOf(block, step * k);
    out += static_cast<size_t>(perColumn) * stride;
  }
  return any;
}

}  // namespace

Rotator::~Rotator() {}

unsigned int Rotator8::Rotate(unsigned char** rows, unsigned short, unsigned char* out, unsigned int startByte,
                              unsigned short stride, unsigned int count) {
  return RotateColumns<8, 1>(rows, out, startByte, stride, count);
}

unsigned int Rotator4aa::Rotate(unsigned char** rows, unsigned short, unsigned char* out, unsigned int startByte,
                                unsigned short stride, unsigned int count) {
  return RotateColumns<4, 2>(rows, out, startByte, stride, count);
}
