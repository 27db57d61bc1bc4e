// Big-endian packing and unpacking for the set-up packets and their replies.
// Callers pass buffers that hold the bytes named; outside bytes are read
// through cvn::ByteReader before they get here.
#pragma once

#include <cstdint>

class Utility {
 public:
  // 2 bytes, most significant first.
  static void CopyToBigEndianBuffer(uint16_t value, unsigned char* buffer);
  // 4 bytes, most significant first.
  static void CopyToBigEndianBuffer(uint32_t value, unsigned char* buffer);
  static uint16_t ExtractShortFromBuffer(const unsigned char* buffer);
  static uint32_t ExtractLongFromBuffer(const unsigned char* buffer);
  // The low `n` bytes of `value`, most significant first (zeros above 32 bits).
  static void IntToChar(uint32_t value, unsigned char* buffer, int n);
  // `n` bytes, most significant first, kept to 32 bits; 0 for n <= 0.
  static void CharToInt(uint32_t& value, const unsigned char* buffer, int n);
};
