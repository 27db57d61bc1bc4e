// Raster-filter seam: a filter that turns a halftoned line into one of
// doubled horizontal resolution (and, for some, a second line below it).
// The dot-management object makes one per page, gives it the size of its
// output buffer and deletes it at the end of the page. Each filter checks
// every line against its buffers as well and refuses (sets the line to null)
// one that does not fit.
//
// Layout of a line. A line is planes of P bytes each, most significant bit
// first; a pass covers bytes S to E - 1 of each plane it reads. A doubled
// line has planes of 2P bytes: input plane i becomes output plane i, which
// starts at byte 2iP (its pass writes from 2iP + 2S). Three-level input pairs
// two input planes per output plane.
//
// Layout after the second expansion (descriptor 109), P the bytes per plane
// of the line it expanded: planes 0 to 5 (C c M m Y y) at P each, then slot 2
// at twice that width: cd at 6P, md at 8P, K at 10P, each 2P wide; 12P bytes
// in all. Whoever reads these lines (the swath builder, the print modes)
// takes slot 2's planes from there.
#pragma once

#include <diz/binarydescriptor.h>

#include <cstdint>

class RasterFilterBase {
 public:
  RasterFilterBase() = default;
  RasterFilterBase(const RasterFilterBase&) = delete;
  RasterFilterBase& operator=(const RasterFilterBase&) = delete;
  virtual ~RasterFilterBase();

  // Allocates the output buffers for lines of `bufferSize` bytes; 0 when it
  // cannot.
  virtual int Initialize(uint32_t bufferSize) = 0;
  // Filter `line` in place of the caller's pointer; the four sizes become
  // those of the doubled line. A line that does not fit becomes null.
  virtual void FilterCurrentRaster(unsigned char*& line, uint32_t lineNumber, uint32_t* startByte, uint32_t* endByte,
                                   uint32_t* bytesPerPlane, uint32_t* pixels, tagBinaryCMYKDescriptor descriptor) = 0;
  virtual void RasterSecondExpansion(unsigned char*& line, uint32_t lineNumber, uint32_t* startByte,
                                     uint32_t* endByte, uint32_t* bytesPerPlane, uint32_t* pixels,
                                     tagBinaryCMYKDescriptor descriptor) = 0;
  // One pass over the planes the current pass has set up, `bytes` input
  // bytes of each.
  virtual void FilterColorPlanes(uint16_t bytes) = 0;
  virtual void FilterBlackPlane(uint16_t bytes) = 0;
  // The second output line of the last filtered line, or null.
  virtual unsigned char* GetSecondCurrentRaster() = 0;

  // Set: the lines keep their width and only the second expansion runs.
  void SetFilterRasterKcmOnlyFlag(uint32_t flag) { m_fKcmOnly = flag; }
  void SetNumberOfPlanes(uint8_t planes) { m_bPlanes = planes; }
  // Planes in one input line (three-level input has two per colour).
  void SetInputPlanes(uint8_t planes) { m_bInputPlanes = planes; }
  uint32_t GetFilterRasterKcmOnlyFlag() const { return m_fKcmOnly; }
  uint8_t GetNumberOfPlanes() const { return m_bPlanes; }

  // Packers. Each takes one table entry for one input pixel and appends its
  // output pairs (the higher bit is the left output pixel) to the plane
  // accumulators of one output line; every fourth entry writes the
  // accumulated bytes to the output cursors and advances them. With a
  // feedback byte the entry goes to line 1 and its bit 7 is stored there
  // (StoreTwoKBits stores 0); without one it goes to line 2.
  //
  // Three planes: pairs from bits 5-4, 3-2 and 1-0.
  void StoreTwoBitsEachCMY(uint8_t entry, uint8_t* feedback) {
    PackLine& l = m_aPack[feedback ? 0 : 1];
    l.acc[0] = static_cast<uint8_t>((l.acc[0] << 2) | ((entry >> 4) & 3));
    l.acc[1] = static_cast<uint8_t>((l.acc[1] << 2) | ((entry >> 2) & 3));
    l.acc[2] = static_cast<uint8_t>((l.acc[2] << 2) | (entry & 3));
    if (feedback) *feedback = entry & 0x80;
    if (++l.pairs < 4) return;
    for (int i = 0; i < 3; ++i) *l.out[i]++ = l.acc[i];
    l.pairs = 0;
  }
  // The single black plane: the pair from bits 5-4.
  void StoreTwoKBits(uint8_t entry, uint8_t* feedback) {
    PackLine& l = m_aPack[feedback ? 0 : 1];
    l.kAcc = static_cast<uint8_t>((l.kAcc << 2) | ((entry >> 4) & 3));
    if (feedback) *feedback = 0;
    if (++l.kPairs < 4) return;
    *l.black++ = l.kAcc;
    l.kPairs = 0;
  }
  // Two planes of line 1 (cursors 0 and 1): pairs from bits 3-2 and 1-0.
  void StoreTwoBits24to48(uint8_t entry, uint8_t* feedback) {
    PackLine& l = m_aPack[0];
    l.acc[0] = static_cast<uint8_t>((l.acc[0] << 2) | ((entry >> 2) & 3));
    l.acc[1] = static_cast<uint8_t>((l.acc[1] << 2) | (entry & 3));
    *feedback = entry & 0x80;
    if (++l.pairs < 4) return;
    *l.out[0]++ = l.acc[0];
    *l.out[1]++ = l.acc[1];
    l.pairs = 0;
  }

 protected:
  // The packing state of one output line.
  struct PackLine {
    unsigned char* out[3] = {nullptr, nullptr, nullptr};
    unsigned char* black = nullptr;
    uint8_t acc[3] = {0, 0, 0};
    uint8_t kAcc = 0;
    uint8_t pairs = 0;  // 0 to 3
    uint8_t kPairs = 0;
  };
  // A pass starts its packing afresh: `out` are the cursors of its three
  // planes (null where it has none), `black` that of its black plane.
  void StartPacking(int outputLine, unsigned char* out0, unsigned char* out1, unsigned char* out2,
                    unsigned char* black) {
    m_aPack[outputLine] = PackLine();
    m_aPack[outputLine].out[0] = out0;
    m_aPack[outputLine].out[1] = out1;
    m_aPack[outputLine].out[2] = out2;
    m_aPack[outputLine].black = black;
  }

  uint8_t m_bPlanes = 0;
  uint8_t m_bInputPlanes = 0;
  uint32_t m_fKcmOnly = 0;
  PackLine m_aPack[2];
};
