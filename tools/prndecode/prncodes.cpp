/*
 * Turns coded printer data back into plane and row bytes, checking it on the way. Units are first
 * gathered in emission order and only then put in their places; word-mask blocks are expanded
 * straight into theirs, from either end of the code. Delta rows are changes to the row before, so
 * a band applies its rows in order to one seed buffer and copies it out after each. A failed call
 * may leave its output, and the seed, partly written.
 */
#include "prncodes.h"

#include <cvn/bytereader.h>

#include <algorithm>
#include <cstring>

namespace prn {

namespace {

constexpr size_t kUnitBytes = 20;
constexpr size_t kBlockBytes = 120;
constexpr uint32_t kWordsPerBlock = 30;

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Source index of emission position k in a unit coded in direction 1.
size_t GroupReversed(size_t k) { return (k & ~size_t{3}) + 3 - (k & 3); }

// A field value with its extension bytes: bytes are added while they are 255.
bool FieldValue(cvn::ByteReader& r, uint32_t field, uint32_t max, uint64_t* value) {
  *value = field;
  // A field at its maximum is followed by at least one extension byte, which may be 0: a field of
  // 15, then 255 and 3, gives 273.
  if (field < max) return true;
  uint8_t b = 255;
  while (b == 255) {
    if (!r.u8(b)) return false;
    *value += b;
  }
  return true;
}

}  // namespace

bool DecodeUnits(const uint8_t* code, size_t length, uint32_t planeSize, uint8_t direction, std::vector<uint8_t>* plane,
                 UnitCoding* coding, std::string* why) {
  cvn::ByteReader r(code, length);
  std::vector<uint8_t> emitted;
  UnitCoding c;
  while (r.remaining()) {
    if (c.padded) return Fail(why, "units after the padded last unit");
    uint8_t h[3];
    if (!r.bytes(h, 3)) return Fail(why, "a unit header cut short");
    const uint32_t header = uint32_t{h[0]} << 16 | uint32_t{h[1]} << 8 | h[2];
    if (header & 0x300000) return Fail(why, "unit header bits 21-20 set");
    const bool eighty = (header & 0x800000) != 0;
    // The first unit sets the group size that the later ones must repeat.
    if (c.units && eighty != c.eightyByteGroups) return Fail(why, "units disagree on bit 23");
    c.eightyByteGroups = eighty;
    ++c.units;
    // The plane and at most a closing fire group of 80 bytes.
    if (emitted.size() + kUnitBytes > uint64_t{planeSize} + 80 + kUnitBytes)
      return Fail(why, "more units than the plane and a closing fire group");
    for (size_t k = 0; k < kUnitBytes; ++k) {
      uint8_t v = 0;
      // Bit 19 stands for the unit's first byte and bit 0 for its twentieth; a clear bit means a
      // zero byte that takes no room in the code.
      if ((header >> (19 - k)) & 1) {
        if (!r.u8(v)) return Fail(why, "a unit's bytes cut short");
      }
      emitted.push_back(v);
    }
    if (header & 0x400000) {
      c.padded = true;
      // Padding runs to the next multiple of four counted from the start of the code, so a unit
      // that already ends on one has none.
      while (r.pos() % 4) {
        uint8_t pad = 0;
        if (!r.u8(pad)) return Fail(why, "padding cut short");
        if (pad) return Fail(why, "padding that is not zero");
      }
    }
  }
  if (emitted.size() < planeSize) return Fail(why, "fewer unit bytes than the plane");
  plane->assign(planeSize, 0);
  for (size_t e = 0; e < planeSize; ++e) {
    // Direction 1 turns round each four bytes: emitted bytes 0, 1, 2, 3 go to 3, 2, 1, 0.
    const size_t at = direction == 1 ? e - e % kUnitBytes + GroupReversed(e % kUnitBytes) : planeSize - 1 - e;
    // Happens in direction 1 when the plane is not a multiple of four: with 22 bytes, emitted byte
    // 20 would go to 23.
    if (at >= planeSize) return Fail(why, "a unit reaches past the plane");
    (*plane)[at] = emitted[e];
  }
  c.closingBytes = emitted.size() - planeSize;
  if (std::any_of(emitted.begin() + planeSize, emitted.end(), [](uint8_t v) { return v != 0; }))
    return Fail(why, "dots past the plane");
  if (length % 4) return Fail(why, "coded length not a multiple of four");
  if (coding) *coding = c;
  return true;
}

bool DecodeWordMask(const uint8_t* code, size_t length, uint32_t planeSize, uint8_t direction,
                    std::vector<uint8_t>* plane, std::string* why) {
  if (planeSize % kBlockBytes) return Fail(why, "a word-mask plane not of whole 120-byte blocks");
  // Comparing the block count with the code length before the plane is allocated keeps a short
  // code from asking for a huge one.
  const size_t blocks = planeSize / kBlockBytes;
  // Every block takes its mask at least.
  if (blocks > length / 4) return Fail(why, "fewer word-mask blocks than the plane");
  plane->assign(planeSize, 0);
  const bool backwards = direction == 0;
  cvn::ByteReader r(code, length);
  // Backwards, each block is its words then its mask, read from the end.
  size_t end = length;
  for (size_t n = 0; n < blocks; ++n) {
    const size_t block = backwards ? blocks - 1 - n : n;
    uint32_t mask = 0;
    if (backwards) {
      // `end` is where the unread code stops, so the mask is the four bytes before it.
      if (end < 4 || !r.seek(end - 4) || !r.u32le(mask)) return Fail(why, "a word-mask block cut short");
    } else if (!r.u32le(mask)) {
      return Fail(why, "a word-mask block cut short");
    }
    if (mask & 0x40000000) return Fail(why, "word-mask bit 30 set");
    const bool zeroForm = (mask & 0x80000000u) != 0;
    // A repeat copies the last listed word of the same block, so the first word has nothing to
    // repeat.
    if (!zeroForm && (mask & 1)) return Fail(why, "a repeat block that does not list its first word");
    // Bits 0-29 stand for the 30 words, and a set bit means a word that is not listed. The words
    // copied below are therefore exactly `listed`.
    const uint32_t listed = kWordsPerBlock - static_cast<uint32_t>(__builtin_popcount(mask & 0x3FFFFFFF));
    const uint8_t* words = nullptr;
    if (backwards) {
      // Tested before the subtraction, which would otherwise wrap. With two words listed, `end`
      // moves down by 12.
      if (end - 4 < 4 * size_t{listed}) return Fail(why, "a word-mask block cut short");
      end -= 4 + 4 * size_t{listed};
      if (!r.seek(end) || !r.view(words, 4 * size_t{listed})) return Fail(why, "a word-mask block cut short");
    } else if (!r.view(words, 4 * size_t{listed})) {
      return Fail(why, "a word-mask block cut short");
    }
    uint8_t* out = plane->data() + block * kBlockBytes;
    uint8_t last[4] = {0, 0, 0, 0};
    uint32_t next = 0;
    for (uint32_t k = 0; k < kWordsPerBlock; ++k) {
      uint8_t word[4] = {0, 0, 0, 0};
      if ((mask >> k) & 1) {
        if (!zeroForm) std::memcpy(word, last, 4);
      } else {
        // Backwards the words stand in memory order, the list's reverse.
        const uint32_t i = backwards ? listed - 1 - next : next;
        std::memcpy(word, words + 4 * i, 4);
        ++next;
        std::memcpy(last, word, 4);
      }
      // Backwards, bit 0 stands for the block's last word; the four bytes within a word keep their
      // order.
      std::memcpy(out + 4 * (backwards ? kWordsPerBlock - 1 - k : k), word, 4);
    }
  }
  // Backwards the reader stands after the words it last viewed, so only `end` tells whether code
  // is left over.
  if (backwards ? end != 0 : r.remaining() != 0) return Fail(why, "bytes past the last word-mask block");
  return true;
}

bool DecodeDeltaRow(const uint8_t* code, size_t length, uint8_t* row, size_t width, std::string* why) {
  cvn::ByteReader r(code, length);
  // Offsets count from the end of the previous command, and bytes skipped over keep the seed's
  // values; an empty code leaves the row as it was.
  uint64_t at = 0;
  while (r.remaining()) {
    uint8_t command = 0;
    r.u8(command);
    const bool run = (command & 0x80) != 0;
    const uint32_t offsetMax = run ? 3 : 15, countMax = run ? 31 : 7;
    const uint32_t offsetField = run ? (command >> 5) & 3 : (command >> 3) & 15;
    const uint32_t countField = run ? command & 31 : command & 7;
    uint64_t offset = 0, countMinus1 = 0;
    // The offset's extension bytes come before the count's, so the two calls must stay in this
    // order.
    if (!FieldValue(r, offsetField, offsetMax, &offset) || !FieldValue(r, countField, countMax, &countMinus1))
      return Fail(why, "a delta-row command cut short");
    const uint64_t count = countMinus1 + 1;
    at += offset;
    // `at` is tested first so that `width - at` cannot wrap.
    if (at > width || count > width - at) return Fail(why, "a delta-row command reaches past the row");
    if (!run) {
      if (!r.bytes(row + at, static_cast<size_t>(count))) return Fail(why, "literal bytes cut short");
    } else {
      for (uint64_t covered = 0; covered < count;) {
        uint8_t repeat = 0, value = 0;
        if (!r.u8(repeat) || !r.u8(value)) return Fail(why, "run-length pairs cut short");
        // Each pair covers `repeat` + 1 bytes, and the pairs must add up to the count exactly: 5
        // bytes may be pairs with repeats 1 and 2. The test must precede the memset, since only
        // `count` bytes were checked against the row.
        if (covered + repeat + 1 > count) return Fail(why, "run-length pairs cover more than their count");
        std::memset(row + at + covered, value, size_t{repeat} + 1);
        covered += size_t{repeat} + 1;
      }
    }
    at += count;
  }
  return true;
}

bool DecodeBand(const uint8_t* code, size_t length, size_t rows, size_t width, std::vector<uint8_t>* seed,
                std::vector<uint8_t>* out, std::string* why) {
  cvn::ByteReader r(code, length);
  // An empty seed becomes a zero row, while one already `width` long keeps its bytes, which lets a
  // band continue from the last.
  seed->resize(width, 0);
  out->clear();
  out->reserve(rows * width);
  for (size_t i = 0; i < rows; ++i) {
    uint16_t rowLength = 0;
    const uint8_t* rowCode = nullptr;
    if (!r.u16be(rowLength) || !r.view(rowCode, rowLength)) return Fail(why, "a band row cut short");
    // The row is decoded in place over its predecessor, so the seed for the next row is ready
    // without a copy.
    if (!DecodeDeltaRow(rowCode, rowLength, seed->data(), width, why)) return false;
    out->insert(out->end(), seed->begin(), seed->end());
  }
  if (r.remaining()) return Fail(why, "bytes past the band's rows");
  return true;
}

}  // namespace prn
