/*
 * Expands a stored bin within one buffer. The stored bytes wait at the buffer's end and the result
 * is written from its front: as running sums of nibbles for 128 stored bytes, unchanged for 256,
 * and as a line stream otherwise. For a stream, LineModeDataBytes tells how many bytes the next
 * line takes, DecodeLine rebuilds its 17 entries, and after 289 lines PermutePlane swaps the axes
 * of the finished cube.
 */
#include "dizcolor/colortypes.h"
#include "dizcolor/compression.h"

#include <cvn/bytereader.h>

#include <cstring>
#include <memory>
#include <new>

namespace dizcolor {

// Apart from the named modes, the high nibble is the bits per step and the low nibble the kind: 0
// adds the steps, 1 subtracts them, 2 has a sign bit for each. Sixteen steps take 2 * width bytes,
// so width 3 with signs needs 1 + 6 + 2 = 9. An invalid mode gives -1.
int LineModeDataBytes(unsigned mode) {
  switch (mode) {
    case kModeZero: return 0;
    case kModeFlat: return 1;
    case kModeRaw: return 17;
    case kMode7Offset: return 16;
    default: break;
  }
  const unsigned width = mode >> 4;
  const unsigned kind = mode & 0x0F;
  if (width < 1 || width > 7 || kind > 2) return -1;
  if (width == 7 && kind == 2) return -1;  // 72 is the offset mode above
  return 1 + static_cast<int>(2 * width) + (kind == 2 ? 2 : 0);
}

namespace {

// Unpacks the 16 steps (index 1..16) of a packed layout of `width` bits.
void UnpackSteps(unsigned width, const unsigned char* s, unsigned steps[17]) {
  switch (width) {
    case 1:
    case 2:
    case 4: {
      // Plain big-endian bit packing, most significant bits first.
      const unsigned perByte = 8 / width;
      const unsigned mask = (1u << width) - 1;
      for (unsigned i = 1; i <= 16; ++i) {
        const unsigned k = i - 1;
        // For width 2, step 6 has k = 5: byte 1, shift 8 - 2 * 2 = 4.
        const unsigned shift = 8 - width * (k % perByte + 1);
        steps[i] = (s[k / perByte] >> shift) & mask;
      }
      break;
    }
    // Steps 1 to 12 fill the low six bits of the six bytes. The two spare bits of each byte make
    // up the last four steps, with step 16 gathered from bit 7 of bytes 1, 3 and 5.
    case 3:
      for (unsigned k = 0; k < 6; ++k) {
        steps[1 + k] = s[k] & 7u;
        steps[7 + k] = (s[k] >> 3) & 7u;
      }
      for (unsigned m = 0; m < 3; ++m)
        steps[13 + m] = (((s[2 * m] >> 6) & 3u) << 1) | ((s[2 * m + 1] >> 6) & 1u);
      steps[16] = (((s[1] >> 7) & 1u) << 2) | (((s[3] >> 7) & 1u) << 1) | ((s[5] >> 7) & 1u);
      break;
    // Widths 5 to 7 work like width 3: the first steps sit in the low bits, and the spare top bits
    // are joined into the remaining steps, earlier bytes giving the higher bits.
    case 5:
      for (unsigned k = 0; k < 10; ++k) steps[1 + k] = s[k] & 31u;
      for (unsigned m = 0; m < 5; ++m)
        steps[11 + m] = (((s[2 * m] >> 5) & 7u) << 2) | ((s[2 * m + 1] >> 5) & 3u);
      steps[16] = 0;
      for (unsigned m = 0; m < 5; ++m) steps[16] |= ((s[2 * m + 1] >> 7) & 1u) << (4 - m);
      break;
    case 6:
      for (unsigned k = 0; k < 12; ++k) steps[1 + k] = s[k] & 63u;
      for (unsigned m = 0; m < 4; ++m)
        steps[13 + m] = (((s[3 * m] >> 6) & 3u) << 4) | (((s[3 * m + 1] >> 6) & 3u) << 2) | ((s[3 * m + 2] >> 6) & 3u);
      break;
    case 7:
      for (unsigned k = 0; k < 14; ++k) steps[1 + k] = s[k] & 127u;
      steps[15] = steps[16] = 0;
      for (unsigned k = 0; k < 7; ++k) {
        steps[15] |= ((s[k] >> 7) & 1u) << (6 - k);
        steps[16] |= ((s[7 + k] >> 7) & 1u) << (6 - k);
      }
      break;
    default:
      for (unsigned i = 1; i <= 16; ++i) steps[i] = 0;
      break;
  }
}

}  // namespace

bool DecodeLine(unsigned mode, const unsigned char* d, unsigned char out[17]) {
  if (LineModeDataBytes(mode) < 0) return false;
  switch (mode) {
    case kModeZero:
      std::memset(out, 0, 17);
      return true;
    case kModeFlat:
      std::memset(out, d[0], 17);
      return true;
    case kModeRaw:
      std::memcpy(out, d, 17);
      return true;
    // Here the entries are offsets from one base, not steps from their neighbour. The top bits of
    // offset bytes 0 to 6 form entry 15, and those of bytes 7 to 13 form entry 16.
    case kMode7Offset: {
      const unsigned b = d[0];
      const unsigned char* o = d + 1;
      for (unsigned k = 0; k < 15; ++k) out[k] = static_cast<unsigned char>(b + (o[k] & 127u));
      unsigned e15 = 0, e16 = 0;
      for (unsigned k = 0; k < 7; ++k) {
        e15 |= ((o[k] >> 7) & 1u) << (6 - k);
        e16 |= ((o[7 + k] >> 7) & 1u) << (6 - k);
      }
      out[15] = static_cast<unsigned char>(b + e15);
      out[16] = static_cast<unsigned char>(b + e16);
      return true;
    }
    default:
      break;
  }
  const unsigned width = mode >> 4;
  const unsigned kind = mode & 0x0F;
  unsigned steps[17];
  UnpackSteps(width, d + 1, steps);
  unsigned signs = 0;
  if (kind == 2) signs = (static_cast<unsigned>(d[1 + 2 * width]) << 8) | d[2 + 2 * width];
  unsigned v = d[0];
  out[0] = static_cast<unsigned char>(v);
  for (unsigned i = 1; i <= 16; ++i) {
    // The highest of the 16 sign bits belongs to step 1, and a set bit means add.
    bool add = kind == 0 || (kind == 2 && ((signs >> (16 - i)) & 1u));
    v = add ? v + steps[i] : v - steps[i];
    // Entries wrap modulo 256: a start of 2 less a step of 5 stores 253.
    out[i] = static_cast<unsigned char>(v);
  }
  return true;
}

}  // namespace dizcolor

// The buffer must hold expandedLength bytes. Returns the number of bytes written, or 0 on failure,
// when the buffer may already be partly overwritten.
int Decompress::deCompressTable(unsigned char* buffer, int expandedLength, int storedLength) {
  using namespace dizcolor;
  if (!buffer || expandedLength <= 0 || storedLength <= 0 || storedLength > expandedLength) return 0;
  const unsigned E = static_cast<unsigned>(expandedLength);
  const unsigned S = static_cast<unsigned>(storedLength);
  unsigned char* const tail = buffer + (E - S);

  if (S == 128) {
    // 256 nibbles, each the step to the next entry. Only a 256-entry bin has
    // this shape; for any other length it would leave most of the bin unset.
    if (E != 256) return 0;
    unsigned char nibbles[128];
    std::memcpy(nibbles, tail, 128);
    unsigned v = 0;
    for (unsigned i = 0; i < 256; ++i) {
      // The high nibble comes first: bytes 0x12 0x30 give entries 1, 3, 6, 6.
      const unsigned nib = (i & 1) ? (nibbles[i / 2] & 0x0Fu) : (nibbles[i / 2] >> 4);
      v = (i == 0) ? nib : v + nib;
      buffer[i] = static_cast<unsigned char>(v);
    }
    return 256;
  }
  if (S == 256) return E == 256 ? 256 : 0;

  // Line stream. It is decoded from a copy: writing lines from the front of
  // the buffer may reach stored bytes that are not read yet when the stream
  // compresses unevenly.
  if (S < 6 || E % 17 != 0) return 0;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[S]);
  if (!block) return 0;
  std::memcpy(block.get(), tail, S);
  ColorTableScramble(block.get(), S);

  cvn::ByteReader in(block.get(), S);
  uint8_t paramCount = 0;
  if (!in.seek(4) || !in.u8(paramCount)) return 0;
  if (5u + paramCount >= S) return 0;
  const unsigned char* params = block.get() + 5;
  in.seek(5u + paramCount);

  const unsigned totalLines = E / 17;
  unsigned line = 0;
  unsigned mode = 0;
  unsigned repeatsLeft = 0;
  unsigned cubeParam = 0;
  Compression permuter;
  // Repeats can outlast the input, because a line of kModeZero takes no data bytes.
  while (in.remaining() > 0 || repeatsLeft > 0) {
    if (line >= totalLines) return 0;  // more lines than the bin holds
    if (line % 289 == 0) {
      const unsigned cube = line / 289;
      if (cube >= paramCount) return 0;
      cubeParam = params[cube];
    }
    if (repeatsLeft > 0) {
      --repeatsLeft;
    } else {
      uint8_t m = 0;
      if (!in.u8(m)) return 0;
      // Bits 2 and 3 count further lines in the same mode, and 3 means the count is in the next
      // byte. A count of 2 gives three lines, each with data of its own.
      mode = m & 0xF3u;
      unsigned repeat = (m >> 2) & 3u;
      if (repeat == 3) {
        uint8_t count = 0;
        if (!in.u8(count)) return 0;
        repeat = count;
      }
      repeatsLeft = repeat;
    }
    const int dataBytes = LineModeDataBytes(mode);
    if (dataBytes < 0) return 0;
    const uint8_t* data = nullptr;
    static const uint8_t kNoData[1] = {0};
    if (dataBytes == 0) {
      data = kNoData;
    } else if (!in.view(data, static_cast<size_t>(dataBytes))) {
      return 0;
    }
    if (!DecodeLine(mode, data, buffer + line * 17)) return 0;
    // The swap moves entries between lines, so it waits for the cube's last line.
    if (line % 289 == 288) permuter.PermutePlane(buffer + (line - 288) * 17, static_cast<int>(cubeParam));
    ++line;
  }
  if (line != totalLines) return 0;  // a short stream would leave stored bytes in the bin
  return static_cast<int>(line * 17);
}
