// Colour-table files: one file holds many tables (bins), one for each
// combination of page settings. Two formats: LUT2 (fixed five dimensions)
// and LUT3 (describes its own dimensions, starts with "LUT3"). Everything in
// a table file is outside input; every size, offset and count is checked
// against the file and against each other before it is used.
#pragma once

#include <cstdio>

#include <cstdint>

#include "dizcolor/colortypes.h"
#include "dizcolor/compression.h"

namespace ZYTA {
class MFColorTable;
}

// Page settings as the table readers take them (the engine's enumeration
// values as plain numbers: media is the raw media code 1..18).
typedef int32_t ColorTableMedia;
typedef int32_t ColorTablePreference;
typedef int32_t ColorTableIntent;
typedef int32_t ColorTableQuality;
typedef int32_t ColorTablePaper;
typedef int32_t ColorTableDuplex;
typedef int32_t ColorTableSmartCopy;

namespace dizcolor {
// Largest expanded bin of any known shape (nine planes of 17 x 17 x 17).
constexpr uint32_t kLargestBin = 9 * kCubeBytes;
// Bins not present in a file are marked so.
constexpr uint32_t kNoBin = 0xFFFFFFFFu;
}  // namespace dizcolor

class ColorTableLUT {
 public:
  explicit ColorTableLUT(ZYTA::MFColorTable* file) : m_pFile(file) {}
  ColorTableLUT(const ColorTableLUT&) = delete;
  ColorTableLUT& operator=(const ColorTableLUT&) = delete;

  virtual int ReadLUTHeader() = 0;
  virtual int DeleteLUTHeader() = 0;
  virtual unsigned char* ReadBin(ColorTableIntent intent, ColorTablePreference preference) = 0;
  virtual unsigned char* ReadBin(unsigned int* indices) = 0;
  virtual unsigned char* ReadBin() = 0;
  virtual unsigned char* ReadBin(unsigned char* types, unsigned char* values, unsigned char count) = 0;
  virtual unsigned char* ReadBin(unsigned int offset) = 0;
  virtual unsigned char GetLUTType() = 0;
  virtual int DeleteBin(unsigned char* bin) = 0;
  virtual int GetInfo(unsigned char key, unsigned char* value) = 0;
  virtual unsigned int GetNumberOfDimensions() = 0;
  virtual unsigned int GetDimensionSize(unsigned char dimension) = 0;
  virtual unsigned char GetDimensionType(unsigned char dimension) = 0;
  virtual unsigned char GetValidValues(unsigned char dimension, unsigned char position) = 0;

  // Destroyed through the reader that made it (ReadLUT knows the class).
  virtual ~ColorTableLUT() = default;

  int SetColorTableLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType cartridgeSet,
                                 ColorTableMedia media, ColorTablePreference preference, ColorTableIntent intent,
                                 ColorTableQuality quality, ColorTablePaper paper, ColorTableDuplex duplex,
                                 ColorTableSmartCopy smartCopy);
  int GetInfo(unsigned int* offset, unsigned int* storedLength, unsigned int* length);

#ifdef CVN_MONOLITHIC
  // The open colour-parameter log that bin reads write to, or null. Not
  // owned. Answers 1.
  int SetfpCLRPRM(FILE* log) {
    m_fpCLRPRM = log;
    return 1;
  }
#endif

  ColorTablePreference GetColorPreference() const { return m_eColorPreference; }
  ColorTableIntent GetPageIntent() const { return m_ePageIntent; }

 protected:
  // Reads `count` bytes at `offset` into a new buffer, or a zeroed buffer of
  // `size` bytes with the bytes at its end (size > count). Refuses offsets and
  // lengths beyond the 31-bit range of the file reader and anything that runs
  // past the end of the file, before allocating.
  unsigned char* ReadBytes(uint32_t offset, uint32_t count, uint32_t size = 0);
  // Expands a stored block of `stored` bytes at `offset` into a bin of
  // `expanded` bytes; null when the block does not expand to exactly that.
  unsigned char* ReadCompressed(Decompress& codec, uint32_t offset, uint32_t stored, uint32_t expanded);

  ZYTA::MFColorTable* m_pFile;
  tagBinaryCMYKDescriptor m_eDescriptor = 0;
  tagColorCartridgeSetType m_eCartridgeSet = 42;
  ColorTableMedia m_eMedia = 0;
  ColorTablePreference m_eColorPreference = 0;
  ColorTableIntent m_ePageIntent = 0;
  ColorTableQuality m_sb4PrintQuality = 0;
  ColorTablePaper m_ePaperCharacteristics = 0;
  ColorTableDuplex m_eDuplex = 0;
  ColorTableSmartCopy m_eSmartCopy = 0;
  uint32_t m_b4BinOffset = 0;
  uint32_t m_b4BinStoredLength = 0;
  uint32_t m_b4BinLength = 0;
#ifdef CVN_MONOLITHIC
  FILE* m_fpCLRPRM = nullptr;
#endif
};

class ColorTableLUT2 : public ColorTableLUT, public Decompress {
 public:
  ColorTableLUT2(ZYTA::MFColorTable* file, uint32_t headerSize) : ColorTableLUT(file), m_b4HeaderSize(headerSize) {}
  ~ColorTableLUT2() override;

  int ReadLUTHeader() override;
  int DeleteLUTHeader() override;
  unsigned char* ReadBin(ColorTableIntent intent, ColorTablePreference preference) override;
  unsigned char* ReadBin(unsigned int* indices) override;
  unsigned char* ReadBin() override;
  unsigned char* ReadBin(unsigned char* types, unsigned char* values, unsigned char count) override;
  unsigned char* ReadBin(unsigned int offset) override;
  unsigned char GetLUTType() override { return '2'; }
  int DeleteBin(unsigned char* bin) override;
  int GetInfo(unsigned char key, unsigned char* value) override;
  using ColorTableLUT::GetInfo;
  unsigned int GetNumberOfDimensions() override { return 5; }
  unsigned int GetDimensionSize(unsigned char dimension) override;
  unsigned char GetDimensionType(unsigned char dimension) override;
  unsigned char GetValidValues(unsigned char dimension, unsigned char position) override;

  // The offset and stored length of the bin at `indices` (count of them);
  // 1 when the header answers, else 0.
  int cvColorGetTable2(int* offset, int* storedLength, unsigned int* indices, int count);

 private:
  uint32_t Word(uint32_t index) const;

  uint32_t m_b4HeaderSize;
  unsigned char* m_pbHeader = nullptr;  // owned
  uint32_t m_b4HeaderWords = 0;
  uint32_t m_b4LastBinLength = 0;
};

// Bin header of a LUT3 bin.
struct CT3Header {
  unsigned char kept0[4];
  uint32_t b4StoredEnd;    // header length + stored length
  uint32_t b4ExpandedEnd;  // header length + expanded length
  uint16_t b2HeaderLength;
  uint32_t b4Kept1;
  uint16_t b2InfoCount;
  unsigned char* pbKeys;    // owned
  unsigned char* pbValues;  // owned
};

struct CT3FileHeader {
  unsigned char signature[4];
  uint32_t kept4, kept8;
  uint16_t kept12, kept14;
  unsigned char kept16[8];
  uint32_t kept24, kept28;
  uint16_t kept32;
  uint16_t b2Dimensions;
  uint16_t b2SizesOffset, b2TypesOffset, b2ValuesOffset, b2BinOffsetsOffset;
  unsigned char* pbSizes;       // owned, N bytes
  unsigned char* pbTypes;       // owned, N bytes
  unsigned char* pbValues;      // owned, sum of the sizes
  uint32_t* pb4BinOffsets;      // owned, product of the sizes
  uint32_t b4Sum;
  uint32_t b4Product;
};

class ColorTableLUT3 : public ColorTableLUT, public Decompress {
 public:
  explicit ColorTableLUT3(ZYTA::MFColorTable* file) : ColorTableLUT(file) {}
  ~ColorTableLUT3() override;

  int ReadLUTHeader() override;
  int DeleteLUTHeader() override;
  unsigned char* ReadBin(ColorTableIntent intent, ColorTablePreference preference) override;
  unsigned char* ReadBin(unsigned int* indices) override;
  unsigned char* ReadBin() override;
  unsigned char* ReadBin(unsigned char* types, unsigned char* values, unsigned char count) override;
  unsigned char* ReadBin(unsigned int offset) override;
  unsigned char GetLUTType() override { return '3'; }
  int DeleteBin(unsigned char* bin) override;
  int GetInfo(unsigned char key, unsigned char* value) override;
  using ColorTableLUT::GetInfo;
  unsigned int GetNumberOfDimensions() override;
  unsigned int GetDimensionSize(unsigned char dimension) override;
  unsigned char GetDimensionType(unsigned char dimension) override;
  unsigned char GetValidValues(unsigned char dimension, unsigned char position) override;

  // Every letter is among its dimension's valid values.
  int cvColorValidateParms3(unsigned char* letters);
  // Offset of the bin named by one letter per dimension; 1 when present.
  int cvColorGetTable3(unsigned char* letters, unsigned int* offset);
  CT3Header* ReadCTHeader(unsigned int offset);
  void DeleteCTHeader(CT3Header* header);
  uint16_t SumDimensionSize();
  uint16_t ProductDimensionSize();

 private:
  unsigned char* ReadBinWithLetters(unsigned char* letters);
  // Position of `letter` among the values of `dimension`, which start at
  // `start` in the valid-value table; -1 when absent.
  int PositionOf(uint32_t start, unsigned dimension, unsigned char letter) const;
  uint32_t ValuesStart(unsigned dimension) const;

  CT3FileHeader* m_pHeader = nullptr;  // owned
  CT3Header* m_pBinHeader = nullptr;   // owned
};
