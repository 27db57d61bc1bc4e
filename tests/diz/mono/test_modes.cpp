// The family-6 rows of the one mode table in this build: the colour element's
// letter, planes and base, which the expansion element follows.
#include <diz/printmodes.h>
#include <gtest/gtest.h>

TEST(MonoModes, FamilySixRows) {
  struct Case {
    int32_t descriptor;
    char letter;
    uint8_t planes;
    uint16_t base;
  } cases[] = {
      {5, 'a', 1, 600},     {64, 'a', 1, 1200},   {132, 'a', 1, 1200},  {144, 'a', 1, 1200},
      {6, 'b', 3, 600},     {49, 'b', 3, 1200},   {152, 'b', 3, 1200},  {146, 'b', 3, 2400},
      {7, 'c', 4, 600},     {66, 'c', 4, 1200},   {145, 'c', 4, 1200},  {50, 'c', 4, 1200},
      {48, 0, 0, 1200},     {122, 0, 0, 1200},    {141, 0, 0, 2400},    {147, 0, 0, 2400},
  };
  for (const Case& c : cases) {
    const dizmodes::PrintModeRow* row = dizmodes::FindPrintMode(6, c.descriptor);
    ASSERT_NE(nullptr, row) << c.descriptor;
    EXPECT_EQ(c.letter, row->cartridgeSet) << c.descriptor;
    EXPECT_EQ(c.planes, row->planes) << c.descriptor;
    EXPECT_EQ(c.base, row->nativeResolution) << c.descriptor;
  }
  // 66 expands as its colour row says: 1200 / 600 = 2 lines per input line.
  EXPECT_EQ(2u, dizmodes::LinesPerInputLine(*dizmodes::FindPrintMode(6, 66), 0, 600));
  // 149 has no row: no colour buffer and no expansion factor.
  EXPECT_EQ(nullptr, dizmodes::FindPrintMode(6, 149));
  // The earlier family-6 rows are not this build's.
  EXPECT_EQ(nullptr, dizmodes::FindPrintMode(6, 139));
  // Other families keep theirs.
  ASSERT_NE(nullptr, dizmodes::FindPrintMode(5, 49));
  EXPECT_EQ('G', dizmodes::FindPrintMode(5, 49)->cartridgeSet);
}
