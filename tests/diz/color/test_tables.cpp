// Colour-table files: name handling, format choice, the bin choice of both
// formats, and malformed files (refused, never read outside a buffer).
#include <gtest/gtest.h>

#include <map>

#include "dizcolor/compression.h"
#include "dizcolor/readlut.h"
#include "tablefiles.h"

namespace {

// A bin whose first two bytes carry its number.
std::vector<uint8_t> Marked(size_t length, unsigned number) {
  // The length must be at least 2, since the mark takes two bytes, low byte first. One byte would
  // not do: the full LUT2 file has 384 bins and the full LUT3 file 2176.
  std::vector<uint8_t> bin(length, 0);
  bin[0] = static_cast<uint8_t>(number);
  bin[1] = static_cast<uint8_t>(number >> 8);
  return bin;
}
// Reads back what Marked wrote; the shift binds tighter than the or, so number 335 comes back as
// 79 | 1 << 8.
unsigned MarkOf(const unsigned char* bin) { return bin[0] | bin[1] << 8; }

// Number of a LUT2 bin from its five indices, the last one fastest.
unsigned Lut2Number(unsigned s, unsigned m, unsigned f, unsigned a, unsigned c) {
  // The dimension sizes are 4, 6, 2, 4 and 2. Indices 3, 2, 1, 3, 1 give 3 * 6 + 2 = 20, then 41,
  // 167 and at last 335. The index s has no factor of its own, so the numbers run from 0 to 383.
  return (((s * 6 + m) * 2 + f) * 4 + a) * 2 + c;
}

// LUT2 with every bin present; set index s expands to its fixed length.
std::vector<uint8_t> FullLut2() {
  std::vector<lutpack::Lut2Bin> bins;
  // Sets 1 and 2 share a length, so a test must tell their bins apart by the mark. The lengths
  // also decide the format letter that the choice test expects.
  static const size_t kLength[4] = {256, 34391, 34391, 44217};
  // The mark is computed from the indices and not from the push order, so these loops could be
  // nested in another order without changing what a lookup must find.
  for (unsigned s = 0; s < 4; ++s)
    for (unsigned m = 0; m < 6; ++m)
      for (unsigned f = 0; f < 2; ++f)
        for (unsigned a = 0; a < 4; ++a)
          for (unsigned c = 0; c < 2; ++c)
            bins.push_back({{s, m, f, a, c}, Marked(kLength[s], Lut2Number(s, m, f, a, c))});
  std::vector<uint8_t> file;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void. After a failed write the caller still gets the file as it is.
  EXPECT_TRUE(lutpack::WriteLut2(bins, file));
  return file;
}

// After c the letters leave alphabetical order, so a reader that took a letter's distance from 'a'
// as its position would fail: d is at position 6, not 3.
const char kMedia[] = "abcgihdefjklmnopq";

// The order matters twice: the first dimension runs fastest in the bin numbers, and the positions
// in Lut3Case::expected follow the same order.
std::vector<lutpack::Lut3Dimension> Lut3Dims() {
  return {{'D', "GH"}, {'B', kMedia}, {'F', "NV"}, {'A', "0123"}, {'C', "MN"}, {'R', "SD"}, {'Q', "LS"}};
}

// LUT3 with every bin present, each a plain 256-byte bin marked with its
// number (first dimension fastest).
std::vector<uint8_t> FullLut3(const std::vector<lutpack::Lut3Dimension>& dims) {
  std::vector<lutpack::Lut3Bin> bins;
  // With the seven dimensions of Lut3Dims this is 2 * 17 * 2 * 4 * 2 * 2 * 2 = 2176 bins.
  size_t product = 1;
  for (auto& d : dims) product *= d.values.size();
  for (size_t number = 0; number < product; ++number) {
    // Takes the number apart into one position per dimension, first dimension first. Number 35
    // gives 35 % 2 = 1 with rest 17, then 17 % 17 = 0 with rest 1, then 1 % 2 = 1, and 0 for the
    // others.
    std::vector<unsigned> pos;
    size_t rest = number;
    for (auto& d : dims) {
      pos.push_back(static_cast<unsigned>(rest % d.values.size()));
      rest /= d.values.size();
    }
    bins.push_back({pos, 'A', Marked(256, static_cast<unsigned>(number))});
  }
  std::vector<uint8_t> file;
  EXPECT_TRUE(lutpack::WriteLut3(dims, bins, file));
  return file;
}
// SharedTableTest takes a pointer to a function without parameters, which the overload above is
// not, so this one supplies the usual dimensions.
std::vector<uint8_t> FullLut3() { return FullLut3(Lut3Dims()); }

// One table file of `Contents` shared by all cases of a suite: writing the
// full tables takes longer than a lookup.
template <typename Case, std::vector<uint8_t> (*Contents)()>
class SharedTableTest : public ::testing::TestWithParam<Case> {
 protected:
  // GoogleTest calls this once before the first case of a suite and TearDownTestSuite once after
  // the last. The cases in between only read the file; one that changed it would spoil it for the
  // others.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    name_ = new std::string(dir_->Table("shared", Contents()));
  }
  // The pointers go back to null so that a repeated run of the suite in the same process starts as
  // the first one did.
  static void TearDownTestSuite() {
    delete dir_;
    delete name_;
    dir_ = nullptr;
    name_ = nullptr;
  }
  // Static, because GoogleTest makes a new fixture object for each case. Every instantiation of
  // the template has its own pair, so the LUT2 and LUT3 suites do not share a directory.
  static ScratchDir* dir_;
  static std::string* name_;
};
template <typename Case, std::vector<uint8_t> (*Contents)()>
ScratchDir* SharedTableTest<Case, Contents>::dir_ = nullptr;
template <typename Case, std::vector<uint8_t> (*Contents)()>
std::string* SharedTableTest<Case, Contents>::name_ = nullptr;

}  // namespace

TEST(ColorTableNames, ExtensionIsTakenOffInAnyCase) {
  ScratchDir dir;
  const std::string base = dir.Table("tab", FullLut2());
  // The empty extension is the plain name as Table returns it; the other three must lead to the
  // same file.
  for (const char* ext : {"", ".lut", ".LuT", ".LUT"}) {
    ReadLUT reader;
    EXPECT_EQ(reader.OpenLUT((base + ext).c_str()), 1) << ext;
    EXPECT_EQ(reader.GetLUTType(), '2');
  }
  // An ending other than .lut in some case stays part of the name, and no file is called that. The
  // cast below selects the string overload for the null pointer, while 5u goes to an overload that
  // takes a number.
  ReadLUT reader;
  EXPECT_EQ(reader.OpenLUT((base + ".lux").c_str()), 0);
  EXPECT_EQ(reader.OpenLUT(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(reader.OpenLUT(5u), 0);
}

TEST(ColorTableNames, FourCharacterNameKeepsItsDotLut) {
  ScratchDir dir;
  // The file is ".lut.lut": a name of exactly four characters stays whole.
  dir.Table(".lut", FullLut2());
  // The name must be relative to have exactly four characters, so the test moves into the scratch
  // directory. The working directory belongs to the whole process and stays changed after this
  // test.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ReadLUT reader;
  EXPECT_EQ(reader.OpenLUT(".lut"), 1);
  // The name is kept whole, so its case counts: on a file system that tells cases apart there is
  // no file for it.
  EXPECT_EQ(reader.OpenLUT(".LUT"), 0);
}

TEST(ColorTableNames, LongNamesAreRefusedNotCut) {
  ScratchDir dir;
  // A name that only fits when cut would open this other file.
  const std::string stem(251 - dir.path().size() - 1, 'n');
  // Directory, slash and stem together make 251 characters: a directory path of 20 leaves a stem
  // of 230. The path has to stay below 251 characters, or the unsigned subtraction above wraps.
  dir.Table(stem, FullLut2());
  ReadLUT reader;
  EXPECT_EQ(reader.OpenLUT((dir.path() + "/" + stem).c_str()), 1);
  // This name has 261 characters, and its first 251 are the name that just opened, so a reader
  // that cut it would answer 1.
  EXPECT_EQ(reader.OpenLUT((dir.path() + "/" + stem + "xxxxxxxxxx").c_str()), 0);
  EXPECT_EQ(reader.OpenLUT(std::string(549, 'a').c_str()), 0);
  // The first open succeeded, so a type of 0 shows that a refused name also clears what an earlier
  // open had set.
  EXPECT_EQ(reader.GetLUTType(), 0);
}

TEST(ColorTableFormat, FirstWordChoosesTheFormat) {
  ScratchDir dir;
  ReadLUT reader;
  // Four bytes are enough to choose the format, so the open succeeds and only reading the header
  // fails.
  ASSERT_EQ(reader.OpenLUT(dir.Table("tiny3", {'L', 'U', 'T', '3'}).c_str()), 1);
  EXPECT_EQ(reader.GetLUTType(), '3');
  EXPECT_EQ(reader.ReadLUTHeader(), 0);
  // A LUT2 file has no mark of its own: its first word is the header size. The letters LUT2 are
  // therefore read as a number of many hundred millions.
  ASSERT_EQ(reader.OpenLUT(dir.Table("other", {'L', 'U', 'T', '2', 0, 0}).c_str()), 1);
  EXPECT_EQ(reader.GetLUTType(), '2');
  EXPECT_EQ(reader.ReadLUTHeader(), 0);  // a header size far past the file's end
  // Two bytes do not fill the first word, so here the open itself fails.
  EXPECT_EQ(reader.OpenLUT(dir.Table("short", {'L', 'U'}).c_str()), 0);
}

struct Lut2Case {
  // Quality stands before intent here, but SetReadLUTProperties takes intent before quality. All
  // are plain int, so the compiler does not notice a swap.
  int descriptor, paper, media, preference, quality, intent;
  int expected;  // bin number, -1 for none
};

class ColorTableLut2Choice : public SharedTableTest<Lut2Case, FullLut2> {};

TEST_P(ColorTableLut2Choice, PicksTheBinOfTheSettings) {
  const Lut2Case& c = GetParam();
  ReadLUT reader;
  ASSERT_EQ(reader.OpenLUT(name_->c_str()), 1);
  ASSERT_EQ(reader.ReadLUTHeader(), 1);
  // The second argument is where the LUT3 cases pass the set letter. For LUT2 the set follows from
  // the descriptor, and for descriptor 7 also from the paper, so one fixed number serves all
  // cases.
  reader.SetReadLUTProperties(c.descriptor, 42, c.media, c.preference, c.intent, c.quality, c.paper, 1);
  unsigned char* bin = reader.GetBin(c.intent, c.preference);
  if (c.expected < 0) {
    EXPECT_EQ(bin, nullptr);
    return;
  }
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(MarkOf(bin), static_cast<unsigned>(c.expected));
  // The letter is checked against the expanded length that the reader reports: 256 for set 0 gives
  // 'A', 34391 for sets 1 and 2 gives 'X', 44217 for set 3 gives 'Y'.
  unsigned off = 0, stored = 0, length = 0;
  reader.GetInfo(&off, &stored, &length);
  unsigned char letter = 0;
  ASSERT_EQ(reader.GetInfo('H', &letter), 1);
  EXPECT_EQ(letter, length == 256 ? 'A' : length == 34391 ? 'X' : 'Y');
  EXPECT_EQ(reader.DeleteBin(bin), 1);
}

// Quality and intent count from 1, so their index is one less; preference is turned round, 1
// giving index 1 and 2 giving 0. The case with descriptor 114 has indices 2, 3, 0, 3, 0 and so
// expects bin 246. The cast is needed because the field is an int, with -1 for no bin.
INSTANTIATE_TEST_SUITE_P(
    Settings, ColorTableLut2Choice,
    ::testing::Values(
        // descriptor groups; 7 on envelopes (paper 3) uses set 1, else set 2
        Lut2Case{5, 1, 1, 1, 1, 1, static_cast<int>(Lut2Number(0, 0, 1, 0, 0))},
        Lut2Case{113, 1, 2, 2, 2, 2, static_cast<int>(Lut2Number(1, 1, 0, 1, 1))},
        Lut2Case{7, 3, 1, 1, 1, 1, static_cast<int>(Lut2Number(1, 0, 1, 0, 0))},
        Lut2Case{7, 1, 1, 1, 1, 1, static_cast<int>(Lut2Number(2, 0, 1, 0, 0))},
        Lut2Case{114, 2, 4, 2, 4, 1, static_cast<int>(Lut2Number(2, 3, 0, 3, 0))},
        Lut2Case{104, 1, 6, 1, 3, 2, static_cast<int>(Lut2Number(3, 5, 1, 2, 1))},
        Lut2Case{99, 1, 1, 1, 1, 1, -1},
        // media: 3, 7, 8, 9 share index 2; 5 is 4; 0 and above 9 have none
        Lut2Case{6, 1, 3, 1, 1, 1, static_cast<int>(Lut2Number(1, 2, 1, 0, 0))},
        Lut2Case{6, 1, 9, 1, 1, 1, static_cast<int>(Lut2Number(1, 2, 1, 0, 0))},
        Lut2Case{6, 1, 5, 1, 1, 1, static_cast<int>(Lut2Number(1, 4, 1, 0, 0))},
        Lut2Case{6, 1, 0, 1, 1, 1, -1}, Lut2Case{6, 1, 10, 1, 1, 1, -1},
        // preference, quality and intent outside their values
        Lut2Case{6, 1, 1, 3, 1, 1, -1}, Lut2Case{6, 1, 1, 1, 0, 1, -1}, Lut2Case{6, 1, 1, 1, 5, 1, -1},
        Lut2Case{6, 1, 1, 1, 1, 0, -1}));

TEST(ColorTableLut2, LetterAndIndexLookups) {
  ScratchDir dir;
  ReadLUT reader;
  ASSERT_EQ(reader.OpenLUT(dir.Table("lut2", FullLut2()).c_str()), 1);
  ASSERT_EQ(reader.ReadLUTHeader(), 1);
  // Each type letter is paired with the value at the same place. D, e, V, 3, N stand for indices
  // 3, 2, 1, 3, 1, which is bin 335.
  unsigned char types[5] = {'D', 'B', 'F', 'A', 'C'};
  unsigned char values[5] = {'D', 'e', 'V', '3', 'N'};
  unsigned char* bin = reader.GetBin(types, values, 5);
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(MarkOf(bin), Lut2Number(3, 2, 1, 3, 1));
  unsigned char v = 0;
  EXPECT_EQ(reader.GetInfo('H', &v), 1);
  EXPECT_EQ(v, 'Y');
  EXPECT_EQ(reader.GetInfo('J', &v), 1);
  EXPECT_EQ(v, 'g');
  EXPECT_EQ(reader.GetInfo('I', &v), 1);
  EXPECT_EQ(v, 's');
  EXPECT_EQ(reader.GetInfo('Z', &v), 0);
  reader.DeleteBin(bin);
  // One unknown value letter is enough to refuse the lookup, although the other four still fit.
  values[1] = 'z';
  EXPECT_EQ(reader.GetBin(types, values, 5), nullptr);
  // Now 'B' is named twice and 'D' not at all, so no set is chosen and there is no bin.
  types[0] = 'B';
  values[1] = 'a';
  EXPECT_EQ(reader.GetBin(types, values, 5), nullptr);
  // Indices are given in the file's order of dimensions; these lead to bin 85.
  unsigned idx[5] = {0, 5, 0, 2, 1};
  bin = reader.GetBin(idx);
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(MarkOf(bin), Lut2Number(0, 5, 0, 2, 1));
  reader.DeleteBin(bin);
  // There are four sets, 0 to 3, so 4 is the first index out of range. Without a check per index
  // it would yield a number beyond the 384 bins.
  idx[0] = 4;
  EXPECT_EQ(reader.GetBin(idx), nullptr);
  EXPECT_EQ(reader.GetBin(0u), nullptr);  // offsets name LUT3 bins only
  EXPECT_EQ(reader.GetNumberOfDimensions(), 5u);
  // Dimension 1 has six values, so position 5 below is its last one. Dimension 5 is past the five
  // that exist and is answered with 0.
  EXPECT_EQ(reader.GetDimensionSize(1), 6u);
  EXPECT_EQ(reader.GetDimensionType(4), 'C');
  EXPECT_EQ(reader.GetValidValues(1, 5), 'h');
  EXPECT_EQ(reader.GetValidValues(5, 0), 0);
}

struct Lut3Case {
  // As in Lut2Case, quality comes before intent, the reverse of their order in
  // SetReadLUTProperties.
  int cartridge, media, preference, quality, intent, duplex, smartCopy;
  std::vector<unsigned> expected;  // positions per dimension; empty for none
};

class ColorTableLut3Choice : public SharedTableTest<Lut3Case, FullLut3> {};

TEST_P(ColorTableLut3Choice, PicksTheBinOfTheSettings) {
  const Lut3Case& c = GetParam();
  ReadLUT reader;
  ASSERT_EQ(reader.OpenLUT(name_->c_str()), 1);
  ASSERT_EQ(reader.ReadLUTHeader(), 1);
  // The descriptor is 0 in every case: for LUT3 the cartridge letter names the set, and it has to
  // be one of the letters the file lists.
  reader.SetReadLUTProperties(0, c.cartridge, c.media, c.preference, c.intent, c.quality, 1, c.duplex, c.smartCopy);
  unsigned char* bin = reader.GetBin();
  if (c.expected.empty()) {
    EXPECT_EQ(bin, nullptr);
    return;
  }
  ASSERT_NE(bin, nullptr);
  // Puts the number together the way FullLut3 takes it apart. The strides are 1, 2, 34, 68, 272,
  // 544 and 1088, so positions 1, 16, 0, 3, 1, 1, 1 give 1 + 32 + 0 + 204 + 272 + 544 + 1088 =
  // 2141.
  unsigned number = 0, stride = 1;
  auto dims = Lut3Dims();
  for (size_t j = 0; j < dims.size(); ++j) {
    number += c.expected[j] * stride;
    stride *= static_cast<unsigned>(dims[j].values.size());
  }
  EXPECT_EQ(MarkOf(bin), number);
  unsigned char letter = 0;
  EXPECT_EQ(reader.GetInfo('H', &letter), 1);
  EXPECT_EQ(letter, 'A');
  reader.DeleteBin(bin);
  EXPECT_EQ(reader.GetInfo('H', &letter), 0);  // the kept bin header went with the bin
}

// Media 1 to 9 lie one position lower, but 18 lies at 16, because 10 has no letter and takes no
// position. Preference 1 is position 1 and 2 is position 0. Duplex 2 and 3 both give position 1,
// and of the smart copy values 0, 1 and 2 only 1 does.
INSTANTIATE_TEST_SUITE_P(
    Settings, ColorTableLut3Choice,
    ::testing::Values(
        Lut3Case{'G', 1, 1, 1, 1, 1, 2, {0, 0, 1, 0, 0, 0, 0}},
        Lut3Case{'H', 18, 2, 4, 2, 2, 1, {1, 16, 0, 3, 1, 1, 1}},
        Lut3Case{'H', 7, 2, 2, 1, 3, 0, {1, 6, 0, 1, 0, 1, 0}},
        Lut3Case{'G', 4, 1, 3, 2, 1, 1, {0, 3, 1, 2, 1, 0, 1}},
        Lut3Case{'G', 10, 1, 1, 1, 1, 2, {}},   // media 10 has no letter
        Lut3Case{'G', 19, 1, 1, 1, 1, 2, {}},
        Lut3Case{'I', 1, 1, 1, 1, 1, 2, {}},    // a set the file does not list
        Lut3Case{'G', 1, 3, 1, 1, 1, 2, {}},    // automatic preference has no letter
        Lut3Case{'G', 1, 1, 5, 1, 1, 2, {}},
        Lut3Case{'G', 1, 1, 1, 0, 1, 2, {}}));

TEST(ColorTableLut3, UnknownDimensionTypeNeedsLetters) {
  ScratchDir dir;
  std::vector<lutpack::Lut3Dimension> dims = {{'D', "G"}, {'E', "xy"}};
  ReadLUT reader;
  ASSERT_EQ(reader.OpenLUT(dir.Table("typee", FullLut3(dims)).c_str()), 1);
  ASSERT_EQ(reader.ReadLUTHeader(), 1);
  // None of the settings speaks for a dimension of type 'E', so the choice by settings finds no
  // bin even though the set 'G' exists.
  reader.SetReadLUTProperties(0, 'G', 1, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(reader.GetBin(), nullptr);
  // The names need not follow the file's order, and 'Z', which the file does not have, is passed
  // over. 'G' is position 0 and 'y' position 1, so the bin is 0 + 1 * 1 = 1.
  unsigned char types[3] = {'Z', 'E', 'D'}, values[3] = {'q', 'y', 'G'};
  unsigned char* bin = reader.GetBin(types, values, 3);
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(MarkOf(bin), 1u);
  reader.DeleteBin(bin);
  EXPECT_EQ(reader.GetBin(types, values, 2), nullptr);  // 'D' not named
  // The lookup by five indices, which LUT2 files answer, gives nothing for this file, not even
  // with every index 0.
  unsigned idx[5] = {0};
  EXPECT_EQ(reader.GetBin(idx), nullptr);
  EXPECT_EQ(reader.GetNumberOfDimensions(), 2u);
  EXPECT_EQ(reader.GetDimensionType(1), 'E');
  EXPECT_EQ(reader.GetValidValues(1, 1), 'y');
  EXPECT_EQ(reader.GetValidValues(1, 2), 0);
}

TEST(ColorTableLut3, CompressedBinsExpand) {
  ScratchDir dir;
  std::vector<uint8_t> cube(3 * 4913);
  // Neighbouring bytes differ by at most 1, apart from the wrap after 255, so the data compresses
  // well without being constant.
  for (size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<uint8_t>((i * 7) / 13);
  std::vector<lutpack::Lut3Dimension> dims = {{'D', "G"}};
  std::vector<uint8_t> file;
  ASSERT_TRUE(lutpack::WriteLut3(dims, {{{0}, 'U', cube}}, file));
  ReadLUT reader;
  ASSERT_EQ(reader.OpenLUT(dir.Table("cube", file).c_str()), 1);
  ASSERT_EQ(reader.ReadLUTHeader(), 1);
  reader.SetReadLUTProperties(0, 'G', 1, 1, 1, 1, 1, 1, 1);
  unsigned char* bin = reader.GetBin();
  ASSERT_NE(bin, nullptr);
  // Compares all 14739 bytes, since an error in expanding may show only late in the bin.
  EXPECT_EQ(std::vector<uint8_t>(bin, bin + cube.size()), cube);
  unsigned off = 0, stored = 0, length = 0;
  reader.GetInfo(&off, &stored, &length);
  EXPECT_EQ(length, cube.size());
  // Shows that the bin really was stored compressed; with a plain one the comparison above would
  // prove nothing about expanding.
  EXPECT_LT(stored, length);
  reader.DeleteBin(bin);
}

TEST(ColorTableFormatShapes, PlaneOffsetsOfEveryLetter) {
  const std::map<unsigned char, std::pair<unsigned, unsigned>> shapes = {
      {'A', {1, 256}}, {'T', {1, 256}},  {'C', {3, 256}},   {'G', {9, 256}},   {'O', {3, 17}},
      {'S', {9, 17}},  {'U', {3, 4913}}, {'Y', {9, 4913}}, {'a', {3, 729}},  {'e', {9, 729}}};
  for (const auto& [letter, shape] : shapes) {
    // Nine is the largest plane count in the table. The last plane starts after all the others, so
    // for 'Y' its offset is 8 * 4913 = 39304, and for a single plane it is 0.
    unsigned offsets[9] = {0};
    unsigned char planes = 0;
    ASSERT_EQ(ReadLUT::GetInfo(letter, offsets, &planes), 1) << letter;
    EXPECT_EQ(planes, shape.first);
    EXPECT_EQ(offsets[planes - 1], (planes - 1) * shape.second);
  }
  unsigned char planes = 0;
  EXPECT_EQ(ReadLUT::GetInfo('B', nullptr, &planes), 0);
  EXPECT_EQ(ReadLUT::GetInfo('Z', nullptr, &planes), 0);
}

// ---- malformed files ------------------------------------------------------

namespace {

// A LUT2 file with one 34391-byte bin at set 1 (every other index 0).
std::vector<uint8_t> OneBinLut2(std::vector<uint8_t> expanded = std::vector<uint8_t>(34391, 5)) {
  // Only this one of the 384 bins is present, so the malformed cases can damage its words without
  // touching another bin.
  std::vector<uint8_t> file;
  EXPECT_TRUE(lutpack::WriteLut2({{{1, 0, 0, 0, 0}, expanded}}, file));
  return file;
}
// The product of the five dimension sizes, 4 * 6 * 2 * 4 * 2.
constexpr unsigned kLut2P = 384;
// The header is a dimension count, five sizes, and an offset and a length for each bin: 774 words
// or 3096 bytes. The header size word in front is not included, so the stored data starts at 4 +
// kLut2H.
constexpr size_t kLut2H = 4 * (1 + 5 + 2 * kLut2P);
constexpr unsigned kLut2Bin = 1 * 6 * 2 * 4 * 2;  // number of the bin above
// The first 4 skips the header size word. For bin 96 the offset word is at byte 412 and the length
// word, one table of 384 words later, at 1948.
size_t Lut2OffsetWord(unsigned bin) { return 4 + 4 * (1 + 5 + bin); }
size_t Lut2LengthWord(unsigned bin) { return 4 + 4 * (1 + 5 + kLut2P + bin); }

unsigned char* FirstLut2Bin(ReadLUT& reader) {
  // These indices must name the same bin as OneBinLut2 and kLut2Bin, or the damage would be done
  // to a bin nobody asks for.
  unsigned idx[5] = {1, 0, 0, 0, 0};
  return reader.GetBin(idx);
}

}  // namespace

TEST(ColorTableMalformed, Lut2FilesAreRefused) {
  ScratchDir dir;
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
    // Damage to the sizes and counts must already stop ReadLUTHeader. Damage to one bin's words or
    // data leaves the header readable and must be noticed by GetBin.
    bool headerReads;
  };
  // Every spoil function starts from a fresh valid file and does one kind of damage. A header size
  // of 4 * 100 = 400 bytes, for example, cannot hold the 3096 that the counts call for.
  const Case cases[] = {
      {"header size past the end", [](std::vector<uint8_t>& f) { Put32(f, 0, 0x7FFFFFF0u); }, false},
      {"header size far past 31 bits", [](std::vector<uint8_t>& f) { Put32(f, 0, 0xFFFFFFF0u); }, false},
      {"header too short for its counts", [](std::vector<uint8_t>& f) { Put32(f, 0, 4 * 100); }, false},
      {"no dimensions", [](std::vector<uint8_t>& f) { Put32(f, 4, 0); }, false},
      {"dimension count past the header", [](std::vector<uint8_t>& f) { Put32(f, 4, 100000); }, false},
      {"sizes whose product wraps", [](std::vector<uint8_t>& f) {
         // Five sizes of 65536 multiply to 2^80, which is 0 in 32 as well as in 64 bits. A wrapped
         // product would make the tables seem to need no room at all.
         for (int d = 0; d < 5; ++d) Put32(f, 8 + 4 * d, 0x10000);
       }, false},
      {"offset past the end", [](std::vector<uint8_t>& f) { Put32(f, Lut2OffsetWord(kLut2Bin), 0x10000000); }, true},
      {"offset past 31 bits", [](std::vector<uint8_t>& f) { Put32(f, Lut2OffsetWord(kLut2Bin), 0xFFFFFF00u); }, true},
      {"stored longer than expanded", [](std::vector<uint8_t>& f) { Put32(f, Lut2LengthWord(kLut2Bin), 40000); }, true},
      {"stored equal to a large expanded length", [](std::vector<uint8_t>& f) {
         Put32(f, Lut2LengthWord(kLut2Bin), 34391);
       }, true},
      {"bin marked absent", [](std::vector<uint8_t>& f) { Put32(f, Lut2LengthWord(kLut2Bin), 0xFFFFFFFFu); }, true},
      {"stored length zero", [](std::vector<uint8_t>& f) { Put32(f, Lut2LengthWord(kLut2Bin), 0); }, true},
      {"damaged stored block", [](std::vector<uint8_t>& f) { f[4 + kLut2H + 4] ^= 0x40; }, true},
      {"stored block cut off", [](std::vector<uint8_t>& f) { f.resize(f.size() - 3); }, true},
  };
  for (const Case& c : cases) {
    auto file = OneBinLut2();
    {
      // The undamaged file must give its bin first; otherwise a null pointer further down could
      // have another cause than the damage.
      ReadLUT good;
      ASSERT_EQ(good.OpenLUT(dir.Table("good2", file).c_str()), 1);
      ASSERT_EQ(good.ReadLUTHeader(), 1);
      unsigned char* bin = FirstLut2Bin(good);
      ASSERT_NE(bin, nullptr);
      good.DeleteBin(bin);
    }
    c.spoil(file);
    ReadLUT reader;
    ASSERT_EQ(reader.OpenLUT(dir.Table("bad2", file).c_str()), 1) << c.name;
    EXPECT_EQ(reader.ReadLUTHeader(), c.headerReads ? 1 : 0) << c.name;
    // Asked for even when the header was refused: GetBin must then give null as well.
    EXPECT_EQ(FirstLut2Bin(reader), nullptr) << c.name;
  }
}

namespace {

// A LUT3 file of one dimension "D" = "GH" with a compressed 'U' bin at G and
// a plain 'C' bin at H.
std::vector<uint8_t> SmallLut3() {
  std::vector<uint8_t> cube(3 * 4913);
  // Runs of 300 equal bytes, with values from 0 to 49, compress well, so the bin at G has a stored
  // length below its expanded one.
  for (size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<uint8_t>(i / 300);
  std::vector<uint8_t> file;
  EXPECT_TRUE(lutpack::WriteLut3({{'D', "GH"}}, {{{0}, 'U', cube}, {{1}, 'C', std::vector<uint8_t>(768, 9)}}, file));
  return file;
}
// 44 fixed bytes, then one size, one type letter and two value letters. The bin offsets follow at
// 48, four bytes each: G at 48 and H at 52.
constexpr size_t kBinOffsets = 44 + 1 + 1 + 2;

unsigned char* Lut3Bin(ReadLUT& reader, char set) {
  // The file has only the dimension 'D', so the set letter alone decides and the other settings
  // can be any valid ones.
  reader.SetReadLUTProperties(0, set, 1, 1, 1, 1, 1, 1, 1);
  return reader.GetBin();
}

}  // namespace

TEST(ColorTableMalformed, Lut3FilesAreRefused) {
  ScratchDir dir;
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
    bool headerReads;
    // Chooses the bin to ask for: 'G' is the compressed one and 'H' the plain one, and it has to
    // be the one that spoil damages.
    char set;
  };
  // The 16-bit words at 34 to 42 are the dimension count and the places of the size, type, value
  // and bin offset tables.
  const Case cases[] = {
      {"no dimensions", [](std::vector<uint8_t>& f) { Put16(f, 34, 0); }, false, 'G'},
      {"dimension of size zero", [](std::vector<uint8_t>& f) { f[44] = 0; }, false, 'G'},
      {"product that wraps in 16 bits", [](std::vector<uint8_t>& f) {
         // Three dimensions of 255 values: the tables would need 16 million
         // offsets; the file is refused instead of read with a wrapped count.
         Put16(f, 34, 3);
         // The 3 * 255 = 765 value letters end at byte 971, before the offset table at 1000, so
         // these tables fit. Only the 255 * 255 * 255 = 16,581,375 offsets of four bytes do not
         // fit in 2000 bytes.
         Put16(f, 36, 200), Put16(f, 38, 203), Put16(f, 40, 206), Put16(f, 42, 1000);
         f.resize(2000, 0);
         f[200] = f[201] = f[202] = 255;
       }, false, 'G'},
      {"size table past the end", [](std::vector<uint8_t>& f) { Put16(f, 36, 0xFFF0); }, false, 'G'},
      {"offset table past the end", [](std::vector<uint8_t>& f) { Put16(f, 42, 0xFFFF); }, false, 'G'},
      {"header cut short", [](std::vector<uint8_t>& f) { f.resize(40); }, false, 'G'},
      {"bin offset past the end", [](std::vector<uint8_t>& f) { Put32(f, kBinOffsets, 0x7FFFFF00u); }, true, 'G'},
      {"bin offset past 31 bits", [](std::vector<uint8_t>& f) { Put32(f, kBinOffsets, 0xF0000000u); }, true, 'G'},
      {"bin marked absent", [](std::vector<uint8_t>& f) { Put32(f, kBinOffsets, 0xFFFFFFFFu); }, true, 'G'},
      {"bin header shorter than its entries", [](std::vector<uint8_t>& f) {
         // The word at 12 is the length of the bin header: 20 bytes and one entry of two make 22,
         // so 21 cuts the entry in half.
         Put16(f, Get32(f, kBinOffsets) + 12, 21);
       }, true, 'G'},
      {"stored end before the data", [](std::vector<uint8_t>& f) { Put32(f, Get32(f, kBinOffsets) + 4, 10); }, true,
       'G'},
      {"stored longer than expanded", [](std::vector<uint8_t>& f) {
         // The words at 4 and 8 are the ends of the stored and of the expanded data. Both count
         // from the start of the bin and so include its 22 header bytes.
         const uint32_t at = Get32(f, kBinOffsets);
         Put32(f, at + 4, Get32(f, at + 8) + 1);
       }, true, 'G'},
      {"huge expanded length", [](std::vector<uint8_t>& f) { Put32(f, Get32(f, kBinOffsets) + 8, 0x7FFFFFF0u); }, true,
       'G'},
      {"stored block too short for its parameters",
       [](std::vector<uint8_t>& f) { f[Get32(f, kBinOffsets) + 22 + 4] = 250; }, true, 'G'},
      {"stored block with a mode that does not exist", [](std::vector<uint8_t>& f) {
         // From here on the position is that of the stored block, behind the bin header; the next
         // line goes back 22 bytes to read the stored end.
         const uint32_t at = Get32(f, kBinOffsets) + 22;
         const uint32_t stored = Get32(f, at - 22 + 4) - 22;
         const uint32_t first = 5 + f[at + 4];  // the first record follows the parameters
         // The block is scrambled with a mask that turns right by one bit per byte from byte 5 on.
         // The loop turns it as far as the first record, and the xor then makes that byte read as
         // 0x90 once unscrambled.
         uint32_t mask = ColorTableScrambleSeed(stored);
         for (uint32_t i = 5; i < first; ++i) mask = (mask >> 1) | (mask << 31);
         f[at + first] = static_cast<uint8_t>(0x90 ^ (mask & 0xFF));
       }, true, 'G'},
      {"plain bin of a length not allowed", [](std::vector<uint8_t>& f) {
         const uint32_t at = Get32(f, kBinOffsets + 4);
         // Both ends change together, so the bin still counts as plain and only its length of 700
         // is wrong.
         Put32(f, at + 4, 22 + 700), Put32(f, at + 8, 22 + 700);
       }, true, 'H'},
      {"plain bin past the end", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }, true, 'H'},
  };
  for (const Case& c : cases) {
    auto file = SmallLut3();
    {
      ReadLUT good;
      ASSERT_EQ(good.OpenLUT(dir.Table("good3", file).c_str()), 1);
      ASSERT_EQ(good.ReadLUTHeader(), 1);
      unsigned char* bin = Lut3Bin(good, c.set);
      ASSERT_NE(bin, nullptr) << c.name;
      good.DeleteBin(bin);
    }
    c.spoil(file);
    ReadLUT reader;
    ASSERT_EQ(reader.OpenLUT(dir.Table("bad3", file).c_str()), 1) << c.name;
    EXPECT_EQ(reader.ReadLUTHeader(), c.headerReads ? 1 : 0) << c.name;
    EXPECT_EQ(Lut3Bin(reader, c.set), nullptr) << c.name;
    // This reader has never handed out a bin, so it must have no bin information to answer from,
    // even where the bin's header was read before the refusal.
    unsigned char letter = 0;
    EXPECT_EQ(reader.GetInfo('H', &letter), 0) << c.name;
  }
}

TEST(ColorTableLut3, RefusedBinKeepsTheLastBinsNumbers) {
  // The numbers GetInfo answers describe the last bin handed out: a bin that
  // is refused after its header was read leaves them as they were.
  ScratchDir dir;
  auto file = SmallLut3();
  const uint32_t at = Get32(file, kBinOffsets + 4);  // set H: a plain 768-byte bin
  // With equal ends the bin at H stays a plain one, but 700 is not an allowed length, so it is
  // refused only after its header was read. G is left intact.
  Put32(file, at + 4, 22 + 700), Put32(file, at + 8, 22 + 700);
  ReadLUT reader;
  ASSERT_EQ(reader.OpenLUT(dir.Table("refused", file).c_str()), 1);
  ASSERT_EQ(reader.ReadLUTHeader(), 1);
  unsigned char* bin = Lut3Bin(reader, 'G');
  ASSERT_NE(bin, nullptr);
  unsigned offset = 0, stored = 0, length = 0;
  reader.GetInfo(&offset, &stored, &length);
  EXPECT_EQ(length, 3u * 4913);
  EXPECT_EQ(Lut3Bin(reader, 'H'), nullptr);
  // The start values differ from the expected ones, 14739 for the length, so the comparison also
  // shows that GetInfo still answers after the refusal.
  unsigned offset2 = 1, stored2 = 1, length2 = 1;
  reader.GetInfo(&offset2, &stored2, &length2);
  EXPECT_EQ(offset2, offset);
  EXPECT_EQ(stored2, stored);
  EXPECT_EQ(length2, length);
  reader.DeleteBin(bin);
}

TEST(ColorTableLut3, ManyOneValueDimensionsAreReadInLinearTime) {
  // 65,535 dimensions of one value each (type and value letter 01 hex): the
  // size, type and value tables share the same bytes, the one bin offset
  // sits in the header's kept words. Looking the bin up by letters walks the
  // value table once per scan, not once per dimension.
  constexpr uint32_t kDims = 0xFFFF, kBinAt = 44 + kDims + 16;
  std::vector<uint8_t> f(kBinAt, 0);
  std::memcpy(f.data(), "LUT3", 4);
  // The largest count the 16-bit word can hold.
  Put16(f, 34, static_cast<uint16_t>(kDims));
  Put16(f, 36, 44), Put16(f, 38, 44), Put16(f, 40, 44);
  // Dimensions of one value each multiply to a single bin, so the offset table is one four-byte
  // word. At 28 it ends before the count at 34. The bin itself starts at 65595, which only a
  // 32-bit offset can express.
  Put16(f, 42, 28);
  Put32(f, 28, kBinAt);
  std::fill(f.begin() + 44, f.begin() + 44 + kDims, 1);
  // Bin header with one information entry ('H' = 'A') and 256 plain bytes.
  std::vector<uint8_t> bin(22 + 256, 0);
  // Stored and expanded end are both 278, header included, which marks the bin as plain.
  Put32(bin, 4, 22 + 256), Put32(bin, 8, 22 + 256);
  Put16(bin, 12, 22), Put16(bin, 18, 1);
  bin[20] = 'H', bin[21] = 'A';
  // Falling values, so that the first and last byte checked below differ and a shifted copy would
  // be seen.
  for (unsigned i = 0; i < 256; ++i) bin[22 + i] = static_cast<uint8_t>(255 - i);
  f.insert(f.end(), bin.begin(), bin.end());

  ScratchDir dir;
  ReadLUT reader;
  ASSERT_EQ(reader.OpenLUT(dir.Table("manydims", f).c_str()), 1);
  ASSERT_EQ(reader.ReadLUTHeader(), 1);
  EXPECT_EQ(reader.GetNumberOfDimensions(), kDims);
  // One pair is enough for all 65,535 dimensions, because each has type 1 and the value 1.
  unsigned char types[1] = {1}, values[1] = {1};
  unsigned char* got = reader.GetBin(types, values, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[255], 0);
  unsigned char letter = 0;
  EXPECT_EQ(reader.GetInfo('H', &letter), 1);
  EXPECT_EQ(letter, 'A');
  reader.DeleteBin(got);
  // No dimension lists the value 2, so the lookup must fail, and it must do so without a scan of
  // the table for every dimension.
  values[0] = 2;
  EXPECT_EQ(reader.GetBin(types, values, 1), nullptr);
}
