/*
 * Finds and loads colour bins from a table file. The file header lists dimensions, giving a type
 * letter and a set of valid value letters for each; a request becomes one letter per dimension,
 * the letters become a bin number, and the number picks a file offset. The bin's own header at
 * that offset tells whether its bytes are plain or compressed. ReadLUTHeader must succeed before a
 * lookup by letters. m_pBinHeader describes the bin loaded last and is shared by ReadBin, GetInfo
 * and DeleteBin.
 */
#include "dizcolor/colortablelut.h"

#include <cvn/bytereader.h>

#include <cstdio>
#include <new>

#include "zyta/mfcolortable.h"

namespace {

// A bin whose stored and expanded lengths agree is copied straight from the file, and only at one
// of these lengths.
bool PlainLength(uint32_t n) {
  static const uint32_t kPlain[] = {51, 68, 102, 119, 153, 256, 768, 1024, 1536, 1792, 2304};
  for (uint32_t p : kPlain)
    if (p == n) return true;
  return false;
}

// The letters do not follow the raw order, hence a table: 5 gives 'i', 6 gives 'h', 7 gives 'd'.
// Raw values 0 and 10, and those outside 0 to 18, give 0, which makes ReadBin refuse the request
// when the table has a 'B' dimension.
unsigned char MediaLetter(int32_t raw) {
  static const char kLetters[19] = {0, 'a', 'b', 'c', 'g', 'i', 'h', 'd', 'e', 'f', 0,
                                    'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'};
  return raw >= 0 && raw <= 18 ? static_cast<unsigned char>(kLetters[raw]) : 0;
}

}  // namespace

ColorTableLUT3::~ColorTableLUT3() {
  DeleteCTHeader(m_pBinHeader);
  m_pBinHeader = nullptr;
  DeleteLUTHeader();
}

// The cast loses nothing, because ReadLUTHeader refuses a file whose sum or product exceeds
// 0xFFFF.
uint16_t ColorTableLUT3::SumDimensionSize() { return m_pHeader ? static_cast<uint16_t>(m_pHeader->b4Sum) : 0; }
uint16_t ColorTableLUT3::ProductDimensionSize() {
  return m_pHeader ? static_cast<uint16_t>(m_pHeader->b4Product) : 0;
}

// The old header is dropped first, so a failed read leaves none loaded. The sizes have to be read
// before the values and the bin offsets, since their sum and product give the lengths of those two
// arrays. Returns 1 with a complete m_pHeader, or 0 with a null one.
int ColorTableLUT3::ReadLUTHeader() {
  DeleteLUTHeader();
  unsigned char* raw = ReadBytes(0, 44);
  if (!raw) return 0;
  CT3FileHeader* h = new (std::nothrow) CT3FileHeader();
  if (!h) {
    m_pFile->DeleteData(raw);
    return 0;
  }
  cvn::ByteReader r(raw, 44);
  r.bytes(h->signature, 4);
  r.u32le(h->kept4), r.u32le(h->kept8), r.u16le(h->kept12), r.u16le(h->kept14);
  r.bytes(h->kept16, 8);
  r.u32le(h->kept24), r.u32le(h->kept28), r.u16le(h->kept32);
  r.u16le(h->b2Dimensions), r.u16le(h->b2SizesOffset), r.u16le(h->b2TypesOffset), r.u16le(h->b2ValuesOffset);
  r.u16le(h->b2BinOffsetsOffset);
  m_pFile->DeleteData(raw);
  // Attached before the arrays are read, so that DeleteLUTHeader can release a partly filled
  // header on failure.
  m_pHeader = h;

  const uint32_t n = h->b2Dimensions;
  bool ok = r.ok() && n > 0;
  if (ok) h->pbSizes = ReadBytes(h->b2SizesOffset, n);
  ok = ok && h->pbSizes;
  if (ok) h->pbTypes = ReadBytes(h->b2TypesOffset, n);
  ok = ok && h->pbTypes;
  if (ok) {
    // Sum and product are kept in 16 bits; a file whose counts do not fit is
    // refused rather than read with wrapped counts.
    uint32_t sum = 0, product = 1;
    for (uint32_t j = 0; j < n && ok; ++j) {
      sum += h->pbSizes[j];
      product *= h->pbSizes[j];
      // Tested after each factor: a product of at most 0xFFFF times a one-byte size cannot
      // overflow 32 bits. A size of 0 makes the product 0 and is refused. Sizes 2, 3 and 4 give
      // sum 9 and product 24, so 9 value letters and 96 bytes of offsets are read.
      ok = product > 0 && product <= 0xFFFF && sum <= 0xFFFF;
    }
    h->b4Sum = sum;
    h->b4Product = product;
  }
  if (ok) h->pbValues = ReadBytes(h->b2ValuesOffset, h->b4Sum);
  ok = ok && h->pbValues;
  unsigned char* offsets = nullptr;
  if (ok) offsets = ReadBytes(h->b2BinOffsetsOffset, 4 * h->b4Product);
  ok = ok && offsets;
  if (ok) {
    // The little-endian offsets are converted into an array of their own. It comes from new[] and
    // not from ReadBytes, which is why DeleteLUTHeader frees it differently from the other three.
    h->pb4BinOffsets = new (std::nothrow) uint32_t[h->b4Product];
    ok = h->pb4BinOffsets != nullptr;
    cvn::ByteReader o(offsets, 4 * static_cast<size_t>(h->b4Product));
    for (uint32_t b = 0; ok && b < h->b4Product; ++b) o.u32le(h->pb4BinOffsets[b]);
  }
  if (offsets) m_pFile->DeleteData(offsets);
  if (!ok) {
    DeleteLUTHeader();
    return 0;
  }
  return 1;
}

int ColorTableLUT3::DeleteLUTHeader() {
  if (!m_pHeader) return 1;
  if (m_pFile) {
    m_pFile->DeleteData(m_pHeader->pbSizes);
    m_pFile->DeleteData(m_pHeader->pbTypes);
    m_pFile->DeleteData(m_pHeader->pbValues);
  }
  delete[] m_pHeader->pb4BinOffsets;
  delete m_pHeader;
  m_pHeader = nullptr;
  return 1;
}

// The value letters of the dimensions lie end to end in pbValues. With sizes 2, 3 and 4, dimension
// 2 starts at 5. The caller must have checked the header and the dimension number.
uint32_t ColorTableLUT3::ValuesStart(unsigned dimension) const {
  uint32_t start = 0;
  for (unsigned j = 0; j < dimension; ++j) start += m_pHeader->pbSizes[j];
  return start;
}

// The result counts from the dimension's own first value, not from the start of pbValues. If a
// letter occurs twice, the first position wins.
int ColorTableLUT3::PositionOf(uint32_t start, unsigned dimension, unsigned char letter) const {
  for (unsigned k = 0; k < m_pHeader->pbSizes[dimension]; ++k)
    if (m_pHeader->pbValues[start + k] == letter) return static_cast<int>(k);
  return -1;
}

// Both scans carry the start of each dimension's values along: a file may
// declare thousands of one-value dimensions, and summing the sizes afresh
// for every dimension would take time quadratic in their number.
int ColorTableLUT3::cvColorValidateParms3(unsigned char* letters) {
  // The array must hold b2Dimensions letters, in the order of the header's dimensions.
  if (!m_pHeader || !letters) return 0;
  uint32_t start = 0;
  for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j) {
    if (PositionOf(start, j, letters[j]) < 0) return 0;
    start += m_pHeader->pbSizes[j];
  }
  return 1;
}

// The positions form a mixed-radix number in which the first dimension varies fastest. With sizes
// 2, 3 and 4, positions 1, 2 and 3 give 1 + 2 * 2 + 3 * 6 = 23, the last of 24 bins. The offset is
// written only on success.
int ColorTableLUT3::cvColorGetTable3(unsigned char* letters, unsigned int* offset) {
  if (!m_pHeader || !letters) return 0;
  uint64_t number = 0, stride = 1;
  uint32_t start = 0;
  for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j) {
    const int k = PositionOf(start, j, letters[j]);
    if (k < 0) return 0;
    number += static_cast<uint64_t>(k) * stride;
    stride *= m_pHeader->pbSizes[j];
    start += m_pHeader->pbSizes[j];
  }
  if (number >= m_pHeader->b4Product) return 0;
  const uint32_t at = m_pHeader->pb4BinOffsets[number];
  // Valid letters can still name a combination that has no bin; its slot holds kNoBin.
  if (at == dizcolor::kNoBin) return 0;
  if (offset) *offset = at;
  return 1;
}

unsigned char* ColorTableLUT3::ReadBinWithLetters(unsigned char* letters) {
  unsigned int offset = 0;
  if (!cvColorValidateParms3(letters) || !cvColorGetTable3(letters, &offset)) return nullptr;
  return ReadBin(offset);
}

// Builds the letters from the page settings. A setting without a letter, or a dimension type not
// listed here, leaves v at 0, which ends the loop and returns null.
unsigned char* ColorTableLUT3::ReadBin(ColorTableIntent intent, ColorTablePreference preference) {
  if (!m_pHeader) return nullptr;
  const unsigned n = m_pHeader->b2Dimensions;
  unsigned char* letters = new (std::nothrow) unsigned char[n];
  if (!letters) return nullptr;
  bool ok = true;
  for (unsigned j = 0; j < n && ok; ++j) {
    unsigned char v = 0;
    switch (m_pHeader->pbTypes[j]) {
      case 'A':
        // Qualities 1 to 4 become '0' to '3', so 3 gives '2'.
        if (m_sb4PrintQuality >= 1 && m_sb4PrintQuality <= 4) v = static_cast<unsigned char>('0' + m_sb4PrintQuality - 1);
        break;
      case 'B': v = MediaLetter(m_eMedia); break;
      case 'C': v = intent == 1 ? 'M' : (intent == 2 ? 'N' : 0); break;
      case 'D': v = static_cast<unsigned char>(m_eCartridgeSet); break;
      case 'F': v = preference == 1 ? 'V' : (preference == 2 ? 'N' : 0); break;
      case 'Q': v = m_eSmartCopy == 1 ? 'S' : 'L'; break;
      case 'R': v = (m_eDuplex == 2 || m_eDuplex == 3) ? 'D' : 'S'; break;
      default: break;
    }
    letters[j] = v;
    // A 'D' value of 0 is let through here and left for the lookup to accept or refuse.
    ok = v != 0 || m_pHeader->pbTypes[j] == 'D';
  }
#ifdef CVN_MONOLITHIC
  unsigned char* bin = nullptr;
  if (ok) {
    // Tables of this family may name the black cartridge set in capitals.
    if (!cvColorValidateParms3(letters))
      for (unsigned j = 0; j < n; ++j)
        if (m_pHeader->pbTypes[j] == 'D' && letters[j] == 'a') letters[j] = 'A';
    // Written after the capital-letter retry, so the log shows the letters really looked up, and
    // before the lookup, so a failed one still leaves its parameters behind.
    if (m_fpCLRPRM) {
      std::fprintf(m_fpCLRPRM, "[ColorParameters]\n");
      for (unsigned j = 0; j < n; ++j) std::fprintf(m_fpCLRPRM, "%c=%c\n", m_pHeader->pbTypes[j], letters[j]);
    }
    unsigned int offset = 0;
    if (cvColorValidateParms3(letters) && cvColorGetTable3(letters, &offset)) {
      if (m_fpCLRPRM) std::fprintf(m_fpCLRPRM, "offset=%d\n", static_cast<int>(offset));
      bin = ReadBin(offset);
    }
  }
#else
  unsigned char* bin = ok ? ReadBinWithLetters(letters) : nullptr;
#endif
  delete[] letters;
  return bin;
}

unsigned char* ColorTableLUT3::ReadBin(unsigned int*) { return nullptr; }

unsigned char* ColorTableLUT3::ReadBin() { return ReadBin(m_ePageIntent, m_eColorPreference); }

// The pairs may come in any order and may name types the table lacks. A dimension takes the first
// pair with its type; one without a pair refuses the request.
unsigned char* ColorTableLUT3::ReadBin(unsigned char* types, unsigned char* values, unsigned char count) {
  if (!m_pHeader || !types || !values) return nullptr;
  const unsigned n = m_pHeader->b2Dimensions;
  unsigned char* letters = new (std::nothrow) unsigned char[n];
  if (!letters) return nullptr;
  bool ok = true;
  for (unsigned j = 0; j < n && ok; ++j) {
    ok = false;
    for (unsigned i = 0; i < count; ++i)
      if (types[i] == m_pHeader->pbTypes[j]) {
        letters[j] = values[i];
        ok = true;
        break;
      }
  }
  unsigned char* bin = ok ? ReadBinWithLetters(letters) : nullptr;
  delete[] letters;
  return bin;
}

// The information entries are k keys followed by k values: with k = 3, key 1 is byte 1 and its
// value is byte 4. The caller owns the result and frees it with DeleteCTHeader.
CT3Header* ColorTableLUT3::ReadCTHeader(unsigned int offset) {
  unsigned char* raw = ReadBytes(offset, 20);
  if (!raw) return nullptr;
  CT3Header* h = new (std::nothrow) CT3Header();
  if (!h) {
    m_pFile->DeleteData(raw);
    return nullptr;
  }
  cvn::ByteReader r(raw, 20);
  r.bytes(h->kept0, 4);
  r.u32le(h->b4StoredEnd), r.u32le(h->b4ExpandedEnd), r.u16le(h->b2HeaderLength), r.u32le(h->b4Kept1);
  r.u16le(h->b2InfoCount);
  m_pFile->DeleteData(raw);
  const uint32_t k = h->b2InfoCount;
  // The information entries must lie inside the header they belong to.
  bool ok = r.ok() && h->b2HeaderLength >= 20 + 2 * k;
  if (ok && k > 0) {
    unsigned char* info = ReadBytes(offset + 20, 2 * k);
    ok = info != nullptr;
    if (ok) {
      h->pbKeys = new (std::nothrow) unsigned char[k];
      h->pbValues = new (std::nothrow) unsigned char[k];
      ok = h->pbKeys && h->pbValues;
      for (uint32_t i = 0; ok && i < k; ++i) {
        h->pbKeys[i] = info[i];
        h->pbValues[i] = info[k + i];
      }
      m_pFile->DeleteData(info);
    }
  }
  if (!ok) {
    DeleteCTHeader(h);
    return nullptr;
  }
  return h;
}

void ColorTableLUT3::DeleteCTHeader(CT3Header* header) {
  if (!header) return;
  delete[] header->pbKeys;
  delete[] header->pbValues;
  delete header;
}

// Both end positions count from the start of the bin's header, so subtracting the header length
// gives the data lengths. With length 20, ends of 148 and 276 mean 128 stored and 256 expanded
// bytes, which takes the compressed path.
unsigned char* ColorTableLUT3::ReadBin(unsigned int offset) {
  DeleteCTHeader(m_pBinHeader);
  m_pBinHeader = ReadCTHeader(offset);
  CT3Header* h = m_pBinHeader;
  if (!h) return nullptr;
  unsigned char* bin = nullptr;
  const uint32_t hl = h->b2HeaderLength;
  const uint64_t dataAt = static_cast<uint64_t>(offset) + hl;
  // An end at or before the header's own end would make the unsigned subtractions below wrap. The
  // 64-bit sum keeps a large offset from wrapping past the upper limit.
  if (h->b4StoredEnd > hl && h->b4ExpandedEnd > hl && dataAt <= 0x7FFFFFFFull) {
    const uint32_t stored = h->b4StoredEnd - hl;
    const uint32_t expanded = h->b4ExpandedEnd - hl;
    if (stored == expanded) {
      if (PlainLength(expanded)) bin = ReadBytes(static_cast<uint32_t>(dataAt), expanded);
    } else {
      bin = ReadCompressed(*this, static_cast<uint32_t>(dataAt), stored, expanded);
    }
    if (bin) {
      m_b4BinOffset = offset;
      m_b4BinStoredLength = stored;
      m_b4BinLength = expanded;
    }
  }
  if (!bin) {
    // A refused bin leaves no information behind that could describe it.
    DeleteCTHeader(m_pBinHeader);
    m_pBinHeader = nullptr;
  }
  return bin;
}

// Drops the bin information whichever bin is passed, so GetInfo has to be asked before a bin is
// given back.
int ColorTableLUT3::DeleteBin(unsigned char* bin) {
  if (!bin) return 0;
  if (m_pFile) m_pFile->DeleteData(bin);
  DeleteCTHeader(m_pBinHeader);
  m_pBinHeader = nullptr;
  return 1;
}

int ColorTableLUT3::GetInfo(unsigned char key, unsigned char* value) {
  if (!m_pBinHeader || !value) return 0;
  for (uint32_t i = 0; i < m_pBinHeader->b2InfoCount; ++i)
    if (m_pBinHeader->pbKeys[i] == key) {
      *value = m_pBinHeader->pbValues[i];
      return 1;
    }
  return 0;
}

unsigned int ColorTableLUT3::GetNumberOfDimensions() { return m_pHeader ? m_pHeader->b2Dimensions : 0; }
unsigned int ColorTableLUT3::GetDimensionSize(unsigned char d) {
  return m_pHeader && d < m_pHeader->b2Dimensions ? m_pHeader->pbSizes[d] : 0;
}
unsigned char ColorTableLUT3::GetDimensionType(unsigned char d) {
  return m_pHeader && d < m_pHeader->b2Dimensions ? m_pHeader->pbTypes[d] : 0;
}
// The position counts within the dimension: with sizes 2, 3 and 4, dimension 1 and position 2 read
// pbValues[4].
unsigned char ColorTableLUT3::GetValidValues(unsigned char d, unsigned char position) {
  if (!m_pHeader || d >= m_pHeader->b2Dimensions || position >= m_pHeader->pbSizes[d]) return 0;
  return m_pHeader->pbValues[ValuesStart(d) + position];
}
