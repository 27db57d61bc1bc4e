// The Sordavel print modes, one row per mode, and their selection.
#include <pcg/sordavelmodes.h>

#include <cstring>

namespace {

// Fills a cell the row leaves alone, and differs from 0: the 2-to-2 pair {0, X} gives a value for
// the first entry and none for the second, while {X, X} gives neither. It also stands in for a
// direction type in SetupCcMmYy_1200x1200_4pass.
constexpr int8_t X = SordavelModeRow::kNotWritten;
// The rules are flags joined with | in a row's last column. This one cannot be derived from the
// pass count: SetupK_600x600_2pass carries it while SetupCcMmYycmK_600x600_1pass has no rules at
// all, so a new row has to state it.
constexpr uint16_t E80 = SordavelModeRow::kEdgeAdvance80;
// Set just for the two SetupCMYK_300x600 rows, both with E80 and both with 1 in the one-pass
// column.
constexpr uint16_t kNotOnePass = SordavelModeRow::kEdgeNotOnePass;
// Used by one row, SetupCMYK_300x600_1passDualHead, whose three swath types are 001; the row
// without dual heads has only 01 and does not carry it.
constexpr uint16_t kTypes01 = SordavelModeRow::kEdgeTypes01;
// Carried by the four 300x600 rows without cm in their names. The two SetupCMYcmK_300x600 rows
// list the same speeds of 40 but leave it out.
constexpr uint16_t kBySub = SordavelModeRow::kSpeedBySub;
// Goes with kBySub in SetupCMY_300x600_1pass, the one row of that group whose second plane count
// is 0.
constexpr uint16_t kBySubCmy = SordavelModeRow::kSpeedBySubCmy;
// Marks the three rows with speeds {30, 20}. Descriptor 105 picks the same row with and without
// dual heads, so the choice of row alone cannot tell the two cases apart; 106 and 111 have a
// separate dual-head row, with speeds {30, 30} and no such flag.
constexpr uint16_t kDualSpeed = SordavelModeRow::kSpeedDualHead;
// Used by SetupCcMmYy_4800x1200_16pass alone, which still lists the fixed segment orders
// 0000111122223333 and 0 beside it.
constexpr uint16_t kSegOption = SordavelModeRow::kSegmentOption;

// Shingle modes that recur: black alone, colour with the black bank 0, and so on.
const char kK1[] = ".,.,./1,.,.;.;.,.,./1,.,.;.";
// Shared by four black rows, so an edit here changes them all; a change meant for one mode needs
// its own string in that row. The shingle strings in the table have four parts split by
// semicolons, and each part is either a lone dot or two comma triples split by a slash.
const char kK12[] = ".,.,./12,.,.;.;.,.,./12,.,.;.";
// Eleven rows share this string, from 300x600 up to 4800x1200. It does not imply black planes:
// SetupCcMmYy_600x600_1passFast uses it with planes {6, 0}.
const char kC1K1[] = "1,1,1/1,.,.;.;.,.,./1,.,.;.";
// Shared by four rows whose second plane count is 0; there are no numbers after the slash.
const char kC1[] = "1,1,1/.,.,.;.;.;.";

}  // namespace

// name, H, divisor, advance count, adjusts, swath-type count, swath types,
// direction types, planes, passes, drops, nozzle types, speed, fire, 2-to-2,
// one-pass, bottom of page (rows, distance, rows per step), segment orders,
// shingle modes, rules.
const SordavelModeRow kSordavelModes[] = {
    {"SetupK_300x600_1pass", 2, 1, 1, {0, 0}, 1, "1", {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {40, 40}, {1, 1},
     {X, X}, 1, 6, 0, 1, {nullptr, "0"}, kK1, E80 | kBySub},
    {"SetupCMY_300x600_1pass", 1, 1, 1, {0, 0}, 1, "0", {0, 0}, {3, 0}, {1, 1}, {1, 1}, {1, 1}, {40, 40}, {1, 1},
     {X, X}, 1, 6, 0, 1, {"0", "0"}, kC1, E80 | kBySub | kBySubCmy},
    {"SetupCMYK_300x600_1passDualHead", 1, 1, 1, {0, 0}, 3, "001", {0, 0}, {3, 1}, {1, 1}, {1, 1}, {1, 1},
     {40, 40}, {1, 1}, {X, X}, 1, 6, 0, 1, {"0", "0"}, kC1K1, E80 | kNotOnePass | kTypes01 | kBySub},
    {"SetupCMYK_300x600_1pass", 1, 1, 1, {0, 0}, 2, "01", {0, 0}, {3, 1}, {1, 1}, {1, 1}, {1, 1}, {40, 40}, {1, 1},
     {X, X}, 1, 6, 0, 1, {"0", "0"}, kC1K1, E80 | kNotOnePass | kBySub},
    {"SetupK_600x600_1pass", 2, 1, 1, {0, 0}, 1, "1", {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {30, 30}, {2, 2},
     {X, X}, 1, 6, 0, 1, {nullptr, "0"}, kK1, E80},
    {"SetupCcMmYyK_600x600_1pass", 1, 1, 1, {0, 0}, 2, "01", {0, 0}, {6, 1}, {1, 2}, {1, 1}, {2, 1}, {30, 30}, {2, 2},
     {1, X}, 1, 6, 0, 2, {"0", "0"}, "1,1,1/12,.,.;.;.,.,./1,.,.;.", E80},
    {"SetupK_600x600_2pass", 2, 2, 1, {0, 0}, 1, "1", {0, 2}, {0, 1}, {0, 2}, {1, 1}, {1, 1}, {30, 30}, {2, 2},
     {X, X}, 0, 6, 6, 2, {nullptr, "0"}, kK12, E80},
    {"SetupCcMmYy_600x600_2pass", 1, 2, 2, {-3, -1}, 1, "0", {0, 1}, {6, 0}, {2, 0}, {1, 1}, {2, 1}, {30, 30}, {2, 2},
     {1, X}, 0, 5, 5, 4, {"0", "0"}, "15,16,2/13,.,.;.;.,.,./1,.,.;.", 0},
    {"SetupCcMmYyK_600x600_2pass", 1, 4, 2, {-1, 1}, 5, "00100", {0, 0}, {6, 1}, {4, 2}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {0, X}, 0, 5, 5, 4, {"0", "0"}, "2,2,2/12,.,.;.;.,.,./1,.,.;.", 0},
    {"SetupCcMmYyK_600x600_2passDualHeadAlt4", 1, 2, 2, {-3, -1}, 2, "01", {0, 0}, {6, 1}, {2, 4}, {1, 1}, {2, 1},
     {30, 30}, {2, 2}, {0, X}, 0, 5, 5, 4, {"0", "0"}, "1,1,1/13,.,.;.;.,.,./1,.,.;.", 0},
    {"SetupCcMmYyK_600x600_4passDualHead", 1, 4, 2, {-1, 1}, 3, "001", {0, 0}, {6, 1}, {4, 4}, {1, 1}, {2, 1},
     {30, 30}, {2, 2}, {0, X}, 0, 5, 5, 4, {"0", "0"}, "2,2,2/13,.,.;.;.,.,./1,.,.;.", 0},
    {"SetupCCccMMmmYYyy_600x600_4pass", 1, 4, 2, {-1, 1}, 1, "0", {0, 0}, {12, 0}, {4, 0}, {2, 1}, {2, 1}, {30, 30},
     {2, 2}, {X, X}, 0, 5, 15, 8, {"0", "0"}, "8,9,12/.,.,.;1,1,1/.,.,.;.;.", 0},
    {"SetupCCccMMmmYYyyK_600x600_4pass", 1, 4, 2, {-1, 1}, 5, "00001", {0, 0}, {12, 1}, {4, 2}, {2, 1}, {2, 1},
     {30, 30}, {2, 2}, {X, X}, 0, 5, 15, 8, {"0", "0"}, "8,9,12/12,.,.;1,1,1/.,.,.;.,.,./12,.,.;.", 0},
    {"SetupCCccMMmmYYyyK_600x600_4passDualHeadAlt1", 1, 4, 2, {-1, 1}, 3, "001", {0, 1}, {12, 1}, {4, 4}, {2, 1},
     {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 5, 15, 8, {"0", "0"}, "8,9,12/13,.,.;1,1,1/.,.,.;.,.,./13,.,.;.", 0},
    {"SetupCCccMMmmYYyyK_600x600_4passDualHeadAlt2", 1, 4, 2, {-1, 1}, 2, "01", {0, 0}, {12, 1}, {4, 8}, {2, 1},
     {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 5, 15, 8, {"0", "0"}, "8,9,12/14,.,.;1,1,1/.,.,.;.,.,./14,.,.;.", 0},
    {"SetupCCccMMmmYYyyK_600x600_4passDualHead", 1, 4, 2, {-1, 1}, 5, "00001", {0, 0}, {12, 1}, {4, 2}, {2, 1},
     {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 5, 15, 8, {"0", "0"}, "8,9,12/12,.,.;1,1,1/.,.,.;.,.,./12,.,.;.", 0},
    {"SetupK_1200x600_2pass", 2, 2, 1, {0, 0}, 1, "1", {0, 2}, {0, 1}, {0, 2}, {1, 1}, {1, 1}, {30, 15}, {2, 2},
     {X, X}, 0, 5, 15, 4, {nullptr, "01"}, kK1, 0},
    {"SetupK_1200x600_4pass", 2, 4, 1, {0, 0}, 1, "1", {0, 0}, {0, 1}, {0, 4}, {1, 1}, {1, 1}, {30, 30}, {2, 2},
     {X, X}, 0, 5, 15, 4, {nullptr, "01"}, kK12, 0},
    {"SetupCcMmYyK_1200x600_4pass", 1, 4, 2, {-1, 1}, 3, "010", {0, 1}, {6, 1}, {4, 4}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {X, X}, 0, 5, 15, 8, {"0011", "01"}, "1,1,1/12,.,.;.;.,.,./1,.,.;.", 0},
    {"SetupK_1200x1200_4pass", 2, 2, 2, {-1, 1}, 1, "1", {0, 0}, {0, 1}, {4, 4}, {1, 1}, {1, 1}, {30, 30}, {2, 2},
     {X, X}, 0, 9, 27, 2, {nullptr, "0011"}, kK1, 0},
    {"SetupCcMmYy_1200x1200_4pass", 1, 2, 2, {-3, 1}, 1, "0", {0, X}, {6, 0}, {4, 0}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {1, X}, 0, 9, 27, 8, {"0101", nullptr}, kC1, 0},
    {"SetupCcMmYy_1200x1200_8pass", 1, 4, 2, {-3, 1}, 1, "0", {0, 0}, {6, 0}, {8, 0}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {X, X}, 0, 9, 63, 8, {"00001111", "0"}, kC1, 0},
    {"SetupCcMmYy_1200x1200_4pass_K_1200x1200_2pass", 1, 2, 2, {-3, 1}, 5, "00001", {1, 2}, {6, 1}, {4, 4}, {1, 1},
     {2, 1}, {30, 15}, {2, 2}, {1, 1}, 0, 9, 27, 8, {"0110", "01"}, kC1K1, 0},
    {"SetupCcMmYyK_1200x1200_4pass", 1, 2, 2, {-3, 1}, 12, "001001010010", {0, 2}, {6, 1}, {4, 4}, {1, 1}, {2, 1},
     {30, 30}, {2, 2}, {1, X}, 0, 9, 27, 8, {"0110", "0101"}, kC1K1, 0},
    {"SetupCcMmYyK_1200x1200_8passDualHeadAlt3", 1, 4, 2, {-3, 1}, 24, "001010010001001000100101", {0, 0}, {6, 1},
     {8, 8}, {1, 1}, {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 9, 63, 8, {"00001111", "0011"},
     "1,1,1/12,.,.;.;.,.,./12,.,.;.", 0},
    // Twelve swath types, all written: what follows 0, 1 must not depend on
    // earlier pages.
    {"SetupCcMmYyK_1200x1200_4passDualHeadAlt5", 1, 2, 2, {-3, 1}, 12, "010000000000", {0, 0}, {6, 1}, {4, 8},
     {1, 1}, {2, 1}, {30, 30}, {2, 2}, {1, X}, 0, 9, 27, 8, {"0110", "0011"}, "1,1,1/12,.,.;.;.,.,./12,.,.;.", 0},
    {"SetupCcMmYyK_1200x1200_8passDualHeadAlt6", 1, 4, 2, {-3, 1}, 2, "01", {0, 0}, {6, 1}, {8, 16}, {1, 1}, {2, 1},
     {30, 30}, {2, 2}, {X, X}, 0, 9, 63, 8, {"00001111", "00001111"}, "1,1,1/13,.,.;.;.,.,./13,.,.;.", 0},
    {"SetupCcMmYyK_1200x1200_8passDualHead", 1, 4, 2, {-3, 1}, 20, "00001001000100000010", {0, 0}, {6, 1}, {8, 4},
     {1, 1}, {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 9, 63, 8, {"00001111", "01"}, kC1K1, 0},
    {"SetupCcMmYyK_1200x1200_4passDualHead", 1, 2, 2, {-3, 1}, 12, "001001010010", {0, 0}, {6, 1}, {4, 4}, {1, 1},
     {2, 1}, {30, 30}, {2, 2}, {1, X}, 0, 9, 27, 8, {"0110", "0101"}, kC1K1, 0},
    {"SetupCcMmYyK_1200x1200_8pass", 1, 4, 2, {-3, 1}, 20, "01000010000010000100", {0, 0}, {6, 1}, {8, 8}, {1, 1},
     {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 9, 63, 8, {"00001111", "01"}, kC1K1, 0},
    {"SetupK_4800x600_8pass", 2, 8, 1, {0, 0}, 1, "1", {0, 1}, {0, 1}, {8, 8}, {1, 1}, {1, 1}, {30, 30}, {2, 2},
     {X, X}, 0, 5, 35, 8, {nullptr, "0123"}, kK12, 0},
    {"SetupCcMmYyK_4800x600_8pass", 1, 8, 1, {0, 0}, 20, "00010000100100001000", {0, 1}, {6, 1}, {8, 8}, {1, 1},
     {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 5, 35, 16, {"00112233", "1302"}, kC1K1, 0},
    {"SetupK_4800x1200_16pass", 2, 8, 2, {-1, 1}, 1, "1", {0, 2}, {0, 1}, {16, 16}, {1, 1}, {1, 1}, {30, 30}, {2, 2},
     {X, X}, 0, 9, 56, 8, {nullptr, "00112233"}, kK12, 0},
    {"SetupCcMmYy_4800x1200_16pass", 1, 8, 2, {-3, 1}, 1, "0", {0, 0}, {6, 0}, {16, 0}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {X, X}, 0, 9, 135, 16, {"0000111122223333", "0"}, kC1, kSegOption},
    {"SetupCcMmYyK_4800x1200_16pass", 1, 8, 2, {-3, 1}, 40, "0100000100010000010000100010000010001000", {0, 0},
     {6, 1}, {1, 1}, {1, 1}, {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 9, 135, 16, {"0000111122223333", "0123"}, kC1K1, 0},
    {"SetupCMYcmK_300x600_1pass", 1, 1, 1, {0, 0}, 2, "01", {0, 0}, {3, 3}, {1, 1}, {1, 1}, {1, 1}, {40, 40}, {1, 1},
     {X, X}, 1, 6, 0, 2, {"0", "0"}, "1,1,1/1,1,1;.;.;.", E80},
    {"SetupCMYcmK_300x600_1passDualHead", 1, 1, 1, {0, 0}, 2, "01", {0, 0}, {3, 3}, {1, 1}, {1, 1}, {1, 1},
     {40, 40}, {1, 1}, {X, X}, 1, 6, 0, 2, {"0", "0"}, "1,1,1/1,1,1;.;.;.", E80},
    {"SetupCCccMMmmYYyyccmmKK_600x600_2pass", 1, 2, 1, {0, 0}, 2, "01", {0, 0}, {12, 6}, {2, 2}, {2, 2}, {2, 1},
     {30, 20}, {2, 2}, {1, X}, 0, 5, 5, 4, {"0", "0"}, "2,2,2/2,2,2;1,1,1/1,1,1;.;.", kDualSpeed},
    {"SetupCCccMMmmYYyyccmmKK_600x600_4pass", 1, 4, 2, {-1, 1}, 2, "01", {0, 0}, {12, 6}, {4, 4}, {2, 2}, {2, 1},
     {30, 20}, {2, 2}, {X, X}, 0, 5, 15, 8, {"0", "0"}, "2,2,2/4,4,4;1,1,1/2,2,2;.;.", kDualSpeed},
    {"SetupCCccMMmmYYyyccmmKK_600x600_4passDualHead", 1, 4, 2, {-1, 1}, 2, "01", {0, 0}, {12, 6}, {4, 4}, {2, 2},
     {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 5, 15, 8, {"0", "0"}, "2,2,2/4,4,4;1,1,1/2,2,2;.;.", 0},
    {"SetupCcMmYycmK_1200x1200_8pass", 1, 4, 2, {-3, 1}, 2, "01", {2, 1}, {6, 3}, {8, 8}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {X, X}, 0, 9, 63, 8, {"00001111", "00001111"}, "1,1,1/2,2,2;.;.;.", 0},
    {"SetupCcMmYycmK_1200x1200_8passDualHead", 1, 4, 2, {-3, 1}, 2, "01", {0, 0}, {6, 3}, {8, 8}, {1, 1}, {2, 1},
     {30, 30}, {2, 2}, {X, X}, 0, 9, 63, 8, {"00001111", "00001111"}, "1,1,1/2,2,2;.;.;.", 0},
    {"SetupCcMmYy_2400x1200_cmK_4800x1200_16pass", 1, 8, 2, {-3, 1}, 2, "01", {2, 1}, {6, 3}, {16, 16}, {1, 1},
     {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 9, 135, 16, {"0000111122223333", "0011223344556677"}, "1,1,1/1,1,1;.;.;.",
     0},
    {"SetupCcMmYy_2400x1200_cmK_4800x1200_16passDualHead", 1, 8, 2, {-3, 1}, 2, "01", {0, 0}, {6, 3}, {16, 16},
     {1, 1}, {2, 1}, {30, 30}, {2, 2}, {X, X}, 0, 9, 135, 16, {"0000111122223333", "0011223344556677"},
     "1,1,1/1,1,1;.;.;.", 0},
    {"SetupCcMmYycmK_600x600_1pass", 1, 1, 1, {0, 0}, 2, "01", {0, 0}, {6, 3}, {1, 1}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {1, X}, 1, 6, 0, 2, {"0", "0"}, "1,1,1/1,1,1;.;.,.,./1,1,1;.", 0},
    {"SetupCcMmYyccmmKK_600x600_2pass", 1, 2, 2, {-3, -1}, 2, "01", {0, 0}, {6, 6}, {2, 2}, {1, 2}, {2, 1}, {30, 20},
     {2, 2}, {1, X}, 0, 5, 5, 4, {"0", "0"}, "2,2,2/2,2,2;.,.,./1,1,1;.;.", kDualSpeed},
    {"SetupCcMmYyccmmKK_600x600_4passDualHead", 1, 4, 2, {-1, 1}, 2, "01", {0, 0}, {6, 6}, {4, 4}, {1, 2}, {2, 1},
     {30, 30}, {2, 2}, {0, X}, 0, 5, 5, 4, {"0", "0"}, "2,2,2/4,4,4;.,.,./2,2,2;.;.", 0},
    {"SetupK_600x600_1passFast", 2, 1, 1, {0, 0}, 1, "1", {0, 0}, {0, 1}, {1, 1}, {1, 1}, {2, 1}, {30, 30}, {2, 2},
     {X, X}, 1, 6, 0, 1, {nullptr, "0"}, kK1, E80},
    {"SetupCcMmYy_600x600_1passFast", 1, 1, 1, {0, 0}, 1, "0", {0, 0}, {6, 0}, {1, 1}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {1, X}, 1, 6, 0, 2, {"0", "0"}, kC1K1, E80},
    {"SetupCcMmYyK_600x600_1passFast", 1, 1, 1, {0, 0}, 3, "001", {0, 0}, {6, 1}, {1, 1}, {1, 1}, {2, 1}, {30, 30},
     {2, 2}, {1, X}, 1, 6, 0, 2, {"0", "0"}, kC1K1, E80},
    {"SetupCcMmYyccmmKK_600x600_1passFast", 1, 1, 1, {0, 0}, 2, "01", {0, 0}, {6, 6}, {1, 1}, {1, 2}, {2, 1},
     {30, 30}, {2, 2}, {1, X}, 0, 5, 5, 4, {"0", "0"}, "1,1,1/1,1,1;.,.,./1,1,1;.;.", E80},
};

// Taken from the array itself, so a new row is counted without a change here.
const unsigned kSordavelModeCount = sizeof(kSordavelModes) / sizeof(kSordavelModes[0]);

namespace {

// A condition tested beside the descriptor. The conditions overlap, kAlways covering the rest, so
// the narrow ones must stand above the wide ones for the same descriptor in kChoices: with kDual
// above kDualAlt, alternate mode 4 of descriptor 20 could not be reached.
enum class When : uint8_t {
  kAlways,
  kSingle,           // without dual-head printing
  // The pb08 flag counts as this sub-family range too, whatever number is passed. Descriptor 53
  // puts this line above kSingle to give those printers their own row.
  kSingleSub42To45,  // without dual-head printing, sub-family 42 to 45
  kSub42To45,
  // Also the fallback for an alternate mode that has no line of its own, including 0, since the
  // kDualAlt lines use numbers from 1 to 7.
  kDual,             // dual-head printing, any alternate mode
  kDualAlt,          // dual-head printing with the row's alternate mode
};

// Ties a descriptor and a condition to a row by name. The name is looked up at run time, so a
// misspelt one still compiles; renaming a row means renaming it here too.
struct Choice {
  int descriptor;
  When when;
  // Compared only for kDualAlt; lines with another condition hold 0 and ignore it.
  uint8_t alternate;
  // Two lines may share a row: SetupCcMmYyK_1200x1200_8passDualHead serves descriptor 53 with
  // alternate mode 7 and descriptor 54 with dual heads.
  const char* name;
};

// First matching line wins.
const Choice kChoices[] = {
    {5, When::kAlways, 0, "SetupK_300x600_1pass"},
    {6, When::kAlways, 0, "SetupCMY_300x600_1pass"},
    {7, When::kDual, 0, "SetupCMYK_300x600_1passDualHead"},
    {7, When::kAlways, 0, "SetupCMYK_300x600_1pass"},
    {8, When::kAlways, 0, "SetupK_600x600_1pass"},
    {12, When::kAlways, 0, "SetupCcMmYyK_600x600_1pass"},
    {14, When::kAlways, 0, "SetupK_600x600_2pass"},
    {19, When::kAlways, 0, "SetupCcMmYy_600x600_2pass"},
    {20, When::kSingle, 0, "SetupCcMmYyK_600x600_2pass"},
    {20, When::kDualAlt, 4, "SetupCcMmYyK_600x600_2passDualHeadAlt4"},
    {20, When::kDual, 0, "SetupCcMmYyK_600x600_4passDualHead"},
    {33, When::kAlways, 0, "SetupCCccMMmmYYyy_600x600_4pass"},
    {34, When::kSingle, 0, "SetupCCccMMmmYYyyK_600x600_4pass"},
    {34, When::kDualAlt, 1, "SetupCCccMMmmYYyyK_600x600_4passDualHeadAlt1"},
    {34, When::kDualAlt, 2, "SetupCCccMMmmYYyyK_600x600_4passDualHeadAlt2"},
    {34, When::kDual, 0, "SetupCCccMMmmYYyyK_600x600_4passDualHead"},
    {41, When::kSub42To45, 0, "SetupK_1200x600_2pass"},
    {41, When::kAlways, 0, "SetupK_1200x600_4pass"},
    {46, When::kAlways, 0, "SetupCcMmYyK_1200x600_4pass"},
    {48, When::kAlways, 0, "SetupK_1200x1200_4pass"},
    {51, When::kAlways, 0, "SetupCcMmYy_1200x1200_4pass"},
    {52, When::kAlways, 0, "SetupCcMmYy_1200x1200_8pass"},
    {53, When::kSingleSub42To45, 0, "SetupCcMmYy_1200x1200_4pass_K_1200x1200_2pass"},
    {53, When::kSingle, 0, "SetupCcMmYyK_1200x1200_4pass"},
    {53, When::kDualAlt, 3, "SetupCcMmYyK_1200x1200_8passDualHeadAlt3"},
    {53, When::kDualAlt, 5, "SetupCcMmYyK_1200x1200_4passDualHeadAlt5"},
    {53, When::kDualAlt, 6, "SetupCcMmYyK_1200x1200_8passDualHeadAlt6"},
    {53, When::kDualAlt, 7, "SetupCcMmYyK_1200x1200_8passDualHead"},
    {53, When::kDual, 0, "SetupCcMmYyK_1200x1200_4passDualHead"},
    {54, When::kDual, 0, "SetupCcMmYyK_1200x1200_8passDualHead"},
    {54, When::kAlways, 0, "SetupCcMmYyK_1200x1200_8pass"},
    {76, When::kAlways, 0, "SetupK_4800x600_8pass"},
    {78, When::kAlways, 0, "SetupCcMmYyK_4800x600_8pass"},
    {79, When::kAlways, 0, "SetupK_4800x1200_16pass"},
    {83, When::kAlways, 0, "SetupCcMmYy_4800x1200_16pass"},
    {84, When::kAlways, 0, "SetupCcMmYyK_4800x1200_16pass"},
    {104, When::kDual, 0, "SetupCMYcmK_300x600_1passDualHead"},
    {104, When::kAlways, 0, "SetupCMYcmK_300x600_1pass"},
    {105, When::kAlways, 0, "SetupCCccMMmmYYyyccmmKK_600x600_2pass"},
    {106, When::kDual, 0, "SetupCCccMMmmYYyyccmmKK_600x600_4passDualHead"},
    {106, When::kAlways, 0, "SetupCCccMMmmYYyyccmmKK_600x600_4pass"},
    {108, When::kDual, 0, "SetupCcMmYycmK_1200x1200_8passDualHead"},
    {108, When::kAlways, 0, "SetupCcMmYycmK_1200x1200_8pass"},
    {109, When::kDual, 0, "SetupCcMmYy_2400x1200_cmK_4800x1200_16passDualHead"},
    {109, When::kAlways, 0, "SetupCcMmYy_2400x1200_cmK_4800x1200_16pass"},
    {110, When::kAlways, 0, "SetupCcMmYycmK_600x600_1pass"},
    {111, When::kDual, 0, "SetupCcMmYyccmmKK_600x600_4passDualHead"},
    {111, When::kAlways, 0, "SetupCcMmYyccmmKK_600x600_2pass"},
    {112, When::kAlways, 0, "SetupK_600x600_1passFast"},
    {113, When::kAlways, 0, "SetupCcMmYy_600x600_1passFast"},
    {114, When::kAlways, 0, "SetupCcMmYyK_600x600_1passFast"},
    {115, When::kAlways, 0, "SetupCcMmYyccmmKK_600x600_1passFast"},
};

// Decides the condition alone; the caller has already matched the descriptor. It knows nothing of
// earlier lines, so a wide condition holds even where a narrower one exists, and only the table's
// order keeps them apart.
bool Holds(const Choice& c, bool dualHead, unsigned alternate, unsigned subFamily, bool pb08) {
  // Both ends of the range count: 42 and 45 qualify, 41 and 46 do not unless pb08 is set.
  const bool sub = pb08 || (subFamily >= 42 && subFamily <= 45);
  switch (c.when) {
    case When::kAlways: return true;
    case When::kSingle: return !dualHead;
    case When::kSingleSub42To45: return !dualHead && sub;
    case When::kSub42To45: return sub;
    case When::kDual: return dualHead;
    // Both parts are needed: alternate mode 4 without dual heads is ignored, and descriptor 20
    // then takes its kSingle line.
    case When::kDualAlt: return dualHead && alternate == c.alternate;
  }
  // The switch returns for each listed condition, so this is reached only with a value outside the
  // enum; such a line never matches.
  return false;
}

}  // namespace

// Walks the table from the top and compares whole names, upper and lower case apart, so a
// duplicate name would hide the later row. The pointer leads into the constant table: it stays
// valid for the whole run and must not be freed.
const SordavelModeRow* FindSordavelMode(const char* name) {
  // strcmp may not be given a null pointer.
  if (!name) return nullptr;
  for (const SordavelModeRow& row : kSordavelModes)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// Takes the first line whose descriptor and condition both fit. For descriptor 53 without dual
// heads or pb08, sub-family 43 gives SetupCcMmYy_1200x1200_4pass_K_1200x1200_2pass and sub-family
// 40 gives SetupCcMmYyK_1200x1200_4pass. With dual heads, alternate mode 3 gives
// SetupCcMmYyK_1200x1200_8passDualHeadAlt3, while mode 2, which has no line there, falls to kDual
// and SetupCcMmYyK_1200x1200_4passDualHead.
const SordavelModeRow* SelectSordavelMode(int descriptor, bool dualHead, unsigned alternateMode, unsigned subFamily,
                                          bool pb08) {
  // The search ends at the first match even if its name has no row: the null from FindSordavelMode
  // is returned and later lines are not tried.
  for (const Choice& c : kChoices)
    if (c.descriptor == descriptor && Holds(c, dualHead, alternateMode, subFamily, pb08)) return FindSordavelMode(c.name);
  // Reached only for a descriptor that kChoices does not list, such as 1, because the lines of
  // each listed descriptor cover all settings between them: descriptor 20 has kSingle without dual
  // heads and kDual with them.
  return nullptr;
}
