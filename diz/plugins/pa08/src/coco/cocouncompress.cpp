/*
 * Unpacks a printhead record into Lab patches. The record is a header and a row of six-byte
 * groups, each followed by parity bits over its rows and columns; every block read is expanded to
 * one byte per bit, checked, corrected if a single bit is off, and packed again. The patch bytes
 * are then combined by XOR with a mask byte from the header and a rotating six-byte pattern, and
 * scaled to Lab. Header and pattern must therefore be read before decoding. Check results go to a
 * report the caller may supply, while the return value sums up whether the data held.
 */
#include "pa08/coco/cocouncompress.h"

#include <cvn/bytereader.h>

namespace {

constexpr size_t kHeaderBytes = 22;
// One parity bit per row, one skipped bit and one per column: 11 + 1 + 16 = 28 bits fit in 4
// bytes. A group needs 6 + 1 + 8 = 15 bits, hence its 2.
constexpr size_t kHeaderParityBytes = 4;
constexpr int kHeaderRows = 11, kHeaderColumns = 16;
constexpr size_t kFirstGroup = kHeaderBytes + kHeaderParityBytes;  // 26
constexpr size_t kGroupStride = 8;
constexpr size_t kGroupDataBytes = 6;
constexpr int kGroupRows = 6, kGroupColumns = 8;
constexpr size_t kMaskByte = 5;

// Bit 0 is the highest bit of the first byte.
int Bit(const unsigned char* packed, int index) { return (packed[index / 8] >> (7 - index % 8)) & 1; }

}  // namespace

void CoCoUncompress::MakeBinTable(const unsigned char* packed, unsigned char* bits, int rows, int columns) {
  for (int i = 0; i < rows * columns; ++i) bits[i] = static_cast<unsigned char>(Bit(packed, i));
}

// The inverse of MakeBinTable. The bytes are cleared first because set bits are only ORed in.
void CoCoUncompress::MakeRawTable(unsigned char* packed, const unsigned char* bits, int rows, int columns) {
  const int n = rows * columns;
  for (int i = 0; i < (n + 7) / 8; ++i) packed[i] = 0;
  for (int i = 0; i < n; ++i)
    if (bits[i]) packed[i / 8] = static_cast<unsigned char>(packed[i / 8] | (0x80 >> (i % 8)));
}

// Recounts the ones in each row and column and compares odd or even with the stored bits. One
// wrong data bit upsets exactly one row and one column, and is flipped where they cross: row 2,
// column 5 of the header is bits[37]. Other patterns leave the data alone and are counted; a wrong
// parity bit alone upsets just a row or a column.
CoCoUncompress::Parity CoCoUncompress::CheckBlock(unsigned char* bits, const unsigned char* parity, int rows,
                                                  int columns) {
  Parity result;
  int badRows = 0, badColumns = 0, lastRow = -1, lastColumn = -1;
  for (int r = 0; r < rows; ++r) {
    int ones = 0;
    for (int c = 0; c < columns; ++c) ones += bits[r * columns + c] ? 1 : 0;
    if ((ones & 1) != Bit(parity, r)) {
      ++badRows;
      lastRow = r;
    }
  }
  // Parity bit `rows` lies between the row and the column parities, unread.
  for (int c = 0; c < columns; ++c) {
    int ones = 0;
    for (int r = 0; r < rows; ++r) ones += bits[r * columns + c] ? 1 : 0;
    if ((ones & 1) != Bit(parity, rows + 1 + c)) {
      ++badColumns;
      lastColumn = c;
    }
  }
  if (badRows == 1 && badColumns == 1) {
    unsigned char& bit = bits[lastRow * columns + lastColumn];
    bit = bit ? 0 : 1;
    result.row = lastRow;
    result.column = lastColumn;
    return result;
  }
  result.mismatches = badRows + badColumns;
  return result;
}

// Not a pure test: bits may be changed, as CheckBlock corrects a single wrong bit.
int CoCoUncompress::TestChecksum(unsigned char* bits, const unsigned char* parity, int rows, int columns) {
  return CheckBlock(bits, parity, rows, columns).mismatches;
}

float CoCoUncompress::SetDataToRange(float x, float low, float high) {
  if (x < low) return low;
  return x < high ? x : high;
}

// The scale comes from high alone; low serves only as a limit. For v = 255, offset 128 and high
// 170 the result is 127 x 170 / 255, about 84.7.
float CoCoUncompress::GetDecodedValue(int v, float low, float high, float offset, float divisor) {
  return SetDataToRange((static_cast<float>(v) - offset) * high / divisor, low, high);
}

// The offsets are the bytes that decode to zero: 128 for a and 96 for b. So b runs from about
// -75.3 to 124.7, well inside its limits.
tagLAB CoCoUncompress::DecodePatch(const unsigned char* lab) {
  return {GetDecodedValue(lab[0], 0.0f, 100.0f, 0.0f, 255.0f), GetDecodedValue(lab[1], -170.0f, 170.0f, 128.0f, 255.0f),
          GetDecodedValue(lab[2], -200.0f, 200.0f, 96.0f, 255.0f)};
}

bool CoCoUncompress::Uncompress(const unsigned char* record, tagLAB* patches, int kind, int32_t subFamily) {
  if (kind != 0 && kind != 1) return false;
  return Uncompress57(record, patches, kind, subFamily);
}

// A failed check does not stop the work: with valid arguments all patches are written even when
// the result is false, so the caller must look at it. The record must hold kRecordBytes bytes.
bool CoCoUncompress::Uncompress57(const unsigned char* record, tagLAB* patches, int kind, int32_t subFamily) {
  if ((kind != 0 && kind != 1) || !record || !patches) return false;
  Report local;
  Report& report = m_pReport ? *m_pReport : local;
  report = Report();
  m_nPatches = kind == 0 ? coco::kCmyPatches : coco::kKcmPatches;
  const int pairGroups = m_nPatches / 2;  // 28 or 24; the next group holds the last patch

  cvn::ByteReader in(record, coco::kRecordBytes);
  bool ok = true;

  unsigned char header[kHeaderBytes], headerParity[kHeaderParityBytes];
  unsigned char bits[kHeaderRows * kHeaderColumns];
  in.bytes(header, sizeof header);
  in.bytes(headerParity, sizeof headerParity);
  MakeBinTable(header, bits, kHeaderRows, kHeaderColumns);
  report.header = CheckBlock(bits, headerParity, kHeaderRows, kHeaderColumns);
  // Packs a corrected bit back into the header, so the mask byte below is taken from the corrected
  // data.
  MakeRawTable(header, bits, kHeaderRows, kHeaderColumns);
  if (!report.header.Good()) {
    // Sub-family 30 devices write headers the check does not hold for.
    if (subFamily == 30)
      report.headerIgnored = true;
    else
      ok = false;
  }
  m_bMask = header[kMaskByte];
  report.mask = m_bMask;

  auto readGroup = [&](int g, unsigned char* out) {
    unsigned char parity[2];
    unsigned char groupBits[kGroupRows * kGroupColumns];
    // Seeks to an absolute position, so groups can be read in any order: group 0 starts at 26,
    // group 1 at 34.
    in.seek(kFirstGroup + kGroupStride * static_cast<size_t>(g));
    in.bytes(out, kGroupDataBytes);
    in.bytes(parity, sizeof parity);
    MakeBinTable(out, groupBits, kGroupRows, kGroupColumns);
    report.group[g] = CheckBlock(groupBits, parity, kGroupRows, kGroupColumns);
    report.groupRead[g] = true;
    MakeRawTable(out, groupBits, kGroupRows, kGroupColumns);
    return report.group[g].Good();
  };

  unsigned char values[(coco::kCmyPatches + 1) * 3];  // pairs, then the last patch's group
  // readGroup stands left of && so that each group is read and reported even after an earlier one
  // has failed.
  for (int g = 0; g <= pairGroups; ++g) ok = readGroup(g, values + kGroupDataBytes * g) && ok;
  unsigned char pattern[kGroupDataBytes];
  readGroup(kPatternGroup, pattern);  // its check does not count
  for (size_t i = 0; i < kGroupDataBytes; ++i) report.pattern[i] = pattern[i];

  // Pair k's six values take the pattern bytes k, k + 1, ... (mod 6).
  for (int p = 0; p < m_nPatches; ++p) {
    const int pair = p / 2;
    unsigned char lab[3];
    for (int c = 0; c < 3; ++c) {
      const int within = (p % 2) * 3 + c;
      // Patch 5 is the second of pair 2: it takes values 15, 16 and 17 and pattern bytes 5, 0 and
      // 1.
      lab[c] = static_cast<unsigned char>(values[6 * pair + within] ^ m_bMask ^ pattern[(pair + within) % 6]);
    }
    patches[p] = DecodePatch(lab);
  }
  return ok && in.ok();
}
