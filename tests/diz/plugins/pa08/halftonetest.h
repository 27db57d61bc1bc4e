// Helpers of the halftone tests: kernels built the way the element builds
// them, lines converted into exactly sized buffers, bits read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"

#include "pa08/halftone.h"
#include "pa08/halftonekernels.h"

namespace ht {

using Bytes = std::vector<uint8_t>;

inline uint32_t PlaneBytesFor(uint32_t columns) { return ((columns - 1) >> 3) + 1; }

// The geometry the element gives a kernel of this catalog entry.
inline HalftoneSetup SetupFor(const HalftoneKernelEntry& entry, uint32_t scale, uint32_t width) {
  HalftoneSetup s;
  const uint32_t P = PlaneBytesFor(scale * width);
  s.scale = scale;
  s.width = width;
  s.bytesPerRaster = static_cast<uint32_t>(std::strlen(entry.outputPlanes)) * P;
  s.planeBytes[0] = P;
  s.planeBytes[1] = entry.inputPlanes > 3 ? P : 0;
  s.algorithmId = 1;
  return s;
}

// A kernel by name, initialised; null (with a failure) when that fails.
inline std::unique_ptr<Halftone> Build(const char* name, uint32_t scale, uint32_t width) {
  const HalftoneKernelEntry* entry = FindHalftoneKernel(name);
  if (!entry || !entry->make) {
    ADD_FAILURE() << "no kernel " << name;
    return nullptr;
  }
  std::unique_ptr<Halftone> k(entry->make(SetupFor(*entry, scale, width)));
  if (!k || k->Initialize() != Halftone::kReady) {
    ADD_FAILURE() << name << " does not initialise at scale " << scale;
    return nullptr;
  }
  return k;
}

inline unsigned InputPlanes(const char* name) { return FindHalftoneKernel(name)->inputPlanes; }

// Converts one line; input and output are exactly as long as the kernel
// may touch, so a sanitizer build catches any access beyond them.
inline Bytes Convert(Halftone& k, const Bytes& input, uint32_t line, uint32_t start, uint32_t end) {
  Bytes in(input);
  Bytes out(k.m_b4BytesPerRaster, 0xEE);
  EXPECT_EQ(1, k.Convert(in.data(), out.data(), line, start, end));
  return out;
}

inline bool Bit(const Bytes& out, size_t planeOffset, uint32_t x) {
  return (out[planeOffset + x / 8] >> (7 - x % 8)) & 1;
}

inline unsigned CountBits(const Bytes& out, size_t offset, size_t bytes) {
  unsigned n = 0;
  for (size_t i = 0; i < bytes; ++i) n += __builtin_popcount(out[offset + i]);
  return n;
}

// One contone line of `planes` planes, every pixel at its plane's level.
inline Bytes Flat(uint32_t width, std::vector<uint8_t> levels) {
  Bytes in(width * levels.size());
  for (size_t p = 0; p < levels.size(); ++p) std::memset(&in[p * width], levels[p], width);
  return in;
}

// Pseudo-random levels in [lo, hi], reproducible.
inline Bytes Random(size_t bytes, uint32_t seed, uint8_t lo = 0, uint8_t hi = 255) {
  Bytes out(bytes);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(lo + x % (hi - lo + 1u));
  }
  return out;
}

// A private debug directory ($CVN_DEBUG_DIR) while the object lives.
class DebugDir {
 public:
  DebugDir() { setenv("CVN_DEBUG_DIR", dir_.path().c_str(), 1); }
  ~DebugDir() { unsetenv("CVN_DEBUG_DIR"); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  cvntest::TempDir dir_{"cvn-pa08"};
};

}  // namespace ht
