// The colour-table codec: stored bins are expanded into tables of
// 17 x 17 x 17 entries per plane (or 256-entry one-dimensional tables).
//
// Stored block kinds, chosen by the stored length alone:
//   128 bytes   4-bit step line of 256 entries
//   256 bytes   the 256 entries as they are
//   otherwise   line stream: 4 free bytes, P (count of cube parameters),
//               P parameter bytes, then line records; everything from byte 5
//               on is scrambled.
//
// The scramble: byte i (i >= 5) of a line stream is XORed with the low 8 bits
// of a 32-bit mask that is rotated right by one bit after every byte. The
// mask starts at ColorTableScrambleSeed(stored length):
//
//     x = storedLength * 0x9E3779B1        (mod 2^32)
//     x = x XOR (x >> 15)
//     x = x XOR 0xA5C3E1F7
//
// Our table packer (tools/lutpack) writes with the same formula; a table
// written with another formula does not expand correctly.
#pragma once

#include <cstdint>

uint32_t ColorTableScrambleSeed(uint32_t storedLength);

// Applies (or removes: it is its own inverse) the scramble to bytes 5.. of a
// line stream of `length` bytes.
void ColorTableScramble(unsigned char* block, uint32_t length);

class Compression {
 public:
  // Exchanges two axes of one 4913-byte cube in place:
  // 1 first and second index, 2 first and third, 3 second and third;
  // any other parameter leaves the cube alone. Each exchange is its own
  // inverse, so the packer uses the same call.
  void PermutePlane(unsigned char* cube, int parameter);
};

class Decompress : public Compression {
 public:
  // Expands the stored block that sits right-aligned in `buffer` (the last
  // `storedLength` of its `expandedLength` bytes) into the whole buffer.
  // Answers the number of bytes written, which for a sound block equals
  // `expandedLength`; 0 when the block is damaged (bad mode, lines past the
  // end or missing, fewer cube parameters than cubes, a record cut short).
  // Nothing outside the buffer is read or written either way.
  int deCompressTable(unsigned char* buffer, int expandedLength, int storedLength);
};

namespace dizcolor {

// Line modes of the line stream (mode byte AND F3 hex).
enum LineMode : unsigned char {
  kModeZero = 0x00,
  kModeFlat = 0x01,
  kMode1Add = 0x10, kMode1Sub = 0x11, kMode1Signed = 0x12,
  kMode2Add = 0x20, kMode2Sub = 0x21, kMode2Signed = 0x22,
  kMode3Add = 0x30, kMode3Sub = 0x31, kMode3Signed = 0x32,
  kMode4Add = 0x40, kMode4Sub = 0x41, kMode4Signed = 0x42,
  kMode5Add = 0x50, kMode5Sub = 0x51, kMode5Signed = 0x52,
  kMode6Add = 0x60, kMode6Sub = 0x61, kMode6Signed = 0x62,
  kMode7Add = 0x70, kMode7Sub = 0x71, kMode7Offset = 0x72,
  kModeRaw = 0x80,
};

// Data bytes of one line of a mode, -1 for a value that is no mode.
int LineModeDataBytes(unsigned mode);

// Expands one line (17 entries) from its data bytes; `data` holds at least
// LineModeDataBytes(mode) bytes. False for a value that is no mode.
bool DecodeLine(unsigned mode, const unsigned char* data, unsigned char out[17]);

}  // namespace dizcolor
