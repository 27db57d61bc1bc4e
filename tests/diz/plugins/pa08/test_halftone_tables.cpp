// The threshold, tone weight and sub-level tables: the values given for
// them, and the relations the kernels rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pa08/diffusion.h"
#include "pa08/sublevels.h"
#include "pa08/thresholds.h"

namespace {

TEST(HalftoneTables, NoiseBankZeroHoldsEveryValueFourTimesAndTheOthersAreItsMultiples) {
  std::vector<int> count(257, 0);
  for (int p = 0; p < 1024; ++p) {
    // These must be ASSERTs, because the value indexes count on the next lines. The vector has 257
    // entries so that 256 itself is a valid index.
    ASSERT_GE(rand_nos[p], 1);
    ASSERT_LE(rand_nos[p], 256);
    ++count[rand_nos[p]];
  }
  // 256 values four times each account for all 1024 entries, so the bank is an even spread of
  // thresholds with no value favoured.
  for (int v = 1; v <= 256; ++v) EXPECT_EQ(4, count[v]) << v;
  const int32_t first[] = {178, 192, 37, 86, 55, 50, 160, 50, 162, 164, 169, 117,
                           247, 7,   169, 170, 100, 153, 159, 229, 67, 50, 223, 213};
  for (int p = 0; p < 24; ++p) EXPECT_EQ(first[p], rand_nos[p]) << p;
  // The later banks repeat bank 0 position by position, scaled by 2, 4 and 6, so their largest
  // thresholds are 512, 1024 and 1536.
  const int32_t factor[4] = {1, 2, 4, 6};
  for (int bank = 1; bank < 4; ++bank)
    for (int p = 0; p < 1024; ++p) ASSERT_EQ(rand_nos[p] * factor[bank], rand_nos[bank * 1024 + p]);
  // Not sorted: the order is irregular.
  EXPECT_FALSE(std::is_sorted(rand_nos + 24, rand_nos + 1024));
}

// One start-up table with sampled values and its peak. largestLevel is the lowest level that
// reaches the peak: Startup12_5_1x1 has 907 at level 255 too, but 253 is expected.
struct StartupCase {
  const char* name;
  const int32_t* table;
  int32_t at[10];  // levels 1, 2, 4, 8, 16, 32, 64, 128, 192, 255
  int32_t largest;
  int largestLevel;
};

TEST(HalftoneTables, StartupTablesShowTheirTellingValuesAndMaximum) {
  const int levels[10] = {1, 2, 4, 8, 16, 32, 64, 128, 192, 255};
  const StartupCase cases[] = {
      {"Startup6_25_1x1", Startup6_25_1x1, {15, 15, 29, 47, 61, 101, 165, 283, 419, 479}, 495, 228},
      {"Startup12_5_1x1", Startup12_5_1x1, {15, 29, 47, 61, 101, 165, 283, 481, 703, 907}, 907, 253},
      {"Startup25_1x1", Startup25_1x1, {29, 47, 61, 101, 165, 283, 481, 823, 1157, 1169}, 1331, 248},
      {"Startup25_2x1", Startup25_2x1, {35, 71, 95, 191, 285, 532, 575, 1421, 1766, 2008}, 2008, 255},
      {"Startup25_4x1", Startup25_4x1, {79, 159, 159, 316, 573, 720, 974, 1477, 1874, 2231}, 2231, 255},
      {"Startup50_1x1", Startup50_1x1, {47, 62, 102, 166, 283, 482, 911, 1162, 1672, 1286}, 1906, 223},
      {"Startup50_2x1", Startup50_2x1, {71, 143, 191, 383, 571, 1064, 1151, 2843, 3532, 4016}, 4016, 255},
      {"Startup50_4x1", Startup50_4x1, {143, 287, 287, 568, 745, 1064, 1754, 2659, 3374, 4016}, 4016, 255},
      {"Startup100_1x1", Startup100_1x1, {62, 102, 166, 283, 482, 911, 1162, 1293, 1896, 3824}, 3824, 255},
      {"Startup100_1x2", Startup100_1x2, {45, 90, 181, 362, 725, 1085, 2107, 3805, 5227, 6502}, 6502, 255},
      {"Startup200_1x1", Startup200_1x1, {101, 165, 283, 481, 911, 1163, 1493, 1, 1467, 3807}, 3813, 127},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, c.table[0]);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(c.at[i], c.table[levels[i]]) << "level " << levels[i];
    // max_element returns the first of equal maxima, which is what largestLevel relies on.
    const int32_t* top = std::max_element(c.table, c.table + 256);  // the first maximum
    EXPECT_EQ(c.largest, *top);
    EXPECT_EQ(c.largestLevel, top - c.table);
    // 4080 is the amount a placed dot takes from the error, so these start-up values stay below
    // one whole dot. Startup100_1x2 is exempt because it climbs to 6502.
    if (c.table != Startup100_1x2) {
      EXPECT_LT(*top, 4080);
    }
  }
  // This table is all zero, so the rule set built on it starts with no error from the start-up
  // value.
  for (int level = 0; level < 256; ++level) EXPECT_EQ(0, Startup50_1x2[level]);
}

TEST(HalftoneTables, NeighbouringDensitiesSampleOneCurve) {
  // Level L at one density equals level 2L at half of it: Startup100_1x1[64] and
  // Startup50_1x1[128] are both 1162. L stops at 127 because 2L must stay within 255.
  for (int L = 0; L <= 127; ++L) {
    EXPECT_EQ(Startup100_1x1[L], Startup50_1x1[2 * L]) << L;
    EXPECT_EQ(Startup12_5_1x1[L], Startup6_25_1x1[2 * L]) << L;
  }
  int same = 0;
  // Here the match is only approximate. Level 1 against 2 gives 47 in both tables, but level 4
  // against 8 gives 102 and 101, so 48 matches out of 63 are enough.
  for (int L = 1; L < 64; ++L) same += Startup25_1x1[2 * L] == Startup50_1x1[L];
  EXPECT_GE(same, 48);  // most low levels
}

// ---------------------------------------------------------------------------
// The tone classes and noise banks as written down in data/tone-classes.txt,
// against the rules the kernels run.

std::string Trim(const std::string& text) {
  // Only spaces are trimmed. An all-blank text returns early, so the search from the end below
  // always finds a character.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The position moves past the inserted text, so a replacement is never searched again. The text
  // to replace must not be empty, or the loop would not end.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
  return text;
}

// The cells of a table row "| a | b |".
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
  // A bar that ends the line yields no further cell, but blanks after it yield one that trims to
  // nothing, and that one is dropped.
  if (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

// "3 to 5, 250–252, 7", "0 … 4", "all other levels (15 to 32, ...)".
std::vector<int> Levels(std::string text) {
  const size_t open = text.find('(');
  // With parentheses only their content counts, so the words before them are never parsed as
  // numbers.
  if (open != std::string::npos) text = text.substr(open + 1, text.find(')') - open - 1);
  // Each way of writing a range becomes a plain hyphen: "3 to 5" turns into "3-5" and "0 … 4" into
  // "0-4". Levels are never negative, so a hyphen can only mean a range.
  text = Replace(Replace(Replace(text, " to ", "-"), "\xE2\x80\x93", "-"), " \xE2\x80\xA6 ", "-");
  std::vector<int> levels;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    const size_t dash = part.find('-');
    // stoi skips leading blanks and stops at the hyphen, so " 250-252" gives 250 here and 252 from
    // the text after the hyphen. A lone number is a range of one.
    const int first = std::stoi(part);
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int v = first; v <= last; ++v) levels.push_back(v);
  }
  return levels;
}

// A share or rest as written: sums and differences of q4, e8, E>>4, 2e16,
// 3 x q8, e, behind, below.
int Evaluate(std::string text, int e, int behind, int below) {
  // The typographic minus and multiplication signs become ASCII first. Parentheses are then
  // dropped, not evaluated, so a minus in front of one applies to the first term inside only.
  text = Replace(Replace(text, "\xE2\x88\x92", "-"), "\xC3\x97", "*");
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '(' && c != ')') t += c;
  // The first name that matches wins, so "e" must stay last: it is also the start of e16, e8 and
  // e4. The shifts round towards minus infinity, so -17 >> 4 is -2 and not -1.
  const struct {
    const char* name;
    int value;
  } atoms[] = {{"E>>2", e >> 2}, {"E>>3", e >> 3}, {"E>>4", e >> 4}, {"q16", e >> 4}, {"q4", e >> 2},
               {"q8", e >> 3},   {"e16", e >> 4},  {"e4", e >> 2},   {"e8", e >> 3},  {"behind", behind},
               {"below", below}, {"e", e}};
  int sum = 0;
  size_t pos = 0;
  while (pos < t.size()) {
    int sign = 1;
    if (t[pos] == '+' || t[pos] == '-') sign = t[pos++] == '-' ? -1 : 1;
    int times = 1;
    // An optional factor comes before the name. stoi reads an integer, so "2e16" yields 2 and
    // leaves "e16" as the term, and "3*q8" yields 3 with the star skipped. With e = 100, "e-3*q8"
    // gives 100 - 36 = 64.
    if (std::isdigit(static_cast<unsigned char>(t[pos]))) {
      size_t used = 0;
      times = std::stoi(t.substr(pos), &used);
      pos += used;
      if (pos < t.size() && t[pos] == '*') ++pos;
    }
    bool found = false;
    for (const auto& atom : atoms) {
      const size_t n = std::strlen(atom.name);
      if (t.compare(pos, n, atom.name) == 0) {
        sum += sign * times * atom.value;
        pos += n;
        found = true;
        break;
      }
    }
    // A number without a name also ends here, since each term needs a name. Throwing keeps a
    // misspelt cell from counting as zero.
    if (!found) throw std::runtime_error("unknown term in \"" + text + "\"");
  }
  return sum;
}

// One row as text. Its first cell is stored under "levels" whatever it holds, the others under the
// column names of the table's header line.
struct WrittenRow {
  std::vector<int> levels;
  std::map<std::string, std::string> column;  // "below", "behind", "rest"
};
struct WrittenTable {
  std::vector<std::string> columns;
  std::vector<WrittenRow> rows;
};

// Reads sections opened by "[name column ...]" and followed by bar-separated rows; blank lines and
// lines starting with # are skipped. If the file can't be opened the map stays empty, so callers
// must check for that before they look anything up.
std::map<std::string, WrittenTable> ReadWrittenTables() {
  std::ifstream in(std::string(CVN_TEST_DATA_DIR) + "/tone-classes.txt");
  std::map<std::string, WrittenTable> tables;
  WrittenTable* table = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      std::istringstream words(line.substr(1, line.find(']') - 1));
      std::string name, column;
      words >> name;
      // The pointer stays valid as more tables are added, because std::map does not move its
      // elements. A second header with the same name would go on filling the first table.
      table = &tables[name];
      while (words >> column) table->columns.push_back(column);
      continue;
    }
    if (!table) continue;
    const std::vector<std::string> cells = Cells(line);
    WrittenRow row;
    row.column["levels"] = cells.at(0);
    // at() throws when a row has fewer cells than the header has columns; cells beyond them are
    // ignored.
    for (size_t k = 0; k < table->columns.size(); ++k) row.column[table->columns[k]] = cells.at(k + 1);
    table->rows.push_back(row);
  }
  return tables;
}

TEST(HalftoneTables, ToneClassesAsWrittenDown) {
  using namespace pa08ht;
  const std::map<std::string, WrittenTable> tables = ReadWrittenTables();
  ASSERT_FALSE(tables.empty());
  // Several names for one table: the kernels of each density share it.
  const struct {
    const char* table;
    HalftoneRules set;
  } uses[] = {
      {"ToneWeights100", HR_100},        {"full-density", HR_100},   {"full-density-with-rest", HR_100},
      {"ToneWeights50", HR_50},          {"half-density", HR_50},    {"half-density-with-rest", HR_50},
      {"half-density", HR_75},           {"ToneWeights25", HR_25},   {"quarter-density", HR_25},
      {"ToneWeights25CM", HR_25_CM},     {"ToneWeights25Y", HR_25_Y}, {"eighth-density", HR_25_Y},
      {"eighth-density", HR_12_5},       {"ToneWeightsAzurline50", HR_AZURLINE_50},
      {"split-level", HR_SPLIT_100},
  };
  // Errors whose shifts round apart: 2 x (e >> 4) and e >> 3 differ at 8.
  const int errors[] = {-32768, -4081, -1000, -17, -16, -9, -8, -1,   0,    1,     7,
                        8,      9,     15,    16,  17,  24,  100, 999, 4079, 12345, 32767};
  // One table against one rule set; the first wrong entry ends its check.
  auto check = [&](const WrittenTable& written, const LevelRule* rules) {
    // Counts how often the rows mention each level, which reveals both gaps and overlaps at the
    // end.
    int times[256] = {};
    for (const WrittenRow& row : written.rows) {
      for (int level : Levels(row.column.at("levels"))) {
        // Checked before the level is used, since it indexes both times and rules.
        ASSERT_GE(level, 0);
        ASSERT_LE(level, 255);
        ++times[level];
        for (int e : errors) {
          int16_t behind = 0, below = 0;
          // The second argument is the dot mask, and 0 means no dot, so the split is of e alone.
          // Both shares start at zero and can be compared directly with the written terms.
          const int running = Split<true>(e, 0, rules[level], &behind, &below);
          const int wantBehind = Evaluate(row.column.at("behind"), e, 0, 0);
          const int wantBelow = Evaluate(row.column.at("below"), e, 0, 0);
          // Without a "rest" column the running error must be whatever the two shares leave, so
          // nothing is lost. With one, the written term decides, and it may refer to the shares as
          // "behind" and "below".
          const auto rest = row.column.find("rest");
          const int wantRest = rest == row.column.end() ? e - wantBehind - wantBelow
                                                        : Evaluate(rest->second, e, wantBehind, wantBelow);
          ASSERT_EQ(static_cast<int16_t>(wantBehind), behind) << "level " << level << " e " << e;
          ASSERT_EQ(static_cast<int16_t>(wantBelow), below) << "level " << level << " e " << e;
          ASSERT_EQ(wantRest, running) << "level " << level << " e " << e;
        }
      }
    }
    // A level no row mentions counts 0 and one in two rows counts 2; both fail.
    for (int level = 0; level < 256; ++level) EXPECT_EQ(1, times[level]) << "level " << level << " written once";
  };
  for (const auto& use : uses) {
    SCOPED_TRACE(use.table);
    auto found = tables.find(use.table);
    // An ASSERT, because the iterator is dereferenced next.
    ASSERT_NE(found, tables.end());
    check(found->second, LevelRules(use.set));
  }
}

// Bank by level, "0–61: 0; 62: 1; ...".
std::vector<int32_t> Banks(const std::string& text) {
  // A level the text leaves out keeps -1, which is no bank number, so a gap shows up as a
  // mismatch.
  std::vector<int32_t> banks(256, -1);
  std::istringstream in(Replace(text, "\xE2\x80\x93", "-"));
  std::string part;
  while (std::getline(in, part, ';')) {
    const size_t colon = part.find(':');
    // "0-61: 0" sets entries 0 to 61 to bank 0. at() throws for a level above 255 instead of
    // writing past the vector.
    for (int level : Levels(part.substr(0, colon))) banks.at(level) = std::stoi(part.substr(colon + 1));
  }
  return banks;
}

TEST(HalftoneTables, NoiseBanksAndLevelWeightsAsWrittenDown) {
  using namespace pa08ht;
  const std::map<std::string, WrittenTable> tables = ReadWrittenTables();
  ASSERT_TRUE(tables.count("banks"));
  const std::map<std::string, const int32_t*> named = {{"`Random25`", Random25},
                                                       {"`Random50`", Random50},
                                                       {"`Random100`", Random100},
                                                       {"`Random200`", Random200},
                                                       {"`Random50_1x2`", Random50_1x2}};
  std::set<std::string> seen;
  for (const WrittenRow& row : tables.at("banks").rows) {
    // In this section the first cell is the table's name, backquotes included, although it is
    // stored under "levels".
    const std::string& name = row.column.at("levels");
    SCOPED_TRACE(name);
    ASSERT_TRUE(named.count(name));
    seen.insert(name);
    const int32_t* table = named.at(name);
    EXPECT_EQ(Banks(row.column.at("bank")), std::vector<int32_t>(table, table + 256));
  }
  // Every row was already required to name a known table, so equal sizes mean that none of them is
  // missing from the file.
  EXPECT_EQ(named.size(), seen.size());

  // Every rule set: level weight, start-up table and noise bank of its density.
  const struct {
    HalftoneRules set;
    int weight;
    const int32_t* startup;
    const int32_t* random;  // null: always bank 0
  } sets[] = {
      {HR_100, 16, Startup100_1x1, Random100},      {HR_50, 8, Startup50_1x1, Random50},
      {HR_25, 4, Startup25_1x1, Random25},          {HR_25_CM, 4, Startup25_2x1, nullptr},
      {HR_25_Y, 2, Startup25_1x1, Random25},        {HR_AZURLINE_50, 8, Startup50_1x2, Random50_1x2},
      {HR_75, 12, Startup50_1x1, Random50},         {HR_12_5, 2, Startup12_5_1x1, nullptr},
      {HR_SPLIT_100, 16, Startup100_1x2, nullptr},
  };
  for (const auto& s : sets) {
    const LevelRule* rules = LevelRules(s.set);
    for (int level = 0; level < 256; ++level) {
      SCOPED_TRACE(std::to_string(s.set) + " level " + std::to_string(level));
      // The weight scales the level to the share of a dot the set stands for: 16 x 255 = 4080 is
      // one whole dot, 8 x 255 = 2040 half of one.
      EXPECT_EQ(s.weight * level, rules[level].gather);
      EXPECT_EQ(level != 0, rules[level].decides != 0);
      EXPECT_EQ(s.startup[level], rules[level].startup);
      // Compares addresses, not values: the rule must point at the start of its 1024-entry bank,
      // so bank 2 means rand_nos + 2048.
      EXPECT_EQ(rand_nos + 1024 * (s.random ? s.random[level] : 0), rules[level].noise);
    }
  }
}

TEST(HalftoneTables, ConsecDotsKeepsTheLeftPixelOfEveryOccupiedPair) {
  // A byte is four pairs of pixels, and the left pixel is the higher bit of its pair. 0x81 has the
  // left pixel of the first pair and the right one of the last, so only the last moves, giving
  // 0x82.
  const uint8_t examples[][2] = {{0x00, 0x00}, {0x01, 0x02}, {0x02, 0x02}, {0x03, 0x02},
                                 {0xFF, 0xAA}, {0x10, 0x20}, {0x81, 0x82}};
  for (const auto& e : examples) EXPECT_EQ(e[1], ConsecDots[e[0]]) << int(e[0]);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(ConsecDots[b], ConsecDots[ConsecDots[b]]) << b;  // idempotent
    EXPECT_EQ(0, ConsecDots[b] & 0x55) << b;                     // only left pixels
    for (int pair = 0; pair < 4; ++pair)
      EXPECT_EQ(((b >> (2 * pair)) & 3) != 0, ((ConsecDots[b] >> (2 * pair + 1)) & 1) != 0) << b;
  }
}

TEST(HalftoneTables, ToneWeightTablesCoverEveryLevelOnce) {
  using namespace pa08ht;
  const ToneTable tables[] = {ToneWeights100(), ToneWeights50(), ToneWeights25(),
                              ToneWeights25CM(), ToneWeights25Y(), ToneWeightsAzurline50()};
  for (const ToneTable& t : tables) {
    // Weight, start-up and noise arguments are the same for all the tables, so only the tone table
    // differs from one call to the next.
    LevelRule rules[256];
    EXPECT_TRUE(BuildLevelRules(rules, 16, Startup100_1x1, Random100, t));
  }
  // In the full-density table level L and 255 - L share a row.
  LevelRule rules[256];
  ASSERT_TRUE(BuildLevelRules(rules, 16, Startup100_1x1, Random100, ToneWeights100()));
  // Pairing 0 with 255 up to 127 with 128 covers all 256 levels.
  for (int L = 0; L < 128; ++L) {
    const LevelRule &a = rules[L], &b = rules[255 - L];
    EXPECT_TRUE(a.behindShift == b.behindShift && a.behindShift2 == b.behindShift2 && a.behindMask == b.behindMask &&
                a.belowShift == b.belowShift && a.belowShift2 == b.belowShift2 && a.belowMask == b.belowMask)
        << L;
  }
}

TEST(HalftoneTables, RulesSplitTheErrorWithoutLoss) {
  using namespace pa08ht;
  // e - behind - below stays in the running error, except in the two rows
  // of the CM quarter-density table that keep their own ahead value.
  for (unsigned set = 0; set < HR_COUNT; ++set) {
    const LevelRule* rules = LevelRules(static_cast<HalftoneRules>(set));
    for (int level = 0; level < 256; ++level) {
      for (int e : {-4000, -77, -1, 0, 1, 15, 333, 4079}) {
        int16_t behind = 0, below = 0;
        const int running = Split<true>(e, 0, rules[level], &behind, &below);
        // These rows round the rest separately from the shares. At level 3 with e = 15, both
        // shares are 15 >> 4 = 0 but the rest is 15 - (15 >> 3) = 14, so one unit goes missing and
        // the sum can't be checked.
        const bool ownAhead = set == HR_25_CM && (level <= 5 || (level >= 90 && level <= 127));
        // The middle rows of the family-6 split table leave e - 2 * q4.
        const bool splitAhead = set == HR_SPLIT_100 && ((level >= 78 && level <= 80) ||
                                                        (level >= 118 && level <= 157) || (level >= 161 && level <= 213));
        if (splitAhead) {
          // With e = 333 a quarter is 83, so 333 - 166 = 167 stays in the running error.
          EXPECT_EQ(e - 2 * (e >> 2), running) << level << " " << e;
        } else if (!ownAhead) {
          EXPECT_EQ(e, behind + below + running) << set << " " << level << " " << e;
        }
      }
      // Stricter than a test for non-zero: the field must be exactly 0 or 1, and only level 0 may
      // have 0.
      EXPECT_EQ(level == 0 ? 0 : 1, rules[level].decides);
    }
  }
  // The CM quarter-density ahead rows: e - q8 and e - 3 * q8.
  const LevelRule* cm = LevelRules(HR_25_CM);
  int16_t behind = 0, below = 0;
  // At level 3 each share is 100 >> 4 = 6, and 100 - (100 >> 3) = 88 runs on.
  int running = Split<true>(100, 0, cm[3], &behind, &below);
  EXPECT_EQ(6, behind);
  EXPECT_EQ(6, below);
  EXPECT_EQ(100 - 12, running);
  behind = 0;
  // below still holds 6 from the call before, and the expected 18 shows that Split overwrites it
  // instead of adding to it.
  running = Split<true>(100, 0, cm[100], &behind, &below);
  EXPECT_EQ(12 + 6, behind);
  EXPECT_EQ(12 + 6, below);
  // Three times 100 >> 3 = 12 is taken off, which leaves 64.
  EXPECT_EQ(100 - 36, running);
}

// Splitting e with a dot is splitting e - 4080: the split never waits for
// the decision.
TEST(HalftoneTables, ASplitWithADotIsTheSplitOfTheErrorLessTheDot) {
  using namespace pa08ht;
  for (unsigned set = 0; set < HR_COUNT; ++set) {
    const LevelRule* rules = LevelRules(static_cast<HalftoneRules>(set));
    // Level 0 is left out because its rule never decides for a dot.
    for (int level = 1; level < 256; ++level)
      for (int e = -3000; e < 12000; e += 37) {
        // behind starts at 5 rather than 0, so the comparison also covers how Split treats a value
        // already there.
        int16_t behind[2] = {5, 5}, below[2] = {0, 0};
        // The mask -1 has all bits set and stands for a placed dot. For an error of 5000 the
        // result must equal that of 920 with mask 0.
        const int withDot = Split<true>(e, -1, rules[level], &behind[0], &below[0]);
        const int less = Split<true>(e - 4080, 0, rules[level], &behind[1], &below[1]);
        ASSERT_EQ(less, withDot) << set << " " << level << " " << e;
        ASSERT_EQ(behind[1], behind[0]);
        ASSERT_EQ(below[1], below[0]);
      }
  }
}

TEST(HalftoneTables, SubLevelTablesKeepTheInkOfTheirLevel) {
  using namespace pa08ht;
  struct Row {
    const uint8_t* row;
    unsigned cells;
    std::vector<int> expected;
  };
  const Row examples[] = {
      {kSubLevels4x16.level[5], 4, {16, 0, 4, 0}},
      {kSubLevels4x16.level[15], 4, {16, 16, 16, 12}},
      {kSubLevels4x48.level[37], 4, {48, 48, 48, 4}},
      {kSubLevels8x128.level[65], 8, {128, 4, 128, 0, 128, 4, 128, 0}},
      {kSubLevels8x32.level[17], 8, {32, 4, 32, 0, 32, 4, 32, 0}},
      {kSubLevels2x24.level[13], 2, {24, 2}},
      {kSubLevels2x24.level[25], 2, {25, 25}},
      {kSubLevels4x32.level[17], 4, {32, 2, 32, 2}},
      {kSubLevels16x64.level[9], 16, {64, 0, 0, 0, 8, 0, 0, 0, 64, 0, 0, 0, 8, 0, 0, 0}},
  };
  // Below the cap a row shares its ink unevenly but keeps the average: level 5 of the 4/16 table
  // is 16 + 0 + 4 + 0 = 20 = 4 x 5. From the cap on all cells equal the level, as with 25, 25 in
  // the 2/24 table.
  for (const Row& r : examples)
    EXPECT_EQ(r.expected, std::vector<int>(r.row, r.row + r.cells));

  // cap is the largest value a cell may take while the level is below it.
  auto check = [](const auto& table, unsigned cap, const char* name) {
    SCOPED_TRACE(name);
    const unsigned N = table.kCells;
    for (unsigned v = 0; v < 256; ++v) {
      unsigned sum = 0;
      for (unsigned k = 0; k < N; ++k) {
        sum += table.level[v][k];
        if (v >= cap) {
          EXPECT_EQ(v, table.level[v][k]);
        } else {
          EXPECT_LE(table.level[v][k], cap);
        }
        // Level 0 has no row before it. Since no entry falls as the level rises, a darker input
        // never lowers a single cell.
        if (v > 0) {
          EXPECT_GE(table.level[v][k], table.level[v - 1][k]);  // entries only rise
        }
      }
      // The cells must add up to N times the level: level 65 of the 8/128 table has 4 x 128 + 2 x
      // 4 = 520 = 8 x 65.
      EXPECT_EQ(N * v, sum) << v;
    }
  };
  check(kSubLevels2x24, 24, "2/24");
  check(kSubLevels4x16, 16, "4/16");
  check(kSubLevels4x32, 32, "4/32");
  check(kSubLevels4x48, 48, "4/48");
  check(kSubLevels8x32, 32, "8/32");
  check(kSubLevels8x128, 128, "8/128");
  check(kSubLevels16x64, 64, "16/64");
  // The 16-cell rows are one 8-cell pattern written twice, so reading starts in step again after
  // eight cells.
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(kSubLevels16x64.level[v][k], kSubLevels16x64.level[v][k + 8]);
}

}  // namespace
