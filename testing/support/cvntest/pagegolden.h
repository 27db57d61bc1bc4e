// Golden hashes of whole printed pages: the stream as the engine wrote it,
// and the halftoned planes read back from it by the prndecode reader (its
// raster pages' planes and whole lines, line by line). The planes are the
// kernels' output; they stay put when only the command coding around them
// changes. Needs cvn_prndecode.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cvntest/syntheticpage.h"
#include "prnstream.h"

namespace cvntest {

namespace pagegolden {

inline uint64_t Number(uint64_t value, uint64_t hash) {
  uint8_t bytes[8];
  for (unsigned i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return Fnv1a(bytes, sizeof bytes, hash);
}

inline uint64_t Rows(const std::map<uint64_t, std::vector<uint8_t>>& rows, uint64_t hash) {
  hash = Number(rows.size(), hash);
  for (const auto& [line, bytes] : rows) {
    hash = Number(bytes.size(), Number(line, hash));
    hash = Fnv1a(bytes.data(), bytes.size(), hash);
  }
  return hash;
}

}  // namespace pagegolden

// Every raster page's planes (by plane code) and whole lines.
inline std::string PlanesHash(const prn::Document& doc) {
  using namespace pagegolden;
  uint64_t hash = Number(doc.rasterPages.size(), kFnvStart);
  for (const prn::RasterPage& page : doc.rasterPages) {
    hash = Rows(page.lines, Number(page.planes.size(), hash));
    for (const auto& [code, rows] : page.planes) hash = Rows(rows, Number(code, hash));
  }
  return HashText(hash);
}

inline std::string StreamHash(const std::string& bytes) { return HashText(Fnv1a(bytes.data(), bytes.size())); }

}  // namespace cvntest
