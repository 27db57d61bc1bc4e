// Printhead records unpacked as the correction does, against records built
// by the encoder: round trips, single-bit repair, the errors that fail a
// record and those that do not, and the value scale.
#include <gtest/gtest.h>

#include "cocotest.h"
#include "pa08/coco/cocouncompress.h"

namespace {

using cocotest::Bytes;
using cocotest::LabSet;

// The result is kept with its report even when unpacking fails, so a test can look at either.
struct Unpacked {
  bool ok = false;
  LabSet patches;
  CoCoUncompress::Report report;
};

Unpacked Unpack(const Bytes& record, int kind, int32_t subFamily = 0) {
  Unpacked u;
  // The room is always that of the larger CMY set, whatever the kind, and is cut to the kind's own
  // count afterwards. The -1 fill marks entries that were never written: no decoded L* is below 0.
  u.patches.assign(coco::kCmyPatches, tagLAB{-1, -1, -1});
  CoCoUncompress unpacker;
  // The report must be attached before the call that fills it. The unpacker holds a pointer into u
  // and is not used again once u is returned.
  unpacker.SetReport(&u.report);
  u.ok = unpacker.Uncompress(record.data(), u.patches.data(), kind, subFamily);
  u.patches.resize(kind == 1 ? coco::kKcmPatches : coco::kCmyPatches);
  return u;
}

// Exact comparison is possible because both sides come from the same 8-bit values; a tolerance
// could hide a bit that was repaired wrongly.
bool SamePatches(const LabSet& a, const LabSet& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!cocotest::SameLab(a[i], b[i])) return false;
  return true;
}

struct Head {
  int kind;
  LabSet patches;
  int lastGroup;  // the group of the last patch
};

// A group holds two patches of three bytes, so the last group is (57 - 1) / 2 = 28 for CMY and (49
// - 1) / 2 = 24 for KCM.
std::vector<Head> Heads() { return {{0, cocotest::NominalCmy(), 28}, {1, cocotest::NominalKcm(), 24}}; }

TEST(CoCoRecord, RoundTripsWhateverMaskAndPattern) {
  cocorecord::RecordLayout other;
  other.mask = 0x00;
  // The pattern includes 0x00, which leaves a value as it is, and 0xFF, which inverts every bit.
  const uint8_t pattern[6] = {0xFF, 0x01, 0x80, 0x7E, 0x00, 0x55};
  std::copy(pattern, pattern + 6, other.pattern);
  for (const Head& h : Heads())
    for (const cocorecord::RecordLayout& layout : {cocorecord::RecordLayout(), other}) {
      SCOPED_TRACE(h.kind);
      const Unpacked u = Unpack(cocorecord::EncodeRecord(h.kind, h.patches.data(), layout), h.kind);
      EXPECT_TRUE(u.ok);
      // Encoding rounds each value to a byte, so the record can return only the quantised patches,
      // not the originals.
      EXPECT_TRUE(SamePatches(u.patches, cocotest::Quantised(h.patches)));
      EXPECT_EQ(u.report.mask, layout.mask);
    }
  // Another kind is refused before anything is read.
  LabSet room(coco::kCmyPatches);
  CoCoUncompress unpacker;
  const Bytes record = cocorecord::EncodeRecord(0, cocotest::NominalCmy().data());
  EXPECT_FALSE(unpacker.Uncompress(record.data(), room.data(), 2, 0));
  EXPECT_FALSE(unpacker.Uncompress(record.data(), room.data(), -1, 0));
}

TEST(CoCoRecord, AnySingleDataBitIsCorrected) {
  for (const Head& h : Heads()) {
    const Bytes intact = cocorecord::EncodeRecord(h.kind, h.patches.data());
    const LabSet expected = cocotest::Quantised(h.patches);
    std::vector<int> groups;
    for (int g = 0; g <= h.lastGroup; ++g) groups.push_back(g);
    // The pattern has a group of its own outside the patch groups, and it is repaired in the same
    // way.
    groups.push_back(CoCoUncompress::kPatternGroup);
    for (int g : groups)
      for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column) {
          // Each pass starts from the intact record, so errors never add up and exactly one bit is
          // wrong.
          Bytes record = intact;
          cocorecord::FlipBit(record, cocorecord::DataBit(g, row, column));
          const Unpacked u = Unpack(record, h.kind);
          ASSERT_TRUE(u.ok) << "kind " << h.kind << " group " << g << " bit " << row << "," << column;
          ASSERT_TRUE(SamePatches(u.patches, expected)) << "group " << g << " bit " << row << "," << column;
          // One failing row and one failing column cross at the flipped bit; the report must name
          // that place, not merely a correct result.
          EXPECT_EQ(u.report.group[g].row, row);
          EXPECT_EQ(u.report.group[g].column, column);
        }
    // The header is checked as 11 rows of 16 bits, two bytes to a row, so byte 5 with the mask
    // lies in row 2.
    for (int row = 0; row < 11; ++row)
      for (int column = 0; column < 16; ++column) {
        Bytes record = intact;
        cocorecord::FlipBit(record, cocorecord::HeaderBit(row, column));
        const Unpacked u = Unpack(record, h.kind);
        ASSERT_TRUE(u.ok) << "header bit " << row << "," << column;
        ASSERT_TRUE(SamePatches(u.patches, expected)) << "header bit " << row << "," << column;
      }
  }
}

TEST(CoCoRecord, ErrorsThatFailARecord) {
  // Any group a record reads, and the header outside sub-family 30.
  struct Case {
    const char* name;
    std::vector<size_t> bits;
  };
  // Repair needs exactly one failing row and one failing column. A lone parity bit fails only one
  // of them, and two bits in one column cancel in that column's parity. With rows 0 and 5 and
  // columns 0 and 7 failing, the bits could be (0, 0) and (5, 7) or (0, 7) and (5, 0). Group 24 is
  // the last for KCM, but CMY reads it too.
  const std::vector<Case> cases = {
      {"lone row parity bit of a group", {cocorecord::GroupRowParityBit(3, 2)}},
      {"lone column parity bit of a group", {cocorecord::GroupColumnParityBit(10, 7)}},
      {"two rows, no column", {cocorecord::DataBit(5, 1, 4), cocorecord::DataBit(5, 3, 4)}},
      {"two columns, no row", {cocorecord::DataBit(0, 2, 1), cocorecord::DataBit(0, 2, 6)}},
      {"two rows and two columns", {cocorecord::DataBit(7, 0, 0), cocorecord::DataBit(7, 5, 7)}},
      {"last patch's group", {cocorecord::GroupRowParityBit(24, 0)}},
      {"lone header row parity bit", {cocorecord::HeaderRowParityBit(4)}},
      {"lone header column parity bit", {cocorecord::HeaderColumnParityBit(15)}},
      {"two header rows", {cocorecord::HeaderBit(0, 3), cocorecord::HeaderBit(9, 3)}},
  };
  for (const Head& h : Heads())
    for (const Case& c : cases) {
      Bytes record = cocorecord::EncodeRecord(h.kind, h.patches.data());
      for (size_t bit : c.bits) cocorecord::FlipBit(record, bit);
      EXPECT_FALSE(Unpack(record, h.kind).ok) << c.name << ", kind " << h.kind;
    }
}

TEST(CoCoRecord, HeaderErrorsPassOnlyForSubFamily30) {
  for (const Head& h : Heads()) {
    Bytes record = cocorecord::EncodeRecord(h.kind, h.patches.data());
    // Two rows of byte 0 and byte 8: the mask (byte 5) stays as written.
    cocorecord::FlipBit(record, cocorecord::HeaderBit(0, 1));
    // Both bits are in column 1, so the column parity still agrees and two rows fail, which cannot
    // be repaired.
    cocorecord::FlipBit(record, cocorecord::HeaderBit(4, 1));
    // The neighbours 29 and 31 show that the exception holds for 30 exactly and is not a range.
    for (int32_t subFamily : {0, 29, 31}) EXPECT_FALSE(Unpack(record, h.kind, subFamily).ok) << subFamily;
    const Unpacked u = Unpack(record, h.kind, 30);
    EXPECT_TRUE(u.ok);
    // Success alone would not show that the header error was seen; the flag tells passing over it
    // from not noticing it.
    EXPECT_TRUE(u.report.headerIgnored);
    EXPECT_TRUE(SamePatches(u.patches, cocotest::Quantised(h.patches)));
  }
}

TEST(CoCoRecord, PatternErrorsNeverFailTheRecord) {
  for (const Head& h : Heads()) {
    const Bytes intact = cocorecord::EncodeRecord(h.kind, h.patches.data());
    // Two row parity bits: nothing to correct, the pattern is read intact.
    Bytes record = intact;
    cocorecord::FlipBit(record, cocorecord::GroupRowParityBit(CoCoUncompress::kPatternGroup, 0));
    cocorecord::FlipBit(record, cocorecord::GroupRowParityBit(CoCoUncompress::kPatternGroup, 3));
    Unpacked u = Unpack(record, h.kind);
    EXPECT_TRUE(u.ok);
    EXPECT_EQ(u.report.group[CoCoUncompress::kPatternGroup].mismatches, 2);
    EXPECT_TRUE(SamePatches(u.patches, cocotest::Quantised(h.patches)));
    // Two bits of pattern byte 2: the values are unscrambled with the
    // pattern as read, as if the device had written that one.
    record = intact;
    cocorecord::FlipBit(record, cocorecord::DataBit(CoCoUncompress::kPatternGroup, 2, 0));
    // Bits 0 and 7 of one row leave its row parity even and fail two columns, so the byte stays
    // wrong by 0x81.
    cocorecord::FlipBit(record, cocorecord::DataBit(CoCoUncompress::kPatternGroup, 2, 7));
    u = Unpack(record, h.kind);
    EXPECT_TRUE(u.ok);
    // Value j of pair k took pattern byte (k + j) mod 6.
    for (size_t p = 0; p < u.patches.size(); ++p) {
      // The expected patch is built by encoding it, applying the pattern's error to the byte it
      // reaches, and decoding again.
      uint8_t bytes[3] = {cocorecord::EncodeL(h.patches[p].L), cocorecord::EncodeA(h.patches[p].a),
                          cocorecord::EncodeB(h.patches[p].b)};
      // Unscrambling is an exclusive or, so a wrong pattern bit flips the same bit of the value.
      // The six values of a pair take six consecutive pattern bytes, so one value in each pair is
      // hit: b* of patch 0 (0 + 0 + 2), then a* of patch 2 (1 + 0 + 1).
      for (int c = 0; c < 3; ++c)
        if ((p / 2 + (p % 2) * 3 + c) % 6 == 2) bytes[c] ^= 0x81;
      ASSERT_TRUE(cocotest::SameLab(u.patches[p], cocorecord::DecodeBytes(bytes[0], bytes[1], bytes[2]))) << p;
    }
    EXPECT_EQ(u.report.pattern[2], static_cast<uint8_t>(cocorecord::RecordLayout().pattern[2] ^ 0x81));
  }
}

TEST(CoCoRecord, PhotoRecordsIgnoreTheGroupsTheyDoNotCarry) {
  const LabSet kcm = cocotest::NominalKcm();
  const Bytes intact = cocorecord::EncodeRecord(1, kcm.data());
  Bytes record = intact;
  // The filler varies from byte to byte (170 at 226, 207 at 227), so its parity is not prepared to
  // agree; reading these bytes as groups could fail the record.
  for (size_t i = 226; i <= 257; ++i) record[i] = static_cast<uint8_t>(i * 37);
  const Unpacked a = Unpack(intact, 1), b = Unpack(record, 1);
  EXPECT_TRUE(b.ok);
  EXPECT_TRUE(SamePatches(a.patches, b.patches));
  // Equal patches could also come from groups that were read and then dropped, so the report must
  // show that they were not read at all.
  for (int g = 25; g <= 28; ++g) EXPECT_FALSE(b.report.groupRead[g]) << g;
}

TEST(CoCoRecord, ValueScale) {
  struct Case {
    unsigned char byte;
    tagLAB lab;
  };
  // One byte is decoded as L*, a* and b* at once. A step is 100/255 in L*, 170/255 in a* and
  // 200/255 in b*, and the zero of a* is at byte 128, that of b* at 96: 128 x 170 / 255 = 85.333,
  // the offset of a*.
  for (const Case& c : {Case{0, {0.0f, -85.333f, -75.294f}}, Case{255, {100.0f, 84.667f, 124.706f}},
                        Case{128, {50.196f, 0.0f, 25.098f}}, Case{96, {37.647f, -21.333f, 0.0f}}}) {
    const unsigned char bytes[3] = {c.byte, c.byte, c.byte};
    EXPECT_TRUE(cocotest::LabNear(CoCoUncompress::DecodePatch(bytes), c.lab, 0.001f)) << int(c.byte);
  }
  // The range clamp.
  EXPECT_EQ(CoCoUncompress::GetDecodedValue(300, -170, 170, 0, 255), 170.0f);
  EXPECT_EQ(CoCoUncompress::GetDecodedValue(-300, -170, 170, 0, 255), -170.0f);
  // The upper bound belongs to the range and comes back unchanged.
  EXPECT_EQ(CoCoUncompress::SetDataToRange(5.0f, 0.0f, 5.0f), 5.0f);
}

}  // namespace
