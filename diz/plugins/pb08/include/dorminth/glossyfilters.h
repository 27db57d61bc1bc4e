// The glossy raster filters of the Dorminth dot management. Each input pixel
// of a halftoned line becomes two output pixels per plane, chosen by table
// from the pixel's neighbourhood in three planes at once, the table's place
// in a cycle (by row and column) and feedback from an earlier lookup.
//
//   RasterFilterBetterGlossy    two-level input, neighbours one pixel away
//   RasterFilterBestGlossy      two-level input, neighbours two pixels away,
//                               and the second expansion of slot 2's planes
//   RasterFilterBetterGlossy_1  three-level input (two planes per colour),
//                               two output lines
//
// A filter owns its buffers, made once per page by Initialize and cleared
// per line; the lines it hands out point into them until the next line.
#pragma once

#include <mech/rasterfilterbase.h>

#include <cstdint>
#include <memory>

// What a filter does with one descriptor's lines.
enum class GlossyThirdPass : uint8_t {
  kNone,        // six colour planes only
  kBlack,       // plane 6 alone
  kThreePlanes  // planes 6, 7 and 8 together
};
struct GlossyRow {
  int32_t descriptor;
  uint8_t reads;    // planes of the input line the passes read
  uint8_t written;  // planes of the doubled line
  GlossyThirdPass third;
};

// What the three filters share: buffers, size checks, the order of the
// passes and the pass set-up. A pass reads the byte span [start, end) of
// each of its planes; bytes outside it read as empty.
class GlossyFilter : public RasterFilterBase {
 public:
  ~GlossyFilter() override;
  int Initialize(uint32_t bufferSize) override;
  void FilterCurrentRaster(unsigned char*& line, uint32_t lineNumber, uint32_t* startByte, uint32_t* endByte,
                           uint32_t* bytesPerPlane, uint32_t* pixels, tagBinaryCMYKDescriptor descriptor) override;
  void RasterSecondExpansion(unsigned char*&, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                             tagBinaryCMYKDescriptor) override {}
  // Run the pass FilterCurrentRaster set up last, over at most `bytes` bytes
  // from its start byte; nothing when no pass is set up.
  void FilterColorPlanes(uint16_t bytes) override;
  void FilterBlackPlane(uint16_t bytes) override;
  unsigned char* GetSecondCurrentRaster() override { return nullptr; }

  uint32_t GetBufferSize() const { return m_b4BufferSize; }
  // The row of a descriptor this filter takes, or null.
  virtual const GlossyRow* FindRow(tagBinaryCMYKDescriptor descriptor) const = 0;

 protected:
  enum PassKind { kPassA, kPassB, kThirdPass };
  struct Pass {
    const unsigned char* in[6] = {};  // the planes read, three-level: two per output plane
    uint32_t start = 0, end = 0;      // byte span of each
    uint32_t next = 0;                // where a pass taken in pieces goes on
    uint8_t cycle[4] = {};            // table numbers, from the first pixel on
    bool ready = false;
  };
  explicit GlossyFilter(unsigned levels, unsigned outputLines) : m_uLevels(levels), m_uOutputLines(outputLines) {}

  // The cycle of a pass on row y (four table numbers; a two-table cycle
  // repeats itself).
  virtual void Cycle(PassKind kind, uint32_t y, uint8_t cycle[4]) const = 0;
  virtual void ColourPass(uint32_t bytes) = 0;
  virtual void BlackPass(uint32_t bytes) = 0;
  // Whether Initialize makes the line buffers (RasterFilterBestGlossy does
  // not in the same-width mode).
  virtual bool NeedsLineBuffers() const { return true; }
  virtual bool MakeExtraBuffers(uint32_t) { return true; }

  bool Fits(const unsigned char* line, uint32_t start, uint32_t end, uint32_t bytesPerPlane,
            const GlossyRow* row) const;
  void SetUpPass(const unsigned char* line, uint32_t bytesPerPlane, uint32_t start, uint32_t end, uint32_t y,
                 PassKind kind, const unsigned* outputs, unsigned count);

  Pass m_Pass;
  std::unique_ptr<unsigned char[]> m_pLine[2];  // output line 1 and (three-level) line 2
  uint32_t m_b4BufferSize = 0;

 private:
  unsigned m_uLevels;       // 1: two-level input, 2: three-level (two planes per colour)
  unsigned m_uOutputLines;  // 1 or 2
};

class RasterFilterBetterGlossy : public GlossyFilter {
 public:
  RasterFilterBetterGlossy() : GlossyFilter(1, 1) {}
  const GlossyRow* FindRow(tagBinaryCMYKDescriptor descriptor) const override;

 protected:
  void Cycle(PassKind kind, uint32_t y, uint8_t cycle[4]) const override;
  void ColourPass(uint32_t bytes) override;
  void BlackPass(uint32_t bytes) override;
};

class RasterFilterBestGlossy : public GlossyFilter {
 public:
  RasterFilterBestGlossy() : GlossyFilter(1, 1) {}
  const GlossyRow* FindRow(tagBinaryCMYKDescriptor descriptor) const override;
  // Expands slot 2's planes of the current line (cd, md and K) to twice its
  // width into the expansion buffer, planes 0 to 5 copied (layout beside
  // RasterFilterBase); the sizes stay. A line that does not fit becomes null.
  void RasterSecondExpansion(unsigned char*& line, uint32_t lineNumber, uint32_t* startByte, uint32_t* endByte,
                             uint32_t* bytesPerPlane, uint32_t* pixels, tagBinaryCMYKDescriptor descriptor) override;
  void FiltercmKPlanes(uint16_t bytes);

  uint32_t GetExpansionSize() const { return m_b4ExpansionSize; }
  uint32_t GetExpansionLines() const { return m_b4ExpansionLines; }

 protected:
  void Cycle(PassKind kind, uint32_t y, uint8_t cycle[4]) const override;
  void ColourPass(uint32_t bytes) override;
  void BlackPass(uint32_t bytes) override;
  bool NeedsLineBuffers() const override { return !m_fKcmOnly; }
  bool MakeExtraBuffers(uint32_t bufferSize) override;

 private:
  void ExpandSpan(uint32_t bytes);

  std::unique_ptr<unsigned char[]> m_pExpansion;
  uint32_t m_b4ExpansionSize = 0;
  uint32_t m_b4ExpansionLines = 0;  // expansions since the filter was made
  // The expansion's feedback chains run on from line to line: cd and md
  // together, K on its own.
  uint8_t m_bExpansionFeedback = 0x80;
  uint8_t m_bKFeedback = 0x80;
  // The expansion set up: planes cd, md, K and their byte span.
  Pass m_Expansion;
};

class RasterFilterBetterGlossy_1 : public GlossyFilter {
 public:
  RasterFilterBetterGlossy_1() : GlossyFilter(2, 2) {}
  const GlossyRow* FindRow(tagBinaryCMYKDescriptor descriptor) const override;
  unsigned char* GetSecondCurrentRaster() override { return m_pLine[1].get(); }

 protected:
  void Cycle(PassKind kind, uint32_t y, uint8_t cycle[4]) const override;
  void ColourPass(uint32_t bytes) override;
  void BlackPass(uint32_t bytes) override;
};
