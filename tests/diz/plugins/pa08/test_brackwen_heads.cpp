// The pa08 printheads: the constants each getter answers, the generated
// nozzle bit maps, the black head's nozzle-to-line mapping with and without a
// head-size setting, and the horizontal shifts.
#include <brackwen/factories.h>
#include <brackwen/headtables.h>
#include <brackwen/printheads.h>
#include <gtest/gtest.h>
#include <zyta/properties.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::unique_ptr<Printhead> MakeHead(const char* name) {
  // The factory is gone when this returns, and the caller owns the head. An unknown name gives
  // null, which the cast keeps, so callers with a doubtful name must check.
  FACTORY::BrackwenHeadFactory factory;
  return std::unique_ptr<Printhead>(static_cast<Printhead*>(factory.CreateObject(name)));
}

using Banks = std::array<unsigned short, 3>;

Banks BankOffsets(Printhead& head, unsigned char variant) {
  // Starting from zeros gives a bank that the getter leaves alone a defined value, such as the
  // third one of a two-colour head.
  Banks banks{};
  head.GetColorbankOffset(banks.data(), variant, 0);
  return banks;
}

// ---- Constants ----

struct HeadCase {
  const char* name;
  tagDIZCartridgeLocationType slot;
  tagDIZCartridgeType type;
  unsigned short nozzles;
  unsigned short colors;
  unsigned short verticalResolution;
  // Variants 0 and 2 are both checked against the first set, and variant 1 against the second;
  // headData and headDataVariant1 follow the same rule.
  Banks banks, banksVariant1;
  unsigned char headData, headDataVariant1;
  const unsigned short* map;
  std::array<const unsigned short*, 3> shifts;  // per colour; null: no table
};

class Constants : public ::testing::TestWithParam<HeadCase> {};

TEST_P(Constants, EveryGetterAnswersTheHeadsValue) {
  const HeadCase& c = GetParam();
  auto head = MakeHead(c.name);
  ASSERT_TRUE(head);
  EXPECT_EQ(c.slot, head->GetSlotType());
  EXPECT_EQ(c.type, head->GetHeadType());
  EXPECT_EQ(c.nozzles, head->GetTotalHeadHeight());
  EXPECT_EQ(c.nozzles, head->GetCurrentHeadSize());
  EXPECT_EQ(c.colors, head->GetNumberOfColorsOnHead());
  EXPECT_EQ(c.verticalResolution, head->GetVerticalHeadResolution());
  EXPECT_EQ(40, head->GetFiregroupByteSize());
  EXPECT_EQ(8, head->GetFiregroupsPerByte());
  EXPECT_EQ(1, head->GetFiregroupResolutionMultiplier());
  EXPECT_EQ(1, head->GetNumberColorsInFiregroup());
  EXPECT_EQ(1, head->GetReadsPerPass());
  // The -1 marks entries that were not written: a head with two colours must leave 0, 0, -1, -1,
  // which also shows that it does not write past its colours.
  std::array<int, 4> delays = {-1, -1, -1, -1};
  head->GetColorDelays(delays.data());
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(i < c.colors ? 0 : -1, delays[i]) << i;  // one per colour
  EXPECT_EQ(c.banks, BankOffsets(*head, 0));
  EXPECT_EQ(c.banks, BankOffsets(*head, 2));
  EXPECT_EQ(c.banksVariant1, BankOffsets(*head, 1));
  EXPECT_EQ(c.headData, head->GetHeadData(0));
  EXPECT_EQ(c.headData, head->GetHeadData(2));
  EXPECT_EQ(c.headDataVariant1, head->GetHeadData(1));
  // Both print directions fire by the same map.
  EXPECT_EQ(c.map, head->GetNozzleMap(0));
  EXPECT_EQ(c.map, head->GetNozzleMap(1));
  // Shift tables at 1,200 dpi: shown unscaled at 1,200, halved at 600,
  // doubled at 2,400.
  for (unsigned char color = 0; color < 3; ++color) {
    const unsigned short* table = c.shifts[color];
    // The first two, a middle and the last entry of a 320-entry table. 319 is read for the
    // 312-nozzle heads as well, so a shift table needs all 320 entries whatever the head's height.
    for (unsigned short nozzle : {0, 1, 157, 319}) {
      // Table entries are unsigned but the getter answers signed, so an entry above 32767 is
      // expected as a negative shift. Without a table the shift is 0 at every resolution.
      const short at1200 = table ? static_cast<short>(table[nozzle]) : 0;
      EXPECT_EQ(at1200, head->GetNozzleHorzShiftAmt(color, nozzle, 1200)) << int(color) << " " << nozzle;
      // The division drops the fraction towards zero: a shift of 27 is expected as 13 here and as
      // 54 at 2,400.
      EXPECT_EQ(at1200 / 2, head->GetNozzleHorzShiftAmt(color, nozzle, 600)) << int(color) << " " << nozzle;
      EXPECT_EQ(2 * at1200, head->GetNozzleHorzShiftAmt(color, nozzle, 2400)) << int(color) << " " << nozzle;
    }
  }
}

// Pointers into the tables themselves, since the map check goes by address; the photo head's map
// has the same values and is told apart only that way.
const unsigned short* const kColor = BRACKWEN_COLOR_NOZZLE_BIT_MAP.data();
const unsigned short* const kColorShift = BRACKWEN_COLOR_NOZZLE_HORIZONTAL_OFFSET.data();
const unsigned short* const kPhotoShift = BRACKWEN_PHOTO_NOZZLE_HORIZONTAL_OFFSET.data();

INSTANTIATE_TEST_SUITE_P(
    Heads, Constants,
    ::testing::Values(
        HeadCase{"BrackwenColorPrinthead", CL_SLOT1, CT_CMY, 312, 3, 600, {120, 60, 0}, {108, 54, 0}, 0x33, 0x53,
                 kColor, {kColorShift, kColorShift, kColorShift}},
        HeadCase{"BrackwenPhotoPrinthead", CL_SLOT2, CT_Kcm, 312, 3, 600, {97, 55, 0}, {97, 55, 0}, 0x32, 0x52,
                 BRACKWEN_PHOTO_NOZZLE_BIT_MAP.data(), {kPhotoShift, kPhotoShift, kPhotoShift}},
        HeadCase{"BrackwenMonoPrinthead", CL_SLOT2, CT_K, 320, 2, 1200, {0, 0, 0}, {0, 0, 0}, 0x31, 0x51,
                 BRACKWEN_MONO_NOZZLE_BIT_MAP.data(),
                 {BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_1.data(), BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_2.data(),
                  nullptr}}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// The parameterised test takes its expected shifts from the same tables as the head, so a wrong
// entry would pass there. These literal numbers pin one nozzle of each row.
TEST(BrackwenHeads, BlackShiftsTheFirstRowBy27AtTwelveHundred) {
  BrackwenMonoPrinthead head;
  EXPECT_EQ(27, head.GetNozzleHorzShiftAmt(0, 12, 1200));
  EXPECT_EQ(0, head.GetNozzleHorzShiftAmt(1, 12, 1200));
}

TEST(BrackwenHeads, TheFactoryMakesOnlyHeads) {
  FACTORY::BrackwenHeadFactory factory;
  // Names must match exactly: a difference in case or a trailing space is enough to get null.
  // CreateElement refuses even a valid head name, because heads are objects and not elements.
  for (const char* name : {"BrackwenMovement", "brackwencolorprinthead", "BrackwenColorPrinthead ", ""})
    EXPECT_EQ(nullptr, factory.CreateObject(name)) << name;
  EXPECT_EQ(nullptr, factory.CreateElement("BrackwenColorPrinthead"));
}

// ---- Bit maps ----

std::vector<unsigned short> Sorted(const unsigned short* first, size_t count) {
  // Sorting works on a copy, so the map's own order survives for the checks that depend on it.
  std::vector<unsigned short> v(first, first + count);
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<unsigned short> OneTo(unsigned n, unsigned from = 1) {
  std::vector<unsigned short> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

TEST(BrackwenMaps, TheColourMapIsAPermutationInFireGroupOrder) {
  const auto& map = BRACKWEN_COLOR_NOZZLE_BIT_MAP;
  // Equality with 1 to 320 after sorting proves that no number is missing or repeated, but says
  // nothing about order; the literal runs below cover that.
  EXPECT_EQ(OneTo(320), Sorted(map.data(), map.size()));
  // Each number is 20 less than the one before, wrapping within 320: after 1 comes 1 - 20 + 320 =
  // 301.
  const std::vector<unsigned short> first16 = {141, 121, 101, 81,  61,  41,  21,  1,
                                               301, 281, 261, 241, 221, 201, 181, 161};
  const std::vector<unsigned short> last8 = {318, 298, 278, 258, 238, 218, 198, 178};
  EXPECT_EQ(first16, std::vector<unsigned short>(map.begin(), map.begin() + 16));
  EXPECT_EQ(last8, std::vector<unsigned short>(map.end() - 8, map.end()));
  // The photo head's copy has the same values.
  EXPECT_TRUE(std::equal(map.begin(), map.end(), BRACKWEN_PHOTO_NOZZLE_BIT_MAP.begin()));
}

TEST(BrackwenMaps, TheMonoMapsSecondRowIsTheFirstPlus320) {
  const auto& mono = BRACKWEN_MONO_NOZZLE_BIT_MAP;
  const auto& color = BRACKWEN_COLOR_NOZZLE_BIT_MAP;
  EXPECT_EQ(OneTo(640), Sorted(mono.data(), mono.size()));
  // For example, color[0] is 141, so mono[0] must be 141 and mono[320] must be 461.
  for (unsigned i = 0; i < 320; ++i) {
    EXPECT_EQ(color[i], mono[i]) << i;
    EXPECT_EQ(color[i] + 320, mono[320 + i]) << i;
  }
}

// ---- Black head: nozzle to raster line ----

struct RowCase {
  unsigned short headSize;  // "Slot2HeadSize"; 0: none
  unsigned short nozzle, line;
};

class BlackRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(BlackRows, NeverALineAtOrPastTheHeadsCount) {
  const RowCase& c = GetParam();
  ZYTA::PROPERTIES settings;
  // With 0 the property is left out altogether, so that case tests a head without the setting and
  // not one with a size of zero.
  if (c.headSize) settings.SetProperty("Slot2HeadSize", static_cast<int>(c.headSize), "ESwathBuilder");
  std::unique_ptr<Printhead> head = MakeHead("BrackwenMonoPrinthead");
  // The head gets a pointer to the settings. They are declared before it and therefore destroyed
  // after it.
  head->SetDebugProperties(&settings);
  // This call has to come before the mapping, which is expected to work with the count taken here.
  const unsigned short count = head->GetTotalHeadHeight();  // takes the setting
  EXPECT_EQ(c.headSize ? c.headSize : 320, count);
  const unsigned short line = head->MapNozzleNumToRLN(c.nozzle);
  EXPECT_EQ(c.line, line);
  EXPECT_LT(line, count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlackRows,
    ::testing::Values(RowCase{0, 325, 5}, RowCase{0, 319, 319}, RowCase{0, 0, 0},
                      RowCase{200, 250, 50},                                       // one row, shorter
                      RowCase{640, 0, 0}, RowCase{640, 319, 638}, RowCase{640, 320, 1},  // rows interleaved
                      RowCase{640, 639, 639}, RowCase{640, 700, 121},              // 761 mod 640
                      RowCase{400, 100, 200}, RowCase{400, 319, 238},              // 638 mod 400
                      RowCase{400, 399, 159}),
    [](const ::testing::TestParamInfo<RowCase>& info) {
      // Test names must be unique within the suite. A head size of 0 is printed as 320, so an
      // explicit 320 case with the same nozzle would clash.
      return "Count" + std::to_string(info.param.headSize ? info.param.headSize : 320) + "Nozzle" +
             std::to_string(info.param.nozzle);
    });

}  // namespace
