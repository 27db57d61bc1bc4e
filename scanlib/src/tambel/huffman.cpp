#include "huffman.h"

#include <cstring>
#include <new>

namespace tambel {

const uint8_t kLumDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kChromDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

const uint8_t kLumAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kLumAcVals[kAcSymbols] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const uint8_t kChromAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kChromAcVals[kAcSymbols] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

int AcSymbolIndex(uint8_t symbol) {
  if (symbol == 0x00) return kEob;
  if (symbol == 0xF0) return kZrl;
  const int run = symbol >> 4, size = symbol & 15;
  if (size < 1 || size > 10) return -1;
  return (size - 1) * 16 + run;
}

namespace {

// Codes in order of length, counting up and doubling at each new length
// (T.81 Annex C). False when the counts overflow a length (no prefix code).
bool AssignCodes(const uint8_t bits[16], uint16_t* codes, uint8_t* lengths, int count) {
  int k = 0;
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < bits[len - 1]; ++i) {
      if (k >= count || code >= (1u << len)) return false;
      codes[k] = static_cast<uint16_t>(code++);
      lengths[k++] = static_cast<uint8_t>(len);
    }
    code <<= 1;
  }
  return k == count;
}

int CountCodes(const uint8_t bits[16]) {
  int n = 0;
  for (int i = 0; i < 16; ++i) n += bits[i];
  return n;
}

}  // namespace

int BuildHuffCodec(const uint8_t dcBits[16], const uint8_t acBits[16], const uint8_t* acVals, HuffCodec& out) {
  std::memset(out.dcLen, 0, sizeof out.dcLen);
  std::memset(out.acLen, 0, sizeof out.acLen);
  std::memset(out.dcIndex, -1, sizeof out.dcIndex);
  std::memset(out.acTable, 0, sizeof out.acTable);

  if (CountCodes(dcBits) != kDcCategories || !AssignCodes(dcBits, out.dcCode, out.dcLen, kDcCategories)) {
    return kErrDcCount;
  }
  const int acCount = CountCodes(acBits);
  if (acCount != kAcSymbols) return kErrAcCount;
  uint16_t codes[kAcSymbols];
  uint8_t lengths[kAcSymbols];
  if (!AssignCodes(acBits, codes, lengths, kAcSymbols)) return kErrAcCount;
  for (int i = 0; i < kAcSymbols; ++i) {
    const int index = AcSymbolIndex(acVals[i]);
    if (index < 0) return kErrAcSymbol;
    if (out.acLen[index]) return kErrAcDefinition;
    out.acCode[index] = codes[i];
    out.acLen[index] = lengths[i];
    out.acSymbol[index] = acVals[i];
  }
  // With exactly 162 codes and no symbol twice, every symbol is defined.

  for (int cat = 0; cat < kDcCategories; ++cat) {
    const int len = out.dcLen[cat];
    if (len <= 8) {
      const int first = out.dcCode[cat] << (8 - len);
      for (int v = first; v < first + (1 << (8 - len)); ++v) out.dcIndex[v] = static_cast<int8_t>(cat);
    } else {
      const int top = out.dcCode[cat] >> (len - 8);
      if (out.dcIndex[top] < 0) out.dcIndex[top] = static_cast<int8_t>(cat);
    }
  }
  for (int index = 0; index < kAcSymbols; ++index) {
    const int len = out.acLen[index];
    const uint32_t first = static_cast<uint32_t>(out.acCode[index]) << (16 - len);
    const uint16_t entry = static_cast<uint16_t>(out.acSymbol[index] << 8 | len);
    for (uint32_t w = first; w < first + (1u << (16 - len)); ++w) out.acTable[w] = entry;
  }
  return kOk;
}

Huffman::Huffman() : codecs_(new (std::nothrow) HuffCodec[2]) {
  if (!codecs_) {
    status_ = kErrDcCount;
    return;
  }
  status_ = BuildHuffCodec(kLumDcBits, kLumAcBits, kLumAcVals, codecs_[0]);
  if (status_ == kOk) status_ = BuildHuffCodec(kChromDcBits, kChromAcBits, kChromAcVals, codecs_[1]);
}

void Huffman::SetInput(const uint8_t* data, int size, bool stuffing) {
  begin_ = data;
  reader_ = BitReader{data, data + (data && size > 0 ? size : 0), 0, 0, stuffing};
}

// Tops the bit buffer up to at least 57 bits, or to the end of the input.
// Past the end the buffer reads as zeros: a code is taken when its own bits
// lie inside the data, even if fewer than 16 bits are left behind it, and
// a code or value that needs bits beyond the end is kErrExhausted.
// Eight bytes without 0xFF are taken in one load; the few bits of a partly
// taken byte that land below the count are that byte's own, so the next
// fill ORs the same values over them.
inline void Huffman::BitReader::Fill() {
  while (bits <= 56) {
    if (end - pos >= 8) {
      uint64_t w;
      std::memcpy(&w, pos, 8);
      const uint64_t inv = ~w;
      const bool hasFF = ((inv - 0x0101010101010101ULL) & ~inv & 0x8080808080808080ULL) != 0;
      if (!hasFF || !stuffing) {
        acc |= __builtin_bswap64(w) >> bits;
        pos += (63 - bits) >> 3;
        bits |= 56;
        return;
      }
    }
    if (pos >= end) return;
    const uint64_t b = *pos++;
    if (b == 0xFF && stuffing && pos < end) ++pos;
    acc |= b << (56 - bits);
    bits += 8;
  }
}

namespace {

// The value of n additional bits (T.81 F.2.2.1 EXTEND).
inline int32_t Extend(uint32_t v, int n) {
  return (v >> (n - 1)) ? static_cast<int32_t>(v) : static_cast<int32_t>(v) - ((1 << n) - 1);
}

// Damaged data can push a DC prediction anywhere; valid data stays within
// 11 bits. The bound keeps the arithmetic after it from overflowing.
constexpr int kPredictorLimit = 1 << 16;

// The category of the DC code at the top of the 16-bit window.
inline int DcCategory(const HuffCodec& hc, uint32_t window) {
  int cat = hc.dcIndex[window >> 8];
  if (cat < 0 || hc.dcLen[cat] < 8) return cat;
  for (; cat < kDcCategories; ++cat) {
    const int len = hc.dcLen[cat];
    if (len && (window >> (16 - len)) == hc.dcCode[cat]) return cat;
  }
  return -1;
}

}  // namespace

int Huffman::DecodeBlock(int set, int& predictor, const int32_t* dequant, int32_t* coef, int& acWritten) {
  const HuffCodec& hc = codecs_[set];
  BitReader br = reader_;
  int touched = 0;
  int result = kOk;
  acWritten = 0;
  do {
    if (br.bits < 32) br.Fill();
    const int category = DcCategory(hc, static_cast<uint32_t>(br.acc >> 48));
    if (category < 0) {
      result = kErrNoCode;
      break;
    }
    const int dcLen = hc.dcLen[category];
    if (dcLen + category > br.bits) {
      br.Fill();
      if (dcLen + category > br.bits) {
        result = kErrExhausted;
        break;
      }
    }
    br.acc <<= dcLen;
    br.bits -= dcLen;
    int32_t diff = 0;
    if (category) {
      diff = Extend(static_cast<uint32_t>(br.acc >> (64 - category)), category);
      br.acc <<= category;
      br.bits -= category;
    }
    int dc = predictor + diff;
    dc = dc > kPredictorLimit ? kPredictorLimit : (dc < -kPredictorLimit ? -kPredictorLimit : dc);
    predictor = dc;
    coef[0] = dc * dequant[0];

    const uint16_t* table = hc.acTable;
    for (int k = 1; k < 64;) {
      if (br.bits < 32) br.Fill();
      const uint32_t entry = table[br.acc >> 48];
      const int len = entry & 31;
      const int symbol = static_cast<int>(entry >> 8);
      const int size = symbol & 15;
      if (!len) {
        result = kErrNoCode;
        break;
      }
      if (len + size > br.bits) {
        result = kErrExhausted;
        break;
      }
      br.acc <<= len;
      br.bits -= len;
      if (size == 0) {
        if (symbol != 0xF0) break;  // EOB
        if (k + 16 > 64) {
          result = kErrRuns;
          break;
        }
        k += 16;
        continue;
      }
      k += symbol >> 4;
      if (k > 63) {
        result = kErrRuns;
        break;
      }
      const int32_t v = Extend(static_cast<uint32_t>(br.acc >> (64 - size)), size);
      br.acc <<= size;
      br.bits -= size;
      const int n = kZigZag[k++];
      coef[n] = v * dequant[n];
      touchedAt_[touched++] = static_cast<uint8_t>(n);
    }
  } while (false);
  reader_ = br;
  touched_ = touched;
  acWritten = touched;
  return result;
}

}  // namespace tambel
