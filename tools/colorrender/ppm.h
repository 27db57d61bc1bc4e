// Reading of binary PPM images (P6, 8-bit samples) for the render tool. The
// file is outside input: every field is read through the bounds-checked
// reader and the image must hold all of its samples.
#pragma once

#include <cvn/bytereader.h>

#include <cstdint>
#include <vector>

namespace colorrender {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// One decimal header field after blanks and comments; false without digits
// or beyond 24 bits.
inline bool PpmToken(cvn::ByteReader& r, uint32_t& value) {
  uint8_t c = 0;
  for (;;) {
    if (!r.peek_u8(r.pos(), c)) return false;
    if (c == '#') {
      while (r.u8(c) && c != '\n') {
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      r.skip(1);
      continue;
    }
    break;
  }
  uint64_t v = 0;
  int digits = 0;
  while (r.peek_u8(r.pos(), c) && c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    if (v > 0xFFFFFFu) return false;
    r.skip(1);
    ++digits;
  }
  value = static_cast<uint32_t>(v);
  return digits > 0;
}

// Sides up to 65,535 pixels; the samples follow one separator byte.
inline bool ParsePpm(const uint8_t* data, size_t size, Image& img) {
  cvn::ByteReader r(data, size);
  uint8_t p = 0, six = 0, sep = 0;
  uint32_t maxval = 0;
  if (!r.u8(p) || !r.u8(six) || p != 'P' || six != '6') return false;
  if (!PpmToken(r, img.width) || !PpmToken(r, img.height) || !PpmToken(r, maxval) || maxval != 255) return false;
  if (!r.u8(sep) || img.width == 0 || img.height == 0 || img.width > 65535 || img.height > 65535) return false;
  const size_t bytes = static_cast<size_t>(img.width) * img.height * 3;
  if (r.remaining() < bytes) return false;
  img.rgb.resize(bytes);
  return r.bytes(img.rgb.data(), bytes);
}

}  // namespace colorrender
