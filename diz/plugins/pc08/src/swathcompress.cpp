// Swath-plane compressors (units and word masks), the closing units, the
// dot counter and the density classes.
#include <pcg/marrowenprintercommand.h>

#include "bytescan.h"

#include <cstring>

// Takes an index from 0 to 100 and gives a class from 0 to 15. The class never falls as the index
// grows, and classes are narrow at the start: indexes 1, 2 and 3 each open a new one, while class
// 6 covers five.
const uint8_t Marrowen_DENSITY_DEFINE[101] = {
    0,  1,  2,  3,  3,  4,  4,  5,  5,  5,  6,  6,  6,  6,  6,  7,  7,  7,  7,  7,  8,  8,  8,  8,  8,  8,
    9,  9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14,
    14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
};

// Each level puts two more low bits under a prefix that already has n bits set: the patterns 00,
// 01, 10 and 11 add 0, 1, 1 and 2.
#define CVN_BITS2(n) n, n + 1, n + 1, n + 2
#define CVN_BITS4(n) CVN_BITS2(n), CVN_BITS2(n + 1), CVN_BITS2(n + 1), CVN_BITS2(n + 2)
#define CVN_BITS6(n) CVN_BITS4(n), CVN_BITS4(n + 1), CVN_BITS4(n + 1), CVN_BITS4(n + 2)
// Entry v is the number of set bits in v. For 0xB0 the top bits 10 choose the third group, which
// starts at 1, the next bits 11 add 2 and the low four add 0, giving 3.
const uint16_t BitCountArray[256] = {CVN_BITS6(0), CVN_BITS6(1), CVN_BITS6(1), CVN_BITS6(2)};
#undef CVN_BITS6
#undef CVN_BITS4
#undef CVN_BITS2

namespace {

constexpr uint32_t kUnitBytes = 20;
constexpr uint32_t kEightyByteGroups = 0x800000;  // header bit 23
constexpr unsigned char kPaddedLastUnit = 0x40;  // bit 22, in the header's first byte
constexpr uint32_t kWordsPerBlock = 30;
constexpr uint32_t kBlockBytes = 120;
// Bit 31 is free for this mark because the 30 words of a block use mask bits 0 to 29.
constexpr uint32_t kZeroWordForm = 0x80000000u;

// Writes the high byte first and drops bits 24 to 31. The low 20 bits are the presence mask, the
// four above them the flags.
void PutHeader(unsigned char* at, uint32_t header) {
  at[0] = static_cast<unsigned char>(header >> 16);
  at[1] = static_cast<unsigned char>(header >> 8);
  at[2] = static_cast<unsigned char>(header);
}

// A unit whose 20 bytes are all present (dense or noisy data) is copied in
// emission order without a test per byte.
constexpr uint32_t kAllPresent = 0xFFFFF;
// The last four bytes are widened with ones in the upper half, so the absent half does not count
// as zero bytes.
bool Full(const unsigned char* unit) {
  uint32_t tail;
  std::memcpy(&tail, unit + 16, sizeof tail);
  return !(pcg::ExactZeroBytes(pcg::Load64(unit)) | pcg::ExactZeroBytes(pcg::Load64(unit + 8)) |
           pcg::ExactZeroBytes(uint64_t{tail} | 0xFFFFFFFF00000000ull));
}

// Codes `units` units into `output`; `planeSize` is the plane read backwards
// in any direction but 1. Answers the bytes written and where the last
// header went.
uint32_t CodeUnits(unsigned char* output, const unsigned char* input, uint32_t units, uint32_t planeSize,
                   uint8_t direction, uint32_t flags, uint32_t* lastHeader) {
  uint32_t total = 0;
  // A unit takes 3 header bytes plus its non-zero bytes, so 20 input bytes become 3 to 23 and the
  // output needs room for the worst case. With no units lastHeader is not written, so callers set
  // it beforehand.
  for (uint32_t u = 0; u < units; ++u) {
    unsigned char* header = output + total;
    *lastHeader = total;
    total += 3;
    uint32_t mask = 0;
    if (direction == PD_LTOR) {
      // Each group of four from its last byte to its first.
      const unsigned char* unit = input + u * kUnitBytes;
      if (!pcg::AllZero(unit, kUnitBytes)) {
        if (Full(unit)) {
          // The index runs 3, 2, 1, 0, 7, 6, 5, 4 and so on.
          for (uint32_t k = 0; k < kUnitBytes; ++k) output[total + k] = unit[(k & ~3u) + 3 - (k & 3u)];
          total += kUnitBytes;
          mask = kAllPresent;
        } else {
          for (uint32_t k = 0; k < kUnitBytes; ++k) {
            const unsigned char v = unit[(k & ~3u) + 3 - (k & 3u)];
            if (v) {
              output[total++] = v;
              // The first byte read takes bit 19. A unit with just its byte 0 set meets it at k =
              // 3, so the mask is 0x10000 and the unit takes 4 bytes.
              mask |= 1u << (19 - k);
            }
          }
        }
      }
    } else {
      // The whole plane from its last byte to its first.
      const unsigned char* unitEnd = input + planeSize - u * kUnitBytes;
      if (!pcg::AllZero(unitEnd - kUnitBytes, kUnitBytes)) {
        if (Full(unitEnd - kUnitBytes)) {
          // The signed cast keeps the offset negative; with an unsigned k, -1 - k would wrap to a
          // large positive index.
          for (uint32_t k = 0; k < kUnitBytes; ++k) output[total + k] = unitEnd[-1 - static_cast<ptrdiff_t>(k)];
          total += kUnitBytes;
          mask = kAllPresent;
        } else {
          for (uint32_t k = 0; k < kUnitBytes; ++k) {
            const unsigned char v = unitEnd[-1 - static_cast<ptrdiff_t>(k)];
            if (v) {
              output[total++] = v;
              mask |= 1u << (19 - k);
            }
          }
        }
      }
    }
    PutHeader(header, flags | mask);
  }
  return total;
}

uint32_t EightyByteFlag(uint8_t bytesPerFireGroup) { return bytesPerFireGroup == 80 ? kEightyByteGroups : 0; }

uint32_t Word(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// Codes whole fire groups: a plane of 800 bytes in groups of 40 gives 20 * 2 = 40 units. A group
// size below 20 gives no units and a result of 0, which also keeps a zero size from being a
// divisor.
uint32_t MarrowenPrinterCommand::Compress(unsigned char* output, const unsigned char* input, uint32_t planeSize,
                                          uint8_t direction, uint8_t bytesPerFireGroup) {
  const uint32_t b = bytesPerFireGroup;
  const uint32_t units = b < kUnitBytes ? 0 : planeSize / b * (b / kUnitBytes);
  uint32_t lastHeader = 0;
  uint32_t total = CodeUnits(output, input, units, planeSize, direction, EightyByteFlag(bytesPerFireGroup), &lastHeader);
  // A total of 26 gets two zero bytes and ends at 28, and the flag in the last header tells that
  // they are there. Without units the total is 0 and the output is not touched.
  if (total % 4) {
    output[lastHeader] |= kPaddedLastUnit;
    while (total % 4) output[total++] = 0;
  }
  return total;
}

// Here the plane size follows from the fire group count, and one empty group is appended, so the
// caller's firegroupCount grows by one. Alignment is reached inside the filler units, without the
// padded-unit flag.
uint32_t MarrowenPrinterCommand::Compress(unsigned char* output, const unsigned char* input, uint16_t& firegroupCount,
                                          uint8_t bytesPerFireGroup, uint8_t direction) {
  const uint32_t planeSize = uint32_t{bytesPerFireGroup} * firegroupCount;
  const uint32_t flags = EightyByteFlag(bytesPerFireGroup);
  uint32_t lastHeader = 0;
  uint32_t total = CodeUnits(output, input, planeSize / kUnitBytes, planeSize, direction, flags, &lastHeader);
  // The closing empty fire group, in filler units that also reach a
  // multiple of four bytes.
  uint32_t units = bytesPerFireGroup == 80 ? 4 : 2;
  // Each filler unit gets 4 bytes, and the alignment bytes are shared out among them. With 80-byte
  // groups and total % 4 = 1, the 19 bytes split into 4, 5, 5 and 5.
  uint32_t remaining = (4 - total % 4) % 4 + (bytesPerFireGroup == 80 ? 16 : 8);
  for (; units > 0; --units) {
    const uint32_t size = remaining / units;
    CreateCompressionUnit(flags, output + total, static_cast<uint8_t>(size));
    total += size;
    remaining -= size;
  }
  ++firegroupCount;
  return total;
}

// Writes a header and zero bytes, unitSize bytes in all, with as many mask bits set as there are
// zero bytes. A size outside 3 to 23 writes nothing, and the caller is not told.
void MarrowenPrinterCommand::CreateCompressionUnit(uint32_t flags, unsigned char* output, uint8_t unitSize) {
  if (unitSize < 3 || unitSize > 23) return;
  const uint32_t n = unitSize - 3u;
  uint32_t r = n;
  uint32_t mask = 0;
  // Bits are set in up to three runs, the top four, the middle eight and the lowest: n = 17 gives
  // 4 + 8 + 5.
  if (n >= 17) {
    mask |= 0xF0000;
    r = n - 4;
  }
  if (r >= 9) {
    mask |= 0xFF00;
    r -= 8;
  }
  mask |= (1u << r) - 1;
  PutHeader(output, (flags & 0xF00000) | mask);
  std::memset(output + 3, 0, n);
}

// Turns each 120-byte block into a 4-byte mask and the words the mask does not cover. A result of
// 0 means there is no usable coding, though earlier blocks may already be in the output. Only
// PD_RTOL reads backwards here, whereas CodeUnits does so for any direction but PD_LTOR.
uint32_t MarrowenPrinterCommand::Compress(unsigned char* output, const unsigned char* input, uint32_t size,
                                          uint8_t direction) {
  // A tail shorter than a block would be lost: such a plane goes as it is.
  if (size % kBlockBytes) return 0;
  const bool backwards = direction == PD_RTOL;
  uint32_t total = 0;
  for (uint32_t block = 0; block < size / kBlockBytes; ++block) {
    const unsigned char* in = input + block * kBlockBytes;
    // Word k is the k-th word read; its bytes start at in + 4 * at[k].
    uint8_t at[kWordsPerBlock];
    uint32_t words[kWordsPerBlock];
    for (uint32_t k = 0; k < kWordsPerBlock; ++k) {
      // Blocks keep their order in both directions; backwards turns round just the words within a
      // block.
      at[k] = static_cast<uint8_t>(backwards ? kWordsPerBlock - 1 - k : k);
      words[k] = Word(in + 4 * at[k]);
    }
    uint8_t zeroList[kWordsPerBlock], repeatList[kWordsPerBlock];
    uint32_t zeroCount = 0, repeatCount = 0;
    uint32_t zeroMask = kZeroWordForm, repeatMask = 0;
    uint32_t last = words[0];
    // The first word has no predecessor to repeat, so the repeat form has to store it.
    repeatList[repeatCount++] = 0;
    for (uint32_t k = 0; k < kWordsPerBlock; ++k) {
      if (words[k] == 0) {
        zeroMask |= 1u << k;
      } else {
        zeroList[zeroCount++] = static_cast<uint8_t>(k);
      }
      if (k == 0) continue;
      if (words[k] == last) {
        repeatMask |= 1u << k;
      } else {
        repeatList[repeatCount++] = static_cast<uint8_t>(k);
        last = words[k];
      }
    }
    // A tie takes the zero form. Thirty zero words need the mask alone, 4 bytes; thirty equal
    // non-zero words would list 30 in the zero form but 1 in the repeat form, so they take 8.
    const bool zeroForm = zeroCount <= repeatCount;
    const uint8_t* list = zeroForm ? zeroList : repeatList;
    const uint32_t listed = zeroForm ? zeroCount : repeatCount;
    const uint32_t mask = zeroForm ? zeroMask : repeatMask;
    const uint32_t bytes = 4 + 4 * listed;
    // Tested before writing, so the output stays below size bytes and a coding that saves nothing
    // is given up.
    if (total + bytes >= size) return 0;
    unsigned char* out = output + total;
    // Built low byte first whatever the host's byte order; the words are copied as raw input
    // bytes.
    const unsigned char maskBytes[4] = {static_cast<unsigned char>(mask), static_cast<unsigned char>(mask >> 8),
                                        static_cast<unsigned char>(mask >> 16), static_cast<unsigned char>(mask >> 24)};
    if (!backwards) {
      std::memcpy(out, maskBytes, 4);
      out += 4;
      for (uint32_t i = 0; i < listed; ++i, out += 4) std::memcpy(out, in + 4 * at[list[i]], 4);
    } else {
      // Walking the list in reverse puts the words in rising input order with the mask behind
      // them, so a reader starting at the end meets the mask first and then the words in the order
      // they were read.
      for (uint32_t i = listed; i-- > 0; out += 4) std::memcpy(out, in + 4 * at[list[i]], 4);
      std::memcpy(out, maskBytes, 4);
    }
    total += bytes;
  }
  return total;
}

// Counts set bits, with null giving 0. A size of 19 takes two steps of eight bytes and then three
// single bytes.
uint32_t MarrowenPrinterCommand::CountRasterDots(uint32_t size, const unsigned char* bytes) {
  if (!bytes) return 0;
  uint32_t dots = 0;
  uint32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    if (!pcg::Load64(bytes + i)) continue;  // blank stretches cost one load
    for (uint32_t k = 0; k < 8; ++k) dots += BitCountArray[bytes[i + k]];
  }
  for (; i < size; ++i) dots += BitCountArray[bytes[i]];
  return dots;
}
