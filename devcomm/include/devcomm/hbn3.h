// The HBN3 envelope of TCP channels to network-attached devices: every
// message the device sends is a 9-byte header and a payload; the host wakes
// the channel with a tickle of the same form, which the device answers with
// an HBN3 message. One definition for every side that speaks it: the print
// filter's channel adapter, the network backend, the scanner's network
// transport and the scan-button daemon.
//
//   offset 0..3   the letters "HBN3" (48 42 4E 33)
//   offset 4      0 in everything the host sends; not examined on receipt
//   offset 5..8   payload length: bytes that follow the header, big-endian
//
// Header only, no dependencies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum : std::size_t {
  HBN3_HEADER_SIZE = 9,
  HBN3_MAGIC_SIZE = 4,
  HBN3_LENGTH_OFFSET = 5,
};

inline constexpr unsigned char HBN3_MAGIC[HBN3_MAGIC_SIZE] = {0x48, 0x42, 0x4E, 0x33};

// The scanner side's tickle ends in 0x02, the print side's in 0x01.
inline constexpr unsigned char HBN3_TICKLE_SCAN[HBN3_HEADER_SIZE] = {0x48, 0x42, 0x4E, 0x33, 0x00,
                                                                    0x00, 0x00, 0x00, 0x02};
inline constexpr unsigned char HBN3_TICKLE_PRINT[HBN3_HEADER_SIZE] = {0x48, 0x42, 0x4E, 0x33, 0x00,
                                                                     0x00, 0x00, 0x00, 0x01};

// Do `size` bytes at p hold a whole header? The length is not examined.
inline bool hbn3IsHeader(const unsigned char* p, std::size_t size) {
  return p && size >= HBN3_HEADER_SIZE && std::memcmp(p, HBN3_MAGIC, HBN3_MAGIC_SIZE) == 0;
}

// The payload length of a whole header (big-endian, unsigned 32-bit); false
// when fewer than 9 bytes are given.
inline bool hbn3PayloadLength(const unsigned char* p, std::size_t size, std::uint32_t& length) {
  if (!p || size < HBN3_HEADER_SIZE) return false;
  const unsigned char* f = p + HBN3_LENGTH_OFFSET;
  length = (std::uint32_t{f[0]} << 24) | (std::uint32_t{f[1]} << 16) | (std::uint32_t{f[2]} << 8) | f[3];
  return true;
}

// Writes the header of a message of `length` payload bytes into out[0..8].
inline void hbn3WriteHeader(unsigned char* out, std::uint32_t length) {
  std::memcpy(out, HBN3_MAGIC, HBN3_MAGIC_SIZE);
  out[4] = 0;
  out[5] = static_cast<unsigned char>(length >> 24);
  out[6] = static_cast<unsigned char>(length >> 16);
  out[7] = static_cast<unsigned char>(length >> 8);
  out[8] = static_cast<unsigned char>(length);
}
