// The pb08/pc08 printheads: geometry, maps per direction, offsets, stagger
// amounts and the black head's skew correction.
#include <dorminth/factories.h>
#include <dorminth/headtables.h>
#include <dorminth/printheads.h>
#include <gtest/gtest.h>
#include <zyta/properties.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

using namespace dorminth;

namespace {

// The factory lives only for this call, so the head returned has to outlive the factory that made
// it. The unique_ptr then owns the head and deletes it through Printhead. An unknown name gives
// null, which is why the parameterised tests assert the pointer before using it.
std::unique_ptr<Printhead> MakeHead(const char* name) {
  FACTORY::DorminthHeadFactory factory;
  return std::unique_ptr<Printhead>(static_cast<Printhead*>(factory.CreateObject(name)));
}

// Copies the map so that it can be compared after the head changes its own. The size is taken on
// faith: a value above the head's real map length reads past its end. A null map becomes an empty
// vector, so a comparison with a table fails instead of crashing.
std::vector<unsigned short> MapOf(Printhead& head, unsigned direction, unsigned size) {
  const unsigned short* map = head.GetNozzleMap(direction);
  return map ? std::vector<unsigned short>(map, map + size) : std::vector<unsigned short>();
}

// Takes the map by value because it sorts it. Nozzle numbers count from 1, so {2, 1, 3} passes,
// while {1, 1, 3} and a map containing 0 fail. An empty map passes too, so a caller must establish
// the length by another check.
bool IsPermutation(std::vector<unsigned short> map) {
  std::vector<unsigned short> expected(map.size());
  std::iota(expected.begin(), expected.end(), 1);
  std::sort(map.begin(), map.end());
  return map == expected;
}

// ---- Geometry ----

struct GeometryCase {
  const char* name;
  tagDIZCartridgeLocationType slot;
  tagDIZCartridgeType type;
  unsigned short height;
  unsigned char readsPerPass;
  unsigned short colors;
  unsigned short firegroupBytes;
  unsigned char firegroupsPerByte;
  // In each row below, firegroupBytes times firegroupsPerByte gives the height: 20 * 8 = 160 for
  // the two three-colour heads and 80 * 4 = 320 for the black one. Keep that in mind when changing
  // one of the three.
  unsigned short firegroupMultiplier;
  unsigned char headData;
  std::array<unsigned short, 3> bankOffsets;
  std::array<const unsigned short*, 3> offsets;  // per colour index
  // Entries in the map and in each offset table, height times readsPerPass: 160 * 1 or 320 * 2 =
  // 640. It bounds the raw pointers above, so a value that is too large reads beyond the tables.
  unsigned mapSize;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, ConstructorFillsTheCoreFields) {
  const GeometryCase& c = GetParam();
  auto head = MakeHead(c.name);
  ASSERT_TRUE(head);
  EXPECT_EQ(c.slot, head->GetSlotType());
  EXPECT_EQ(c.type, head->GetHeadType());
  EXPECT_EQ(c.height, head->GetTotalHeadHeight());
  EXPECT_EQ(c.height, head->GetCurrentHeadSize());
  EXPECT_EQ(c.readsPerPass, head->GetReadsPerPass());
  EXPECT_EQ(600, head->GetVerticalHeadResolution());
  EXPECT_EQ(c.colors, head->GetNumberOfColorsOnHead());
  EXPECT_EQ(c.firegroupBytes, head->GetFiregroupByteSize());
  EXPECT_EQ(c.firegroupsPerByte, head->GetFiregroupsPerByte());
  EXPECT_EQ(c.firegroupMultiplier, head->GetFiregroupResolutionMultiplier());
  EXPECT_EQ(1, head->GetNumberColorsInFiregroup());
  EXPECT_EQ(c.headData, head->GetHeadData(0));
  std::array<unsigned short, 3> banks{};
  head->GetColorbankOffset(banks.data(), 0, 0);
  EXPECT_EQ(c.bankOffsets, banks);
  // Four entries for at most three colours, preset to -1: a head that writes more delays than it
  // has colours turns a trailing -1 into something else.
  std::array<int, 4> delays = {-1, -1, -1, -1};
  head->GetColorDelays(delays.data());
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(i < c.colors ? 0 : -1, delays[i]) << i;  // one per colour
  for (unsigned color = 0; color < 3; ++color)
    for (unsigned n = 0; n < c.mapSize; ++n)
      ASSERT_EQ(c.offsets[color][n], head->GetNozzleHorzShiftAmt(static_cast<unsigned char>(color), n, 600))
          << "colour " << color << " nozzle " << n;
  // Ties the hand-written loop bound to the head itself, so a row whose mapSize covers only part
  // of the tables does not pass unnoticed.
  EXPECT_EQ(c.mapSize, static_cast<unsigned>(head->GetTotalHeadHeight()) * head->GetReadsPerPass());
}

// The colour and photo heads differ in where pattern B sits: third colour on the first, second
// colour on the other. The black head has one colour but is asked for indices 0 to 2, and its row
// expects the same table for each. The names become test name suffixes, so they must be unique and
// free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Heads, Geometry,
    ::testing::Values(
        GeometryCase{"DorminthColorPrinthead", CL_SLOT1, CT_CMY, 160, 1, 3, 20, 8, 1, 35, {97, 55, 0},
                     {kOffsetPatternA.data(), kOffsetPatternA.data(), kOffsetPatternB.data()}, 160},
        GeometryCase{"DorminthPhotoPrinthead", CL_SLOT2, CT_Kcm, 160, 1, 3, 20, 8, 1, 34, {97, 55, 0},
                     {kOffsetPatternA.data(), kOffsetPatternB.data(), kOffsetPatternA.data()}, 160},
        GeometryCase{"DorminthMonoPrinthead", CL_SLOT2, CT_K, 320, 2, 1, 80, 4, 2, 33, {0, 0, 0},
                     {kMonoOffsets.data(), kMonoOffsets.data(), kMonoOffsets.data()}, 640}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// Names match exactly, case included, and a null name is answered with null. CreateElement gives
// null even for a name that CreateObject serves.
TEST(Heads, FactoryServesTheThreeNamesOnly) {
  FACTORY::DorminthHeadFactory factory;
  EXPECT_EQ(nullptr, factory.CreateObject("DorminthMovement"));
  EXPECT_EQ(nullptr, factory.CreateObject("dorminthcolorprinthead"));
  EXPECT_EQ(nullptr, factory.CreateObject(nullptr));
  EXPECT_EQ(nullptr, factory.CreateElement("DorminthColorPrinthead"));
}

// ---- Tables ----

TEST(HeadTables, MapsAreRunsOfTheirRules) {
  EXPECT_EQ((std::vector<unsigned short>{64, 60, 56, 52, 48, 44, 40, 36}),
            std::vector<unsigned short>(kColorMapLeftToRight.begin(), kColorMapLeftToRight.begin() + 8));
  // Runs are eight entries long, so index 152 opens run 19. Seven steps of 4 down from 125 give
  // the 97 at index 159.
  EXPECT_EQ(125, kColorMapLeftToRight[152]);  // last run starts at 125
  EXPECT_EQ(97, kColorMapLeftToRight[159]);
  EXPECT_EQ((std::vector<unsigned short>{26, 30, 18, 22, 10, 14, 2, 6}),
            std::vector<unsigned short>(kColorMapRightToLeft.begin(), kColorMapRightToLeft.begin() + 8));
  EXPECT_EQ(58, kColorMapRightToLeft[8]);    // run 1: 32 + 26
  EXPECT_EQ(28, kColorMapRightToLeft[40]);   // run 5: pattern 1
  EXPECT_EQ(143, kColorMapRightToLeft[159]); // run 19: 128 + 15
  EXPECT_EQ(448, kMonoMap[0]);
  // The black map is indexed as quarter * 160 + row * 16 + column, ten rows to a quarter. The last
  // entry, 639, is therefore quarter 3, row 9, column 15.
  EXPECT_EQ(4, kMonoMap[7 * 16 + 7]);                 // quarter 0, row 7, column 7: 8 - 4
  EXPECT_EQ(448 + 36 - 6, kMonoMap[2 * 160 + 7 * 16]);  // row 7 of quarter 2
  EXPECT_EQ(168 + 12 - 7, kMonoMap[639]);
}

// The direction-independent colour map has no rule: every entry as written
// down for the heads.
TEST(HeadTables, ColourMapOfBothDirectionsAsWrittenDown) {
  // Spelled out as literals, so an intended change to the table has to be made here as well.
  // Comparing whole vectors also fixes the length: eight rows of twenty, 160 entries.
  const std::vector<unsigned short> written = {
      124,  98,  91,  65,  60,  34,  27,   1,  81,  71,  50,  40,  17,   7, 155, 129,  56,  46,  23,  13,
      145, 135, 114, 104,  29,   3, 151, 141, 120, 110,  87,  77, 157, 131, 126, 100,  93,  67,  62,  36,
      116, 106,  83,  73,  52,  42,  19,   9,  89,  79,  58,  48,  25,  15, 147, 137,  64,  38,  31,   5,
      153, 143, 122, 112,  21,  11, 159, 133, 128, 102,  95,  69, 149, 139, 118, 108,  85,  75,  54,  44,
      123,  97,  92,  66,  59,  33,  28,   2,  82,  72,  49,  39,  18,   8, 156, 130,  55,  45,  24,  14,
      146, 136, 113, 103,  30,   4, 152, 142, 119, 109,  88,  78, 158, 132, 125,  99,  94,  68,  61,  35,
      115, 105,  84,  74,  51,  41,  20,  10,  90,  80,  57,  47,  26,  16, 148, 138,  63,  37,  32,   6,
      154, 144, 121, 111,  22,  12, 160, 134, 127, 101,  96,  70, 150, 140, 117, 107,  86,  76,  53,  43,
  };
  EXPECT_EQ(written, std::vector<unsigned short>(kColorMapBothWays.begin(), kColorMapBothWays.end()));
}

// The nozzles are picked on both sides of the block borders. Nozzles 1, 65 and 129 lie in even
// blocks and read 0 in A and 1 in B; nozzles 33 and 97 lie in odd blocks and read 1 and 2.
TEST(HeadTables, OffsetPatternsAlternateByBlocksOf32) {
  struct Case {
    unsigned nozzle;
    unsigned short a, b;
  } cases[] = {{0, 2, 0}, {1, 0, 1}, {31, 0, 1}, {32, 2, 0}, {33, 1, 2}, {65, 0, 1}, {97, 1, 2}, {129, 0, 1}, {159, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.a, kOffsetPatternA[c.nozzle]) << c.nozzle;
    EXPECT_EQ(c.b, kOffsetPatternB[c.nozzle]) << c.nozzle;
  }
  EXPECT_EQ((std::vector<unsigned short>{20, 19, 21, 20, 20}), std::vector<unsigned short>(kMonoOffsets.begin(), kMonoOffsets.begin() + 5));
  // Index 319 ends the first half of the table. From 320 on the opening values return 19 lower:
  // 20, 19, 21, 20 become 1, 0, 2, 1.
  EXPECT_EQ((std::vector<unsigned short>{20, 1, 0, 2, 1}),
            std::vector<unsigned short>(kMonoOffsets.begin() + 319, kMonoOffsets.begin() + 324));
}

// ---- Maps per direction ----

struct MapCase {
  const char* name;
  const unsigned short* leftToRight;  // direction 1 before SetNozzleMap()
  const unsigned short* rightToLeft;  // direction 0 before
  const unsigned short* afterwards;   // both directions after
  unsigned size;
};

class Maps : public ::testing::TestWithParam<MapCase> {};

// The order matters: both directions are read before SetNozzleMap(), because afterwards they share
// one map. The colour heads must switch tables, while the black head must look the same before and
// after.
TEST_P(Maps, PerDirectionUntilSetNozzleMap) {
  const MapCase& c = GetParam();
  auto head = MakeHead(c.name);
  ASSERT_TRUE(head);
  const std::vector<unsigned short> ltr(c.leftToRight, c.leftToRight + c.size), rtl(c.rightToLeft, c.rightToLeft + c.size),
      after(c.afterwards, c.afterwards + c.size);
  EXPECT_EQ(ltr, MapOf(*head, 1, c.size));
  EXPECT_EQ(rtl, MapOf(*head, 0, c.size));
  head->SetNozzleMap();
  EXPECT_EQ(after, MapOf(*head, 1, c.size));
  EXPECT_EQ(after, MapOf(*head, 0, c.size));
  for (unsigned direction : {0u, 1u}) EXPECT_TRUE(IsPermutation(MapOf(*head, direction, c.size)));
  EXPECT_TRUE(IsPermutation(ltr));
  EXPECT_TRUE(IsPermutation(rtl));
}

INSTANTIATE_TEST_SUITE_P(
    Heads, Maps,
    ::testing::Values(MapCase{"DorminthColorPrinthead", kColorMapLeftToRight.data(), kColorMapRightToLeft.data(),
                              kColorMapBothWays.data(), kColorNozzles},
                      MapCase{"DorminthPhotoPrinthead", kColorMapLeftToRight.data(), kColorMapRightToLeft.data(),
                              kColorMapBothWays.data(), kColorNozzles},
                      // The black head fires one order both ways; SetNozzleMap() is the base's.
                      MapCase{"DorminthMonoPrinthead", kMonoMap.data(), kMonoMap.data(), kMonoMap.data(),
                              kMonoNozzles}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// ---- Stagger ----

TEST(Heads, StaggerAmountsAddToTheColourDelaysOnEveryCall) {
  // Each key names a slot and a bank counted from 1, so Slot2Bank2 lands at index 1 of the head in
  // slot 2. Both heads get the same settings and must pick out their own slot's. The delays
  // accumulate, 3 and then 6, while the reported amount stays at 3.
  ZYTA::PROPERTIES settings;
  settings.SetProperty("StaggerAmountSlot2Bank2", 3, "ESwathBuilder");
  settings.SetProperty("StaggerAmountSlot1Bank1", 2, "ESwathBuilder");
  settings.SetProperty("StaggerAmountSlot2Bank3", 9, "Standard");  // another section: not read

  struct Case {
    const char* name;
    std::array<int, 3> once, twice;
    std::array<unsigned, 3> amounts;
  } cases[] = {
      {"DorminthPhotoPrinthead", {0, 3, 0}, {0, 6, 0}, {0, 3, 0}},
      {"DorminthColorPrinthead", {2, 0, 0}, {4, 0, 0}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto head = MakeHead(c.name);
    // Has to precede SetStaggerAmount(), which takes its amounts from these settings; without them
    // the delays stay 0, as the next test shows.
    head->SetDebugProperties(&settings);
    std::array<int, 3> delays{};
    std::array<unsigned, 3> amounts{};
    head->SetStaggerAmount();
    head->GetColorDelays(delays.data());
    EXPECT_EQ(c.once, delays);
    head->SetStaggerAmount();
    head->GetColorDelays(delays.data());
    EXPECT_EQ(c.twice, delays);
    head->GetStaggerAmount(amounts.data());
    EXPECT_EQ(c.amounts, amounts);
  }
}

// The arrays start with odd values to tell a written zero from no write at all: the 7s and the 9
// must become 0, the 5s must survive.
TEST(Heads, StaggerWithoutSettingsAndOnTheBlackHeadChangesNothing) {
  auto color = MakeHead("DorminthColorPrinthead");
  color->SetStaggerAmount();
  std::array<int, 3> delays = {7, 7, 7};
  color->GetColorDelays(delays.data());
  EXPECT_EQ((std::array<int, 3>{0, 0, 0}), delays);

  ZYTA::PROPERTIES settings;
  settings.SetProperty("StaggerAmountSlot2Bank1", 4, "ESwathBuilder");
  auto mono = MakeHead("DorminthMonoPrinthead");
  mono->SetDebugProperties(&settings);
  mono->SetStaggerAmount();
  std::array<unsigned, 3> amounts = {5, 5, 5};
  mono->GetStaggerAmount(amounts.data());
  EXPECT_EQ((std::array<unsigned, 3>{5, 5, 5}), amounts);  // the base: nothing written
  int delay = 9;
  mono->GetColorDelays(&delay);
  EXPECT_EQ(0, delay);
}

// ---- Black head skew ----

struct SkewCase {
  // Both ends are included; every setting in the range must give the same result.
  unsigned first, last;
  unsigned char code;
  std::array<int, 4> even, odd;     // offset change per quarter of a column
  // Each number stands for four adjacent columns, so {0, 12} means columns 0 to 3 and 12 to 15.
  std::vector<unsigned> columns;    // first map columns exchanged between quarters
};

TEST(MonoSkew, SettingsZeroToSeventeen) {
  const SkewCase cases[] = {
      {0, 2, 60, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 12}},
      {3, 5, 15, {1, 1, 0, 0}, {0, 0, 0, 0}, {4, 0}},
      {6, 10, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
      {11, 13, 240, {0, 0, 1, 1}, {0, 0, 0, 0}, {12, 8}},
      {14, 16, 60, {0, 1, 1, 1}, {0, 0, 0, 1}, {0, 12}},
      {17, 17, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
  };
  for (const SkewCase& c : cases)
    for (unsigned setting = c.first; setting <= c.last; ++setting) {
      SCOPED_TRACE(setting);
      DorminthMonoPrinthead head;
      // Setting 4 exchanges columns 0 to 7 and shifts offsets, so a second call that built on the
      // current tables instead of the static ones would show up below. A null code pointer is
      // accepted.
      head.SetNozzleMap(4, nullptr);  // an earlier setting leaves nothing behind
      // 0xAA is none of the expected codes, so a call that writes nothing is noticed.
      unsigned char code = 0xAA;
      head.SetNozzleMap(static_cast<unsigned short>(setting), &code);
      EXPECT_EQ(c.code, code);

      std::set<unsigned> exchanged;
      for (unsigned column : c.columns)
        for (unsigned k = 0; k < 4; ++k) exchanged.insert(column + k);
      // Gathered into two flags so that a wrong table reports one failure per setting instead of
      // up to 640.
      bool offsetsRight = true, mapRight = true;
      for (unsigned i = 0; i < kMonoNozzles; ++i) {
        // This quarter is 80 entries of a 320-entry column, not the map quarter of kQuarterNozzles
        // used below. Under setting 0, entry 80 is in quarter 1 and even, so its offset grows by
        // 1; entry 81 is odd and keeps its own.
        const unsigned quarter = (i % 320) / 80;
        const int change = i % 2 == 0 ? c.even[quarter] : c.odd[quarter];
        offsetsRight &= head.GetNozzleHorzShiftAmt(0, static_cast<unsigned short>(i), 600) == kMonoOffsets[i] + change;
        // An exchanged entry comes from the other quarter of its pair (0-1, 2-3).
        const bool upperOfPair = (i / kQuarterNozzles) % 2 == 1;
        // Entry 484, for example, is in map quarter 3 at column 4, so its partner is 324 in
        // quarter 2. A quarter holds whole rows, so the partner has the same column and the
        // exchange goes both ways, which keeps the map a permutation.
        const unsigned partner = upperOfPair ? i - kQuarterNozzles : i + kQuarterNozzles;
        const unsigned from = exchanged.count(i % kMapColumns) ? partner : i;
        mapRight &= head.GetNozzleMap(0)[i] == kMonoMap[from] && head.GetNozzleMap(1)[i] == kMonoMap[from];
      }
      EXPECT_TRUE(offsetsRight);
      EXPECT_TRUE(mapRight);
      EXPECT_TRUE(IsPermutation(MapOf(head, 1, kMonoNozzles)));
    }
}

// Setting 8 belongs to the row that changes nothing; the others lie past the last row, up to the
// largest unsigned short. The code must still be written, as 0.
TEST(MonoSkew, SettingsOutsideTheRowsLeaveTheStaticTables) {
  for (unsigned setting : {8u, 18u, 1000u, 65535u}) {
    DorminthMonoPrinthead head;
    unsigned char code = 0xAA;
    head.SetNozzleMap(static_cast<unsigned short>(setting), &code);
    EXPECT_EQ(0, code);
    EXPECT_TRUE(std::equal(kMonoMap.begin(), kMonoMap.end(), head.GetOwnMap()));
    EXPECT_TRUE(std::equal(kMonoOffsets.begin(), kMonoOffsets.end(), head.GetOwnOffsets()));
  }
}

// The code stays untouched here, unlike on the black head. The first entry is enough to tell the
// maps apart: 64 from left to right, 124 in the map that the call without arguments installs.
TEST(MonoSkew, ColourHeadsIgnoreASkewSetting) {
  auto head = MakeHead("DorminthColorPrinthead");
  unsigned char code = 0xAA;
  head->SetNozzleMap(0, &code);
  EXPECT_EQ(0xAA, code);
  EXPECT_EQ(kColorMapLeftToRight[0], head->GetNozzleMap(1)[0]);
}

}  // namespace
