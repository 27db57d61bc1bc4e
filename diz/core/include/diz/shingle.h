// Shingling: in a multi-pass mode each pass may fire only part of a row's
// dots. A shingler holds a few byte masks (one bit per pixel) and, for each
// pass, clears the bits that pass must not print and counts the rest. The
// print controller's ShingleManager makes them per page; each colour layer
// borrows the shingler of its bank.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

class DIZ_EXPORT Shingler {
 public:
  Shingler() = default;
  Shingler(const Shingler&) = delete;
  Shingler& operator=(const Shingler&) = delete;

  // The row's mask set, swath and raster line (the table shinglers use them).
  virtual void SaveParameters(unsigned char maskSet, unsigned short swath, unsigned int rasterLine) = 0;
  virtual void InitializeColor(unsigned char color) = 0;
  virtual ~Shingler();
  virtual uint16_t GetMaxPasses() = 0;
  virtual uint16_t GetInitialMask(unsigned short swath, unsigned short nozzle, unsigned int rasterLine) = 0;
  // Masks [start, end) in place, adds the set bits left to *dotCount and
  // answers the mask byte used.
  virtual unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                                unsigned int* dotCount, unsigned char* start, unsigned char* end) = 0;
  virtual void TestInvariant(char*, int) = 0;
};

// The base every shingler derives from: n masks and nothing else. On its own
// it masks nothing and counts nothing.
class DIZ_EXPORT ShingleBase : public Shingler {
 public:
  static constexpr unsigned kMaxMasks = 8;

  ShingleBase();
  void SaveParameters(unsigned char, unsigned short, unsigned int) override {}
  void InitializeColor(unsigned char) override {}
  uint16_t GetMaxPasses() override { return m_b2Passes; }
  uint16_t GetInitialMask(unsigned short, unsigned short, unsigned int) override { return 0; }
  unsigned char Shingle(unsigned short, unsigned short, unsigned short, unsigned int*, unsigned char*,
                        unsigned char*) override {
    return 0;
  }
  void TestInvariant(char*, int) override {}

  // Number of set bits of every byte value.
  static const unsigned char kBitCount[256];
  // ANDs every byte of [start, end) with `mask` and counts what is left.
  static unsigned int MaskAndCount(unsigned char mask, unsigned char* start, unsigned char* end);

 protected:
  // A pattern of `passes` masks (at most kMaxMasks).
  ShingleBase(uint16_t passes, const unsigned char* masks);
  // ((line mod n) + (swath mod n)) mod n.
  uint16_t StandardInitialMask(unsigned short swath, unsigned int rasterLine) const;
  // mask[index mod n] over the range; answers the mask.
  unsigned char StandardShingle(unsigned short maskIndex, unsigned int* dotCount, unsigned char* start,
                                unsigned char* end) const;

  uint16_t m_b2Passes;
  unsigned char m_abMasks[kMaxMasks];
};

// How a standard shingler picks the first mask of a row.
enum tagShingleStartRule : uint8_t {
  SSR_LINE_PLUS_SWATH,  // ((line mod n) + (swath mod n)) mod n
  SSR_ZERO,             // always 0
  SSR_SWATH_PARITY,     // line AND 1 when swath mod 4 is 0 or 1, else 1 - (line AND 1)
  SSR_LINE_AND_3,       // (line AND 3) mod n
};

// A shingler whose pass k fires mask[k mod n]; the named classes below differ
// only in their row of the pattern table (shinglers.cpp).
class DIZ_EXPORT StandardShingler : public ShingleBase {
 public:
  uint16_t GetInitialMask(unsigned short swath, unsigned short nozzle, unsigned int rasterLine) override;
  unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                        unsigned int* dotCount, unsigned char* start, unsigned char* end) override;

 protected:
  StandardShingler(uint16_t passes, const unsigned char* masks, tagShingleStartRule rule);

 private:
  tagShingleStartRule m_eRule;
};

#define DIZ_STANDARD_SHINGLER(Name) \
  class DIZ_EXPORT Name : public StandardShingler { \
   public: \
    Name(); \
  };
DIZ_STANDARD_SHINGLER(Shingle100)         // FF: every dot prints
DIZ_STANDARD_SHINGLER(Shingle50)          // 55, AA
DIZ_STANDARD_SHINGLER(Shingle25)          // 88, 44, 22, 11
DIZ_STANDARD_SHINGLER(Shingle50_2)        // AA, 55, start by swath and line parity
DIZ_STANDARD_SHINGLER(Shingle50_3)        // 55, AA, start as Shingle50_2
DIZ_STANDARD_SHINGLER(Shingle12)          // one pixel in eight
DIZ_STANDARD_SHINGLER(Shingle50_2on2off)  // CC, 33
DIZ_STANDARD_SHINGLER(Shingle25_2on2off)  // C0, 30, 0C, 03
DIZ_STANDARD_SHINGLER(Shingle50_4)        // AA, 55, start by line AND 3
DIZ_STANDARD_SHINGLER(Shingle50_5)        // 55, AA, start by line AND 3
DIZ_STANDARD_SHINGLER(Shingle16)          // 82, 41, 20, 10, 08, 04
DIZ_STANDARD_SHINGLER(Shingle33)          // 92, 49, 24
DIZ_STANDARD_SHINGLER(Shingle33_1)        // B6, 6D, DB: every pixel twice
#undef DIZ_STANDARD_SHINGLER

// Two adjacent pixels in every sixteen: 16-bit masks over byte pairs.
class DIZ_EXPORT Shingle12_2on2off : public StandardShingler {
 public:
  Shingle12_2on2off();
  unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                        unsigned int* dotCount, unsigned char* start, unsigned char* end) override;
};

// AA, 55, swapped every second swath.
class DIZ_EXPORT Shingle50AltStartPattern : public ShingleBase {
 public:
  Shingle50AltStartPattern();
  unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                        unsigned int* dotCount, unsigned char* start, unsigned char* end) override;

 private:
  unsigned short m_b2LastSwath = 0;
};

// Masks from exported per-colour tables, chosen by mask set, swath and line
// pair (the arguments of Shingle other than the counter and the range are
// not used).
class DIZ_EXPORT TableShingler : public ShingleBase {
 public:
  void SaveParameters(unsigned char maskSet, unsigned short swath, unsigned int rasterLine) override;
  void InitializeColor(unsigned char color) override;
  uint16_t GetInitialMask(unsigned short swath, unsigned short nozzle, unsigned int line) override;
  unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                        unsigned int* dotCount, unsigned char* start, unsigned char* end) override;

 protected:
  // sets x lines x swaths: (S, R, W); tables[colour] of S * R / 2 * W bytes.
  TableShingler(uint16_t passes, const unsigned char* masks, unsigned sets, unsigned lines, unsigned swaths,
                const unsigned char* const* tables);

 private:
  unsigned m_sets, m_lines, m_swaths;
  const unsigned char* const* m_tables;
  const unsigned char* m_pbTable;
  unsigned char m_bMaskSet = 0;
  unsigned short m_b2Swath = 0;
  unsigned int m_b4Line = 0;
};

class DIZ_EXPORT Shingle12To48 : public TableShingler {
 public:
  Shingle12To48();
};

class DIZ_EXPORT Shingle24To48 : public TableShingler {
 public:
  Shingle24To48();
};

// The mask-set tables of the table shinglers, exported as data.
extern "C" {
DIZ_EXPORT extern const unsigned char CyanMaskSets_12To48[512];
DIZ_EXPORT extern const unsigned char MagentaMaskSets_12To48[512];
DIZ_EXPORT extern const unsigned char YellowMaskSets_12To48[512];
DIZ_EXPORT extern const unsigned char CyanMaskSets_24To48[128];
DIZ_EXPORT extern const unsigned char MagentaMaskSets_24To48[128];
DIZ_EXPORT extern const unsigned char YellowMaskSets_24To48[128];
}
