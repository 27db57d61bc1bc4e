/*
 * Finds and loads colour table bins through a five-dimensional index. ReadLUTHeader must succeed
 * first; it keeps the header in memory, laid out as a dimension count, the sizes, one offset word
 * per bin and then one stored-length word per bin. The ReadBin overloads taking properties or
 * letters translate them into five indices, and the index overload locates the bin, reads or
 * expands it and records its offset and lengths. GetInfo answers from the last recorded length.
 */
#include "dizcolor/colortablelut.h"

#include <cvn/bytereader.h>

#include "zyta/mfcolortable.h"

namespace {

// The reader's own description of the five LUT2 dimensions.
const unsigned char kTypes[5] = {'D', 'B', 'F', 'A', 'C'};
const unsigned kSizes[5] = {4, 6, 2, 4, 2};
// A letter's position is its index in that dimension: 'g' in the second string is index 3,
// agreeing with the switch in ReadBin.
const char* const kValues[5] = {"ABCD", "abcgih", "NV", "0123", "MN"};

uint32_t ExpandedForSet(unsigned index) {
  switch (index) {
    case 0: return 256;
    case 1:
    case 2: return 34391;
    case 3: return 44217;
    default: return 0;
  }
}

}  // namespace

// The header is released through m_pFile, so a non-null m_pFile must still be valid here.
ColorTableLUT2::~ColorTableLUT2() { DeleteLUTHeader(); }

// Reads one little-endian header word. An index past the end yields kNoBin, so callers have to
// check for it.
uint32_t ColorTableLUT2::Word(uint32_t index) const {
  cvn::ByteReader r(m_pbHeader, static_cast<size_t>(m_b4HeaderWords) * 4);
  uint32_t v = 0;
  if (!r.seek(static_cast<size_t>(index) * 4) || !r.u32le(v)) return dizcolor::kNoBin;
  return v;
}

int ColorTableLUT2::ReadLUTHeader() {
  DeleteLUTHeader();
  if (m_b4HeaderSize < 4) return 0;
  unsigned char* header = ReadBytes(4, m_b4HeaderSize);
  if (!header) return 0;
  m_pbHeader = header;
  m_b4HeaderWords = m_b4HeaderSize / 4;
  // The header must hold its dimension count, the sizes and two words per
  // bin; the product of the sizes is formed wide so it cannot wrap.
  const uint32_t n = Word(0);
  bool ok = n >= 1 && n < m_b4HeaderWords;
  uint64_t bins = 1;
  for (uint32_t d = 0; ok && d < n; ++d) {
    bins *= Word(1 + d);
    ok = bins <= m_b4HeaderWords;
  }
  // With sizes 4, 6, 2, 4 and 2 there are 384 bins, so the header needs 1 + 5 + 768 = 774 words.
  ok = ok && 1 + static_cast<uint64_t>(n) + 2 * bins <= m_b4HeaderWords;
  if (!ok) {
    DeleteLUTHeader();
    return 0;
  }
  return 1;
}

int ColorTableLUT2::DeleteLUTHeader() {
  if (m_pbHeader && m_pFile) m_pFile->DeleteData(m_pbHeader);
  m_pbHeader = nullptr;
  m_b4HeaderWords = 0;
  return 1;
}

int ColorTableLUT2::cvColorGetTable2(int* offset, int* storedLength, unsigned int* indices, int count) {
  if (!m_pbHeader || !indices || count <= 0) return 0;
  const uint32_t n = Word(0);
  if (n != static_cast<uint32_t>(count)) return 0;
  uint64_t number = 0, bins = 1;
  for (uint32_t d = 0; d < n; ++d) {
    const uint32_t size = Word(1 + d);
    if (indices[d] >= size) return 0;
    // The last dimension varies fastest: sizes 4, 6, 2, 4, 2 with indices 1, 2, 0, 3, 1 give 1, 8,
    // 16, 67 and finally 135.
    number = number * size + indices[d];
    bins *= size;
  }
  // For bin 135 of 384, the offset is word 141 and the stored length word 525.
  const uint32_t off = Word(1 + n + static_cast<uint32_t>(number));
  const uint32_t len = Word(1 + n + static_cast<uint32_t>(bins + number));
  if (offset) *offset = static_cast<int>(off);
  if (storedLength) *storedLength = static_cast<int>(len);
  return 1;
}

unsigned char* ColorTableLUT2::ReadBin(ColorTableIntent intent, ColorTablePreference preference) {
  unsigned idx[5];
  switch (m_eDescriptor) {
    case 5: case 8: case 14: case 41: case 48: case 79: case 112:
      idx[0] = 0;
      break;
    case 6: case 19: case 33: case 51: case 52: case 83: case 113:
      idx[0] = 1;
      break;
    case 7: case 20: case 34: case 53: case 54: case 114:
      // These descriptors choose between sets 1 and 2 by paper; both sets expand to 34391 bytes.
      idx[0] = m_ePaperCharacteristics == 3 ? 1 : 2;
      break;
    case 104: case 106: case 108: case 109: case 111: case 115:
      idx[0] = 3;
      break;
    default:
      return nullptr;
  }
  switch (m_eMedia) {
    case 1: idx[1] = 0; break;
    case 2: idx[1] = 1; break;
    case 4: idx[1] = 3; break;
    case 5: idx[1] = 4; break;
    case 6: idx[1] = 5; break;
    case 3: case 7: case 8: case 9: idx[1] = 2; break;
    default: return nullptr;
  }
  // Preference 1 maps to index 1 and preference 2 to index 0, so subtracting one would swap them.
  if (preference == 1) idx[2] = 1;
  else if (preference == 2) idx[2] = 0;
  else return nullptr;
  if (m_sb4PrintQuality < 1 || m_sb4PrintQuality > 4) return nullptr;
  idx[3] = static_cast<unsigned>(m_sb4PrintQuality - 1);
  if (intent == 1) idx[4] = 0;
  else if (intent == 2) idx[4] = 1;
  else return nullptr;

  // The expanded length follows from the set index.
  return ReadBin(idx);
}

unsigned char* ColorTableLUT2::ReadBin(unsigned int* indices) {
  if (!indices) return nullptr;
  const uint32_t expanded = ExpandedForSet(indices[0]);
  if (!expanded) return nullptr;
  int off = 0, len = 0;
  if (!cvColorGetTable2(&off, &len, indices, 5)) return nullptr;
  const uint32_t offset = static_cast<uint32_t>(off), stored = static_cast<uint32_t>(len);
  if (offset == dizcolor::kNoBin || stored == dizcolor::kNoBin) return nullptr;
  // Bin offsets count from the end of the header, which itself starts at file byte 4.
  const uint64_t at = 4ull + m_b4HeaderSize + offset;
  if (at > 0x7FFFFFFFull) return nullptr;
  unsigned char* bin = nullptr;
  // Equal lengths mean the bin is stored unpacked, which is accepted only for the 256-byte set.
  if (stored == expanded) {
    if (expanded != 256) return nullptr;
    bin = ReadBytes(static_cast<uint32_t>(at), 256);
  } else {
    bin = ReadCompressed(*this, static_cast<uint32_t>(at), stored, expanded);
  }
  if (!bin) return nullptr;
  // Reached only after a successful read, so a failed one leaves the previous bin's values in
  // place.
  m_b4BinOffset = offset;
  m_b4BinStoredLength = stored;
  m_b4BinLength = expanded;
  m_b4LastBinLength = expanded;
  return bin;
}

unsigned char* ColorTableLUT2::ReadBin() { return ReadBin(m_ePageIntent, m_eColorPreference); }

// Types must be D, B, F, A, C in that order. Values B, g, V, 2, M then become indices 1, 3, 1, 2,
// 0.
unsigned char* ColorTableLUT2::ReadBin(unsigned char* types, unsigned char* values, unsigned char count) {
  if (!types || !values || count != 5) return nullptr;
  unsigned idx[5];
  for (unsigned d = 0; d < 5; ++d) {
    if (types[d] != kTypes[d]) return nullptr;
    const unsigned char v = values[d];
    int i = -1;
    switch (kTypes[d]) {
      case 'D': if (v >= 'A' && v <= 'D') i = v - 'A'; break;
      case 'B':
        switch (v) {
          case 'a': i = 0; break;
          case 'b': i = 1; break;
          case 'g': i = 3; break;
          case 'h': i = 5; break;
          case 'i': i = 4; break;
          // Four letters share index 2, as four media values do in the property overload.
          case 'c': case 'd': case 'e': case 'f': i = 2; break;
          default: break;
        }
        break;
      case 'F': i = v == 'N' ? 0 : (v == 'V' ? 1 : -1); break;
      case 'A': if (v >= '0' && v <= '3') i = v - '0'; break;
      case 'C': i = v == 'M' ? 0 : (v == 'N' ? 1 : -1); break;
      default: break;
    }
    if (i < 0) return nullptr;
    idx[d] = static_cast<unsigned>(i);
  }
  return ReadBin(idx);
}

unsigned char* ColorTableLUT2::ReadBin(unsigned int) { return nullptr; }

int ColorTableLUT2::DeleteBin(unsigned char* bin) {
  if (!bin) return 0;
  if (m_pFile) m_pFile->DeleteData(bin);
  return 1;
}

// Returns 0 and leaves value untouched for an unknown key or a last bin length that has no letter.
int ColorTableLUT2::GetInfo(unsigned char key, unsigned char* value) {
  if (!value) return 0;
  unsigned char answer = 0;
  if (key == 'I') {
    answer = 's';
  } else if (key == 'H' || key == 'J') {
    const bool h = key == 'H';
    switch (m_b4LastBinLength) {
      case 256: answer = h ? 'A' : 'a'; break;
      case 29478: answer = h ? 'W' : 'e'; break;
      case 34391: answer = h ? 'X' : 'f'; break;
      case 44217: answer = h ? 'Y' : 'g'; break;
      default: break;
    }
  }
  if (!answer) return 0;
  *value = answer;
  return 1;
}

unsigned int ColorTableLUT2::GetDimensionSize(unsigned char d) { return d < 5 ? kSizes[d] : 0; }
unsigned char ColorTableLUT2::GetDimensionType(unsigned char d) { return d < 5 ? kTypes[d] : 0; }
unsigned char ColorTableLUT2::GetValidValues(unsigned char d, unsigned char position) {
  if (d >= 5 || position >= kSizes[d]) return 0;
  return static_cast<unsigned char>(kValues[d][position]);
}
