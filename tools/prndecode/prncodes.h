// Readers of the Marrowen data codings, each the inverse of one coder:
// unit-coded and word-mask-coded swath planes, delta-row coded rows and
// bands. They read outside bytes through cvn::ByteReader, never write past
// what they are given, and answer false with the reason at the first byte
// that does not fit the coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prn {

// What a unit-coded plane told beyond its bytes.
struct UnitCoding {
  bool eightyByteGroups = false;  // header bit 23 of every unit
  size_t units = 0;
  size_t closingBytes = 0;        // decoded bytes past the plane (the closing fire group)
  bool padded = false;            // the last unit was followed by padding
};

// A plane of `planeSize` bytes coded in units; direction 1 keeps the units
// in plane order (groups of four reversed), any other direction codes the
// plane from its end. Bytes decoded past the plane must be zero.
bool DecodeUnits(const uint8_t* code, size_t length, uint32_t planeSize, uint8_t direction, std::vector<uint8_t>* plane,
                 UnitCoding* coding, std::string* why);

// A plane of `planeSize` bytes (a multiple of 120) coded in word-mask
// blocks; direction 0 reads each block's words from its last.
bool DecodeWordMask(const uint8_t* code, size_t length, uint32_t planeSize, uint8_t direction,
                    std::vector<uint8_t>* plane, std::string* why);

// One delta-row code applied to `row`, which holds the seed on entry and
// `width` bytes: commands that reach past the row are refused.
bool DecodeDeltaRow(const uint8_t* code, size_t length, uint8_t* row, size_t width, std::string* why);

// A coded band of `rows` rows of `width` bytes against `seed` (width
// bytes, left holding the last row); the rows go to `out` one after another.
bool DecodeBand(const uint8_t* code, size_t length, size_t rows, size_t width, std::vector<uint8_t>* seed,
                std::vector<uint8_t>* out, std::string* why);

}  // namespace prn
