// Entropy decoding of Tambel bands: the baseline Huffman coding of T.81 with
// the example code sets of its Annex K (luminance K.3/K.5, chrominance
// K.4/K.6), read from a bit string with optional 0xFF byte stuffing. Every
// read stays inside the data handed to SetInput, stuffing bytes included.
#pragma once

#include <cstdint>
#include <memory>

namespace tambel {

// Result codes of the codec core.
enum : int {
  kOk = 0,
  kErrAcSymbol = 1,       // an AC symbol outside the 162 of a table
  kErrDcCount = 257,      // the DC counts do not give 12 codes
  kErrAcCount = 258,      // the AC counts do not give 162 codes
  kErrAcDefinition = 259, // an AC symbol defined twice or not at all
  kErrNoCode = 261,       // no code matches the next bits
  kErrExhausted = 513,    // the band's data ran out
  kErrWidth = 769,        // band width not a multiple of the block layout
  kErrHeight = 770,       // band height not a multiple of 8
  kErrRuns = 771,         // a block's runs pass its 63 AC coefficients
};

constexpr int kDcCategories = 12;
constexpr int kAcSymbols = 162;
constexpr int kEob = 160;
constexpr int kZrl = 161;

// Annex K code-length counts (lengths 1..16) and AC symbol lists.
extern const uint8_t kLumDcBits[16];
extern const uint8_t kChromDcBits[16];
extern const uint8_t kLumAcBits[16];
extern const uint8_t kLumAcVals[kAcSymbols];
extern const uint8_t kChromAcBits[16];
extern const uint8_t kChromAcVals[kAcSymbols];

// Natural (row-major) index of each zig-zag position.
extern const uint8_t kZigZag[64];

// Index of an AC symbol byte (run << 4 | size): EOB 160, ZRL 161, otherwise
// (size - 1) * 16 + run; -1 for a byte that is no symbol.
int AcSymbolIndex(uint8_t symbol);

// One code set, built from code-length counts as T.81 Annex C builds it.
struct HuffCodec {
  uint16_t dcCode[kDcCategories];
  uint8_t dcLen[kDcCategories];  // 0: no code
  uint16_t acCode[kAcSymbols];
  uint8_t acLen[kAcSymbols];
  uint8_t acSymbol[kAcSymbols];  // symbol byte of each index
  int8_t dcIndex[256];           // first 8 bits of a DC code -> category, -1 none
  uint16_t acTable[65536];       // 16-bit window -> symbol << 8 | code length, 0 none
};

// Fills `out`; kOk or one of the table error codes.
int BuildHuffCodec(const uint8_t dcBits[16], const uint8_t acBits[16], const uint8_t* acVals, HuffCodec& out);

class Huffman {
 public:
  Huffman();
  // kOk when both Annex K code sets were built.
  int Status() const { return status_; }

  void SetInput(const uint8_t* data, int size, bool stuffing);
  // Bytes read from the input so far (stuffing bytes included).
  int BytesRead() const { return static_cast<int>(reader_.pos - begin_); }

  // Decodes one block with code set `set` (0 luminance, 1 chrominance):
  // the DC difference is added to `predictor`, and the coefficients are
  // written dequantised in natural order into `coef`, which must be all
  // zero (ClearBlock puts it back so). `acWritten` counts the AC values.
  int DecodeBlock(int set, int& predictor, const int32_t* dequant, int32_t* coef, int& acWritten);
  // Zeroes what the last DecodeBlock wrote.
  void ClearBlock(int32_t* coef) {
    coef[0] = 0;
    for (int i = 0; i < touched_; ++i) coef[touchedAt_[i]] = 0;
    touched_ = 0;
  }

  // Test access to a code set.
  const HuffCodec& Codec(int set) const { return codecs_[set]; }

 private:
  // The bit buffer: the first unread bit at the top of `acc`, `bits` of
  // them valid.
  struct BitReader {
    const uint8_t* pos;
    const uint8_t* end;
    uint64_t acc;
    int bits;
    bool stuffing;
    inline void Fill();
  };

  std::unique_ptr<HuffCodec[]> codecs_;
  int status_ = kOk;
  const uint8_t* begin_ = nullptr;
  BitReader reader_{nullptr, nullptr, 0, 0, true};
  uint8_t touchedAt_[64];
  int touched_ = 0;
};

}  // namespace tambel
