// Swaths and raster lines that pcgrun makes up for a page, as the core's
// swath builder and halftoning would hand them over.
//
//   [Swath] / [PageN.SwathK]   swath K of page N (K from 1 while the page's
//                              section exists); [Swath] holds keys they share
//     Head (4)  Slot (0)  Direction (1)  Compression (3)  BytesPerFireGroup (40)
//     Count  Cyan  Magenta  Yellow (fire groups)  CyanStart  MagentaStart
//     YellowStart  Left  Right  VertMove  JumpZone  Speed (10)  Passes (1)
//     NozzleBytes (enough for the planes)  Overflow  Skew  Ink (percent of
//     bytes with dots, 50)  Seed  Repeat (copies of the swath, 1)
//   [Rasters] / [PageN.Rasters]  lines of page N when a Lines key is there
//     Lines ("0-15,40")  Bytes (bytes of a line)  Pixels  Ink (percent, 5)
//     Pattern (random, repeat: every line the same, blank)  Seed
//
// Each swath's buffer holds its colour planes one after another, plane k
// at k x BytesPerFireGroup x 8 x (NozzleBytes + 2 x Overflow); a plane's
// fire groups from its start position on carry the dots. The next-swath
// fields of each swath come from the swath after it on the page (the last
// one stands for itself), as the core fills them.
#pragma once

#include <diz/printercommand.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pcgrun {

constexpr uint32_t kMaxSwathsPerPage = 4096;
constexpr uint32_t kMaxLinesPerPage = 65536;
// Bytes of all swaths, or of all lines, of a page.
constexpr uint64_t kMaxPageBytes = 64u << 20;

struct GeneratedSwath {
  PrinterCommand::tagPrinterCmdSwathInfo info;  // the record the core would send; bytes in `buffer`
  std::vector<unsigned char> buffer;
  uint64_t planeStride = 0;
  // Plane k's bytes: fire groups [start, start + count) from offset
  // k x planeStride + start x BytesPerFireGroup.
  uint64_t PlaneOffset(int k, uint16_t start) const {
    return static_cast<uint64_t>(k) * planeStride + uint64_t{start} * info.m_bBytesPerFireGroup;
  }
};

struct GeneratedLine {
  uint32_t y = 0;
  uint32_t pixels = 0;
  std::vector<unsigned char> bytes;
};

// The swaths of page `page` described in `iniPath`; false with `problem`
// when a section asks for more than the limits.
bool GenerateSwaths(const std::string& iniPath, uint32_t page, std::vector<GeneratedSwath>* swaths,
                    std::string* problem);
bool GenerateLines(const std::string& iniPath, uint32_t page, std::vector<GeneratedLine>* lines,
                   std::string* problem);

}  // namespace pcgrun
