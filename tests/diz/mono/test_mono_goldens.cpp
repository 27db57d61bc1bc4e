// Every family-6 print mode's whole page held to golden hashes: tools/hpedriver
// prints the synthetic page (cvntest/syntheticpage.h, 1280 x 640 pixels) through
// the one-library engine (libcvnpd08hpec, printer 69; a few modes also through
// libcvnpe08hpec, printer 445), once per quality, cartridge set and media that
// choose their own halftone kernel. The stream's hash holds the whole output;
// the hash of the planes read back from it holds the kernels' output alone.
// The halftoning is rewritten for speed from time to time; its dots must
// never move.
//
// A golden changes only with a deliberate change of output: the failure
// prints the new hash to paste in, and the commit says why.
#include <gtest/gtest.h>

#include <cvntest/enginepage.h>
#include <cvntest/pagegolden.h>
#include <cvntest/syntheticpage.h>
#include <cvntest/tempdir.h>

#include <unistd.h>

#include <ostream>
#include <string>

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 640;

struct Case {
  const char* name;
  const char* kernel;   // the halftone kernel the mode reaches (for the reader)
  const char* library;  // "libcvnpd08hpec" (printer 69) or "libcvnpe08hpec" (445)
  const char* slot1;
  const char* slot2;
  unsigned quality, media;
  const char* stream;  // hash of the whole stream
  const char* planes;  // hash of the raster pages' planes
};

constexpr const char* kPd = "libcvnpd08hpec";
constexpr const char* kPe = "libcvnpe08hpec";

// Qualities 1 draft (300 dpi input), 2 normal, 3 better, 4 best; media 1
// plain, 2 coated, 3 glossy.
const Case kCases[] = {
    {"DraftColourAndBlack", "CMYK22_Draft", kPd, "colour", "black", 1, 1,
     "d9f793861829b7ba", "f918e65d23c5e9a0"},
    {"DraftBlack", "K2_100", kPd, "none", "black", 1, 1,
     "9e2aca9cb1e65e2a", "c400f277f763defb"},
    {"DraftColourOnly", "CMY2_100", kPd, "colour", "none", 1, 1,
     "98bfd2af369ed3fb", "bac3ad70290e10f2"},
    {"DraftCoatedColourAndBlack", "CMYK22_100100_Azurline_2", kPd, "colour", "black", 1, 2,
     "7196cce48d4c13a1", "4568ee760527f8a5"},
    {"DraftGlossyColour", "CMY2_100_Azurline_2", kPd, "colour", "black", 1, 3,
     "620db23ee69e51e1", "5248287c179805c5"},
    {"DraftGlossyBlack", "K2_100", kPd, "none", "black", 1, 3,
     "fbcd364c992a6fd8", "07951dad354ff2bb"},
    {"NormalColourAndBlack", "CMYK22_100100_Azurline_3", kPd, "colour", "black", 2, 1,
     "f5dd4457e030c869", "85728d94d3af93c6"},
    {"NormalBlack", "K2_100", kPd, "none", "black", 2, 1,
     "4dee9e169a29cca1", "a340e7cf036a5f83"},
    {"NormalColourOnly", "CMY2_100_Azurline_2", kPd, "colour", "none", 2, 1,
     "382fca46702bceb8", "8c35366fb75829ee"},
    {"NormalCoatedColourAndBlack", "CMYK22_050050_Azurline_2", kPd, "colour", "black", 2, 2,
     "3973758504e78556", "ef0629279d3c0c01"},
    {"NormalGlossyColour", "CMY2_100_Azurline_2", kPd, "colour", "black", 2, 3,
     "9db65c25c011c511", "e37f03ec93592907"},
    {"NormalGlossyBlack", "K2_050", kPd, "none", "black", 2, 3,
     "01978da646084673", "36620988f5da0627"},
    {"BetterColourAndBlack", "CMYK22_050100_Azurline_2", kPd, "colour", "black", 3, 1,
     "a86728fdf515aed8", "59a8f62d4a767d46"},
    {"BestColourAndBlack", "CMYK22_050100_Azurline_2", kPd, "colour", "black", 4, 1,
     "c935ebaef074c56e", "59a8f62d4a767d46"},
    {"BestBlack", "K2_050", kPd, "none", "black", 4, 1,
     "83fcd03a51488473", "9e6a965500a8d43b"},
    {"BestColourOnly", "CMY2_50_Azurline_2", kPd, "colour", "none", 4, 1,
     "28feb3697c50bb96", "7827b6d2a611e8f6"},
    {"BestGlossyColour", "CMY2_50_Azurline_2", kPd, "colour", "black", 4, 3,
     "b53b037f1c8b3378", "56abb1e3a3ceb99a"},
    {"BestGlossyBlack", "K2_050", kPd, "none", "black", 4, 3,
     "9a9c761b8a422ca6", "36620988f5da0627"},
    {"PeNormalColourAndBlack", "CMYK22_100100_Azurline_3", kPe, "colour", "black", 2, 1,
     "f5dd4457e030c869", "85728d94d3af93c6"},
    {"PeBestColourAndBlack", "CMYK22_050100_Azurline_2", kPe, "colour", "black", 4, 1,
     "c935ebaef074c56e", "59a8f62d4a767d46"},
};

class MonoPageGolden : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    const std::string lib = cvntest::StageDir() + "/lib/" + GetParam().library + ".so";
    prefix_ = dir_.File("libpage");
    ASSERT_EQ(0, symlink(lib.c_str(), (prefix_ + "hpec").c_str()));
    image_ = dir_.File("page.ppm");
    ASSERT_TRUE(cvntest::WritePpm(image_, kWidth, kHeight, cvntest::SyntheticPage(kWidth, kHeight)));
  }

  int Print(const std::string& output) {
    const Case& c = GetParam();
    const std::string stage = cvntest::StageDir();
    const bool pe = std::string(c.library) == kPe;
    return cvntest::RunWithErrors(
        {stage + "/bin/hpedriver", "--library", prefix_ + "hpec", "--prefix", prefix_, "--input", image_, "--output",
         output, "--printer-id", pe ? "445" : "69", "--slot1", c.slot1, "--slot2", c.slot2, "--quality",
         std::to_string(c.quality), "--media", std::to_string(c.media), "--dpi", c.quality == 1 ? "300" : "600",
         "--color-table", stage + "/share/cvn/color/cvnpd08.lut"},
        errors_);
  }

  cvntest::TempDir dir_{"cvn-monogolden"};
  std::string prefix_, image_;
  std::string errors_ = dir_.File("errors.txt");
};

TEST_P(MonoPageGolden, PrintsTheGoldenPage) {
  const Case& c = GetParam();
  const std::string output = dir_.File("page.prn");
  ASSERT_EQ(0, Print(output)) << cvntest::ReadFile(errors_);
  const std::string bytes = cvntest::ReadFile(output);
  prn::Document doc;
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &doc, &why, &where))
      << why << " at " << where;
  EXPECT_EQ(c.planes, cvntest::PlanesHash(doc)) << c.name << ": the halftoned planes changed";
  EXPECT_EQ(c.stream, cvntest::StreamHash(bytes)) << c.name << ": the stream changed";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Modes, MonoPageGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
