/*
 * Packs and unpacks unsigned integers as big-endian bytes, most significant first, with one pair
 * of loops serving both the 16-bit and the 32-bit forms.
 */
#include "airsetup/utility.h"

void Utility::CopyToBigEndianBuffer(uint16_t value, unsigned char* buffer) { IntToChar(value, buffer, 2); }

void Utility::CopyToBigEndianBuffer(uint32_t value, unsigned char* buffer) { IntToChar(value, buffer, 4); }

uint16_t Utility::ExtractShortFromBuffer(const unsigned char* buffer) {
  uint32_t v = 0;
  CharToInt(v, buffer, 2);
  return static_cast<uint16_t>(v);
}

uint32_t Utility::ExtractLongFromBuffer(const unsigned char* buffer) {
  uint32_t v = 0;
  CharToInt(v, buffer, 4);
  return v;
}

void Utility::IntToChar(uint32_t value, unsigned char* buffer, int n) {
  for (int i = 0; i < n; ++i) {
    // With n = 2 the shifts are 8 and 0, so 0x1234 is stored as 0x12, 0x34.
    int shift = 8 * (n - 1 - i);
    buffer[i] = shift < 32 ? static_cast<unsigned char>(value >> shift) : 0;
  }
}

void Utility::CharToInt(uint32_t& value, const unsigned char* buffer, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | buffer[i];
  value = v;
}
