// Our colour-table packer: the writing side of the table codec and of both
// table file formats. Used by the lutpack tool (default table set), by the
// colour tests and by the render tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lutpack {

// Encodes one 17-entry line in `mode` (a line mode of the codec). Answers the
// number of data bytes written to `out` (room for 17), or -1 when the line
// cannot be expressed in that mode.
int EncodeLine(const uint8_t line[17], unsigned mode, uint8_t out[17]);

// The mode with the fewest data bytes for the line.
unsigned BestLineMode(const uint8_t line[17]);

struct PackOptions {
  // When set, every line uses this mode (tests drive each mode through the
  // decoder); lines that do not fit make packing fail.
  int forceMode = -1;
  // Cube parameter for every cube; -1 lets the packer try all four.
  int forceCubeParam = -1;
  // Longest run of lines one record may stand for (1..256).
  unsigned maxRun = 256;
};

// Packs an expanded bin into a stored block. A 256-byte bin becomes a 4-bit
// step line when it fits, otherwise stays plain (256 bytes). Any other bin
// becomes a line stream (its length must be a multiple of 17); the packer
// keeps line streams away from the lengths 128 and 256, which would be taken
// for the other two kinds. False when the bin cannot be packed.
bool PackBin(const uint8_t* bin, size_t length, std::vector<uint8_t>& stored, const PackOptions& opt = {});

// Line stream only (no 128/256 special kinds); for tests.
bool PackLineStream(const uint8_t* bin, size_t length, std::vector<uint8_t>& stored, const PackOptions& opt = {});

// ---- LUT2 files ------------------------------------------------------------
// Five dimensions of fixed sizes 4, 6, 2, 4, 2 (cartridge set, media,
// colour preference, print quality, page intent), bins row-major with the
// last dimension fastest.
struct Lut2Bin {
  unsigned index[5];
  std::vector<uint8_t> expanded;  // 256, 34391 or 44217 bytes
};
bool WriteLut2(const std::vector<Lut2Bin>& bins, std::vector<uint8_t>& file, std::string* error = nullptr);

// ---- LUT3 files ------------------------------------------------------------
struct Lut3Dimension {
  char type;                 // 'A', 'B', 'C', 'D', 'F', 'Q', 'R', ...
  std::string values;        // value letters in index order
};
struct Lut3Bin {
  std::vector<unsigned> position;  // one index per dimension
  char format;                     // the bin's format letter (info key 'H')
  std::vector<uint8_t> expanded;
};
// Bins that share the same expanded bytes and letter are stored once.
bool WriteLut3(const std::vector<Lut3Dimension>& dims, const std::vector<Lut3Bin>& bins, std::vector<uint8_t>& file,
               std::string* error = nullptr);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian numbers at a byte offset of a table image; the image grows
// to hold them.
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 4) v.resize(at + 4);
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  if (v.size() < at + 2) v.resize(at + 2);
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

}  // namespace lutpack
