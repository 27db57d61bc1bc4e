/*
 * Checks the option store filled from a model's feature file, and the scanner list read from the
 * backend's configuration file. Options are set directly or loaded from a file written into a
 * temporary directory, then read back by key as integer, double or string. Some integer keys are
 * computed on reading from resolution, scan area and colour depth, and a stored value shows
 * through only when the computation gives zero. The scanner list is queried by vendor and product
 * id, and the first matching entry answers.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "cvntest/tempdir.h"
#include "logcapture.h"
#include "scanlib/configreader.h"
#include "scanlib/saneconfreader.h"

namespace {

// Inputs of one computed key. The area is in millimetres: the expected values follow from dividing
// a distance by 25.4 and multiplying by the dpi. depth counts bytes per pixel.
struct ComputedCase {
  const char* name;
  int dpi;  // 0: no "CURRENTDPI"
  double tlx, brx, tly, bry;
  int depth;
  const char* key;
  int expected;
};

class ComputedKeys : public ::testing::TestWithParam<ComputedCase> {};

TEST_P(ComputedKeys, FromResolutionAreaAndDepth) {
  const ComputedCase& c = GetParam();
  FlatFileReader config;
  // Left out for 0, so the no_dpi case tests a store in which the resolution was never set.
  if (c.dpi) config.SetIntOption("CURRENTDPI", c.dpi);
  config.SetIntOption("COLORDEPTH", c.depth);
  config.SetDoubleOption("CURRENTTLX", c.tlx);
  config.SetDoubleOption("CURRENTBRX", c.brx);
  config.SetDoubleOption("CURRENTTLY", c.tly);
  config.SetDoubleOption("CURRENTBRY", c.bry);
  EXPECT_EQ(config.GetComputedOption(c.key), c.expected);
  // Restricted to computed keys because GetIntOption falls back to the stored integer: for
  // CURRENTDPI it would return 300, while GetComputedOption gives 0.
  if (ConfigReader::IsComputedKey(c.key)) {
    EXPECT_EQ(config.GetIntOption(c.key), c.expected);
  }
}

// 215.9 mm is 8.5 inches, so 300 dpi gives 2550 pixels, and 3 bytes each make 7650. Fractions are
// dropped toward zero: 8.5 * 75 = 637.5 gives 637, and -100 mm at 300 dpi is -1181.1, giving
// -1181. A result that does not fit an int becomes 0. In bytes_past_int the 255000000 pixels still
// fit, but ten times that does not, so the check must also cover the multiplication by depth.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputedKeys,
    ::testing::Values(ComputedCase{"letter_ppl", 300, 0, 215.9, 0, 0, 3, "PIXELS_PER_LINE", 2550},
                      ComputedCase{"letter_bpl", 300, 0, 215.9, 0, 0, 3, "BYTES_PER_LINE", 7650},
                      ComputedCase{"low_res_truncates", 75, 0, 215.9, 0, 0, 3, "PIXELS_PER_LINE", 637},
                      ComputedCase{"just_over", 300, 0, 216.0, 0, 0, 3, "PIXELS_PER_LINE", 2551},
                      ComputedCase{"lines", 300, 0, 0, 10, 307, 1, "LINES", 3507},
                      ComputedCase{"offset_x", 600, 25.5, 100, 0, 0, 1, "SCANOFFSETX", 602},
                      ComputedCase{"offset_y", 600, 0, 0, 12.8, 100, 1, "SCANOFFSETY", 302},
                      ComputedCase{"width", 100, 0, 50.9, 0, 0, 1, "SCANWIDTH", 200},
                      ComputedCase{"height", 100, 0, 0, 0, 76.3, 1, "SCANHEIGHT", 300},
                      ComputedCase{"reversed_area", 300, 100, 0, 0, 0, 1, "PIXELS_PER_LINE", -1181},
                      ComputedCase{"no_dpi", 0, 0, 215.9, 0, 0, 3, "PIXELS_PER_LINE", 0},
                      ComputedCase{"past_int", 2000000000, 0, 215.9, 0, 0, 3, "PIXELS_PER_LINE", 0},
                      ComputedCase{"bytes_past_int", 30000000, 0, 215.9, 0, 0, 10, "BYTES_PER_LINE", 0},
                      ComputedCase{"not_computed", 300, 0, 215.9, 0, 0, 3, "CURRENTDPI", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigReader, ComputedZeroFallsBackToTheStoredInteger) {
  FlatFileReader config;
  config.SetIntOption("PIXELS_PER_LINE", 42);
  // Without a resolution the computed value is 0, so the stored 42 shows through. Once 25.4 mm at
  // 300 dpi gives 300, the computed value hides it.
  EXPECT_EQ(config.GetIntOption("PIXELS_PER_LINE"), 42);
  config.SetIntOption("CURRENTDPI", 300);
  config.SetDoubleOption("CURRENTBRX", 25.4);
  EXPECT_EQ(config.GetIntOption("PIXELS_PER_LINE"), 300);
}

TEST(ConfigReader, MapsAreSeparateAndSettersSayNewOrReplaced) {
  FlatFileReader config;
  // Setters return 1 for a new key and 2 for a replaced one. "K" is new again for the double and
  // the string, because each type has its own map.
  EXPECT_EQ(config.SetIntOption("K", 1), 1);
  EXPECT_EQ(config.SetIntOption("K", 2), 2);
  EXPECT_EQ(config.SetDoubleOption("K", 2.5), 1);
  EXPECT_EQ(config.SetStringOption("K", "text"), 1);
  EXPECT_EQ(config.GetIntOption("K"), 2);
  EXPECT_EQ(config.GetDoubleOption("K"), 2.5);
  EXPECT_STREQ(config.GetStringOption("K"), "text");
  // Keys are case-sensitive. A missing key reads as 0 for numbers but as a null pointer for
  // strings, so callers must test a string before using it.
  EXPECT_EQ(config.GetIntOption("k"), 0);
  EXPECT_EQ(config.GetStringOption("absent"), nullptr);
  EXPECT_EQ(config.GetDoubleOption("absent"), 0.0);
}

// Feature-file lines: the file's text, and what it stores.
struct FeatureCase {
  const char* name;
  const char* text;
  std::vector<std::pair<const char*, int>> ints;
  std::vector<std::pair<const char*, double>> doubles;
  std::vector<std::pair<const char*, const char*>> strings;
  // Checked by reading 0, which a stored zero would also give; these cases therefore write nonzero
  // values in the file.
  std::vector<const char*> absentInts;
};

class FeatureFile : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(FeatureFile, StoresWhatItsLinesGive) {
  const FeatureCase& c = GetParam();
  cvntest::TempDir dir("featurefile");
  const std::string path = dir.File("model.cfg");
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // LoadConfig opens the file.
  std::ofstream(path) << c.text;
  FlatFileReader config;
  ASSERT_EQ(config.LoadConfig(path.c_str()), 1);
  for (const auto& [k, v] : c.ints) EXPECT_EQ(config.GetIntOption(k), v) << k;
  for (const auto& [k, v] : c.doubles) EXPECT_DOUBLE_EQ(config.GetDoubleOption(k), v) << k;
  for (const auto& [k, v] : c.strings) {
    ASSERT_NE(config.GetStringOption(k), nullptr) << k;
    EXPECT_STREQ(config.GetStringOption(k), v) << k;
  }
  for (const char* k : c.absentInts) EXPECT_EQ(config.GetIntOption(k), 0) << k;
}

// A line is split at runs of "=" and its pieces are taken in pairs: "A=1=B=2" stores A and B,
// while the "b" of "SCLIB=/a=b" has no partner and is dropped, as is "LAST=". Blanks before a key
// are skipped, but one before "=" stays in the key. Integers are decimal and stop at the first
// other character, so "0x1" stores 0 and "-12abc" stores -12. Pairs ahead of any section are
// ignored, and an unknown section leaves the current one in force.
INSTANTIATE_TEST_SUITE_P(
    Lines, FeatureFile,
    ::testing::Values(
        FeatureCase{"sections", "[INTEGERS]\nCOMPRESSION=1\n[DOUBLES]\nTOPLEFTX=1.5\n[STRINGS]\nSCLIB=/lib/x.so\n",
                    {{"COMPRESSION", 1}}, {{"TOPLEFTX", 1.5}}, {{"SCLIB", "/lib/x.so"}}, {}},
        FeatureCase{"before_any_section", "COMPRESSION=5\n[INTEGERS]\nBGRTORGB=1\n", {{"BGRTORGB", 1}}, {}, {},
                    {"COMPRESSION"}},
        FeatureCase{"hex_is_not_read", "[INTEGERS]\nCOMPRESSION=0x1\n", {{"COMPRESSION", 0}}, {}, {}, {}},
        FeatureCase{"comment_after_blanks", "[INTEGERS]\n  #COMPRESSION=1\n\n   \n", {}, {}, {}, {"COMPRESSION"}},
        FeatureCase{"value_cut_at_equals", "[STRINGS]\nSCLIB=/a=b\n", {}, {}, {{"SCLIB", "/a"}}, {}},
        FeatureCase{"two_pairs_on_a_line", "[INTEGERS]\nA=1=B=2\n", {{"A", 1}, {"B", 2}}, {}, {}, {}},
        FeatureCase{"blank_is_part_of_key", "[INTEGERS]\nKEY = 3\n", {{"KEY ", 3}}, {}, {}, {"KEY"}},
        FeatureCase{"equals_runs_and_ends", "[INTEGERS]\n==A===7=\nLAST=\n", {{"A", 7}}, {}, {}, {"LAST"}},
        FeatureCase{"later_value_wins_sign_and_trim", "[INTEGERS]\nX=1\n\tX= -12abc  \r\n", {{"X", -12}}, {}, {},
                    {}},
        FeatureCase{"saturates", "[INTEGERS]\nBIG=99999999999\nSMALL=-99999999999\n",
                    {{"BIG", 2147483647}, {"SMALL", -2147483647 - 1}}, {}, {}, {}},
        FeatureCase{"doubles_in_c_locale", "[DOUBLES]\nBOTTOMRIGHTX=215.9\nBAD=x\n", {}, {{"BOTTOMRIGHTX", 215.9}, {"BAD", 0}},
                    {}, {}},
        FeatureCase{"unknown_section_keeps_the_last", "[INTEGERS]\n[OTHER]\nA=4\n", {{"A", 4}}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeatureFile, LongLineIsReadAsSeveral) {
  cvntest::TempDir dir("featurefile");
  const std::string path = dir.File("long.cfg");
  // The first 4095 characters are read as one piece, which has no "=" and stores nothing; "A=9"
  // then arrives as a line of its own. Read whole, the key would be the x's followed by A.
  std::ofstream(path) << "[INTEGERS]\n" << std::string(4095, 'x') << "A=9\n";
  FlatFileReader config;
  ASSERT_EQ(config.LoadConfig(path.c_str()), 1);
  EXPECT_EQ(config.GetIntOption("A"), 9);
}

TEST(FeatureFile, MissingOrUnreadableFileReadsNothing) {
  EnvSwitches env{{"ENABLE_SL_LOG", "1"}};
  cvntest::TempDir dir("featurefile");
  LogCapture capture;
  FlatFileReader config;
  EXPECT_EQ(config.LoadConfig(dir.File("none.cfg").c_str()), 0);
  EXPECT_TRUE(capture.Contains("does not exist. 2; No such file or directory"));
  // Root can open a file whatever its mode, so the refusal can only be tested as another user.
  if (geteuid() != 0) {
    const std::string locked = dir.File("locked.cfg");
    std::ofstream(locked) << "[INTEGERS]\nA=1\n";
    chmod(locked.c_str(), 0);
    EXPECT_EQ(config.LoadConfig(locked.c_str()), 0);
    EXPECT_TRUE(capture.Contains("Error opening"));
  }
  EXPECT_EQ(config.LoadConfig(nullptr), 0);
}

TEST(SaneConf, LinesGiveScannerEntries) {
  cvntest::TempDir dir("saneconf");
  const std::string path = dir.File("backend.conf");
  // Ids are hexadecimal with or without a prefix, so "5678" and "0x5678" are the same product. The
  // entry with "zz", the one without a model name and the broadcast line add no scanner.
  // Underscores in a model name become blanks.
  std::ofstream(path) << "# scanners\n"
                         "  usb 0x1234 5678 /opt/x/model.cfg My_Model  \n"
                         "usb 0x1234 0x5678 /opt/x/second.cfg Second\n"
                         "usb 03f0 zz /bad.cfg Bad\n"
                         "usb 1 2 /only-three.cfg\n"
                         "broadcast 127.0.0.1\n"
                         "\n"
                         "usb 0xABCD 0X0001 /b.cfg B_C_D\n";
  SaneConfReader reader;
  ASSERT_TRUE(reader.LoadConf(path.c_str()));
  const auto& list = reader.GetScannerList();
  // The two entries with equal ids are both kept, which with the last line makes three.
  ASSERT_EQ(list.size(), 3u);
  const ScannerInfo& first = list.front();
  EXPECT_EQ(first.iVID, 0x1234);
  EXPECT_EQ(first.iPID, 0x5678);
  EXPECT_EQ(first.szFeaturePathFname, "/opt/x/model.cfg");
  EXPECT_EQ(first.szModelName, "My Model");
  EXPECT_EQ(list.back().szModelName, "B C D");
  // Of the two entries for this pair, the earlier one supplies the feature file.
  EXPECT_STREQ(reader.GetFeatureFile(0x1234, 0x5678), "/opt/x/model.cfg");
  EXPECT_TRUE(reader.isFound(0xABCD, 1));
  EXPECT_FALSE(reader.isFound(0x1234, 0x1234));
  EXPECT_EQ(reader.GetFeatureFile(1, 2), nullptr);
}

TEST(SaneConf, MissingFileListsNothing) {
  EnvSwitches env{{"ENABLE_SL_LOG", "1"}};
  LogCapture capture;
  SaneConfReader reader;
  EXPECT_FALSE(reader.LoadConf("/nonexistent/backend.conf"));
  EXPECT_TRUE(capture.Contains("Error opening configuration file."));
  EXPECT_TRUE(reader.GetScannerList().empty());
  // A failed load leaves the reader usable, and Add turns underscores into blanks just as loading
  // does.
  reader.Add(1, 2, "/f.cfg", "A_B");
  EXPECT_TRUE(reader.isFound(1, 2));
  EXPECT_EQ(reader.GetScannerList().front().szModelName, "A B");
}

}  // namespace
