/*
 * Quantises Lab patches to bytes, scrambles them and packs them into a fixed-size record whose
 * header and groups each carry row and column parity. EncodeRecord fills the bytes first and
 * computes parity over the stored, scrambled values, so parity can be checked before anything is
 * unscrambled. EncodeBlock only puts the lead byte in front. The bit-position functions follow the
 * same layout, so their results can be passed to FlipBit to damage a chosen data or parity bit; a
 * change to the layout has to be made in both places.
 */
#include "recordencoder.h"

#include <cmath>

namespace cocorecord {

namespace {

constexpr size_t kGroupBase = 26;

uint8_t Clamp(float v) {
  // Written as a negated comparison so that NaN also gives 0 and never reaches the rounding.
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return static_cast<uint8_t>(std::lround(v));
}

void SetBit(uint8_t* bytes, size_t bit, bool on) {
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
  bytes[bit / 8] = static_cast<uint8_t>(on ? bytes[bit / 8] | mask : bytes[bit / 8] & ~mask);
}

bool GetBit(const uint8_t* bytes, size_t bit) { return (bytes[bit / 8] >> (7 - bit % 8)) & 1; }

// Parity of a block of rows x columns bits starting at `data`, written into
// the string at `parity`: rows first, one unused bit, then the columns.
void WriteParity(const uint8_t* data, int rows, int columns, uint8_t* parity, size_t parityBytes) {
  // Clearing first leaves the unused bits at 0: the header's 4 bytes use bits 0 to 10 and 12 to
  // 27.
  for (size_t i = 0; i < parityBytes; ++i) parity[i] = 0;
  for (int r = 0; r < rows; ++r) {
    bool odd = false;
    for (int c = 0; c < columns; ++c) odd ^= GetBit(data, static_cast<size_t>(r * columns + c));
    SetBit(parity, static_cast<size_t>(r), odd);
  }
  for (int c = 0; c < columns; ++c) {
    bool odd = false;
    for (int r = 0; r < rows; ++r) odd ^= GetBit(data, static_cast<size_t>(r * columns + c));
    SetBit(parity, static_cast<size_t>(rows + 1 + c), odd);
  }
}

}  // namespace

// L 50 gives 127.5 and is stored as 128, which decodes to about 50.2. Zero a is stored as 128 and
// zero b as 96, so b reaches from about -75 to 125 before clamping.
uint8_t EncodeL(float L) { return Clamp(L * 255.0f / 100.0f); }
uint8_t EncodeA(float a) { return Clamp(a * 255.0f / 170.0f + 128.0f); }
uint8_t EncodeB(float b) { return Clamp(b * 255.0f / 200.0f + 96.0f); }

tagLAB DecodeBytes(uint8_t L, uint8_t a, uint8_t b) {
  return {L * 100.0f / 255.0f, (a - 128) * 170.0f / 255.0f, (b - 96) * 200.0f / 255.0f};
}

std::vector<uint8_t> EncodeRecord(int kind, const tagLAB* patches, const RecordLayout& layout) {
  std::vector<uint8_t> record(coco::kRecordBytes, 0);
  for (int i = 0; i < 22; ++i) record[i] = layout.header[i];
  // The mask goes in before the parity is computed, because byte 5 is covered by it.
  record[5] = layout.mask;
  WriteParity(&record[0], 11, 16, &record[22], 4);

  const int patchCount = kind == 0 ? coco::kCmyPatches : coco::kKcmPatches;
  uint8_t groups[30][6];
  for (auto& g : groups)
    for (uint8_t& v : g) v = layout.filler;
  for (int p = 0; p < patchCount; ++p) {
    const int pair = p / 2;
    const uint8_t values[3] = {EncodeL(patches[p].L), EncodeA(patches[p].a), EncodeB(patches[p].b)};
    for (int c = 0; c < 3; ++c) {
      const int slot = (p % 2) * 3 + c;
      // XOR undoes itself with the same bytes. For patch 3, pair 1 and slot 3 select pattern byte
      // 4: with the default layout a stored L of 0x80 becomes 0x80 ^ 0xA5 ^ 0x5A = 0x7F.
      groups[pair][slot] = static_cast<uint8_t>(values[c] ^ layout.mask ^ layout.pattern[(pair + slot) % 6]);
    }
  }
  // The pattern itself is stored unscrambled, since a reader needs it to recover the other groups.
  for (int i = 0; i < 6; ++i) groups[29][i] = layout.pattern[i];
  for (int g = 0; g < 30; ++g) {
    uint8_t* at = &record[kGroupBase + 8 * static_cast<size_t>(g)];
    for (int i = 0; i < 6; ++i) at[i] = groups[g][i];
    WriteParity(at, 6, 8, at + 6, 2);
  }
  return record;
}

std::vector<uint8_t> EncodeBlock(int kind, const tagLAB* patches, const RecordLayout& layout) {
  std::vector<uint8_t> block(1, layout.leadByte);
  const std::vector<uint8_t> record = EncodeRecord(kind, patches, layout);
  block.insert(block.end(), record.begin(), record.end());
  return block;
}

size_t HeaderBit(int row, int column) { return static_cast<size_t>(row * 16 + column); }
size_t HeaderRowParityBit(int row) { return 22 * 8 + static_cast<size_t>(row); }
size_t HeaderColumnParityBit(int column) { return 22 * 8 + 12 + static_cast<size_t>(column); }
size_t DataBit(int group, int row, int column) {
  return (kGroupBase + 8 * static_cast<size_t>(group)) * 8 + static_cast<size_t>(row * 8 + column);
}
size_t GroupRowParityBit(int group, int row) {
  return (kGroupBase + 8 * static_cast<size_t>(group) + 6) * 8 + static_cast<size_t>(row);
}
size_t GroupColumnParityBit(int group, int column) {
  return (kGroupBase + 8 * static_cast<size_t>(group) + 6) * 8 + 7 + static_cast<size_t>(column);
}

void FlipBit(std::vector<uint8_t>& bytes, size_t bit, size_t offset) {
  const size_t at = offset + bit / 8;
  // A position past the end is ignored and leaves the bytes unchanged.
  if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(bytes[at] ^ (0x80 >> (bit % 8)));
}

}  // namespace cocorecord
