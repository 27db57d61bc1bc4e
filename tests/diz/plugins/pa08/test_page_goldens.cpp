// Every pa08 print mode's whole page held to golden hashes: tools/hpedriver
// prints the synthetic page (cvntest/syntheticpage.h, 1280 x 640 pixels:
// every kind of line a Letter page has, small enough for the sanitized
// build) through the real core and plug-ins (printer 255), once per quality,
// cartridge set and media that choose their own halftone kernel. The
// stream's hash holds the whole output; the hash of the planes read back
// from it holds the kernels' output alone, so a change of command coding
// shows as a stream change with the planes kept. The halftoning is rewritten
// for speed from time to time; its dots must never move.
//
// A golden changes only with a deliberate change of output: the failure
// prints the new hash to paste in, and the commit says why.
#include <gtest/gtest.h>

#include <cvntest/enginepage.h>
#include <cvntest/pagegolden.h>
#include <cvntest/syntheticpage.h>
#include <cvntest/tempdir.h>

#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 640;

struct Case {
  const char* name;
  const char* kernel;  // the halftone kernel the mode reaches (for the reader)
  const char* slot1;
  const char* slot2;
  unsigned quality, media;
  bool swaths;         // built into swaths ("BuildSwaths" 1); else the default raster stream
  const char* stream;  // hash of the whole stream
  const char* planes;  // hash of the raster pages' planes; swath pages have none
};

// Qualities 1 draft (300 dpi input), 2 normal, 3 better, 4 best; media 1
// plain, 2 coated, 3 glossy.
const Case kCases[] = {
    {"DraftColourAndBlack", "CMYK22_100100", "colour", "black", 1, 1, false,
     "cda607355b6289f8", "1a716317871ad88b"},
    {"DraftBlack", "K2_100", "none", "black", 1, 1, false,
     "19b62222edff18ba", "4abb33b77fbd44a7"},
    {"DraftColourOnly", "CMY2_100", "colour", "none", 1, 1, false,
     "09d1b5082ab8805a", "24dda3df7dd56206"},
    {"DraftPhoto", "CMYKcm22_100050", "colour", "photo", 1, 1, false,
     "6efdbb78d971f23e", "43dc117e6c0d4d02"},
    {"DraftGlossyColour", "CMY2_100_Azurline_4", "colour", "black", 1, 3, false,
     "cb87709c3f299dae", "e5dc39e0f02ef69f"},
    {"DraftGlossyBlack", "K2_050", "none", "black", 1, 3, false,
     "6f17ed8424e3e64b", "4b2aafd772180ce1"},
    {"DraftGlossyPhoto", "CMYKcm22_100050_Azurline_4", "colour", "photo", 1, 3, false,
     "d64734b41719f278", "58004facd53be753"},
    {"NormalColourAndBlack", "CMYK22_050100_Mixed_Azurline_4", "colour", "black", 2, 1, false,
     "d7c4eaa2aa862eb7", "1c4f6ec2e4726253"},
    {"NormalBlack", "K2_100", "none", "black", 2, 1, false,
     "fbd137fc249102e6", "622fac7ee9933f4f"},
    {"NormalColourOnly", "CMY2_50_Azurline_4", "colour", "none", 2, 1, false,
     "de11ae59eb91fbf6", "4090cd711c83d891"},
    {"NormalPhoto", "CMYKcm22_050050_Azurline_4", "colour", "photo", 2, 1, false,
     "a8ac7a75bdfd8093", "b641dd4e20beb3ba"},
    {"NormalCoatedColourAndBlack", "CMYK22_100050_Azurline_4", "colour", "black", 2, 2, false,
     "606f99e3c8e94651", "52ff9cfe1bc7ec3b"},
    {"NormalGlossyColour", "CMY2_100", "colour", "black", 2, 3, false,
     "a033799125851778", "fb2d1d568acc947f"},
    {"NormalGlossyPhoto", "CMYKcm22_100050", "colour", "photo", 2, 3, false,
     "388363c75b09d48f", "cd0c4302c89b8e96"},
    {"BetterColourAndBlack", "CMYK22_100075_Mixed_Azurline_4", "colour", "black", 3, 1, false,
     "b283a7dd6abe17db", "e49b980441969399"},
    {"BetterCoatedColourAndBlack", "CMYK22_100050", "colour", "black", 3, 2, false,
     "edead8033a99de2b", "2aa7706877ec5084"},
    {"BestColourAndBlack", "CMYK22_100075_Mixed_Azurline_4", "colour", "black", 4, 1, false,
     "219832b929ec315d", "e49b980441969399"},
    {"BestBlack", "K2_050", "none", "black", 4, 1, false,
     "85d42c3c39f40e55", "1a536c4708e6fe15"},
    {"BestColourOnly", "CMY2_100_Azurline_4", "colour", "none", 4, 1, false,
     "19ab53f13ac63ef1", "02b4aeb4cdbd4934"},
    {"BestPhoto", "CMYKcm22_100050_Azurline_4", "colour", "photo", 4, 1, false,
     "bfc40ce20b9d364b", "e8a9baeced01d9cf"},
    {"BestGlossyColour", "CMY2_100_Azurline_4", "colour", "black", 4, 3, false,
     "936d1f953f81891a", "2cf8a63be0f2b20c"},
    {"BestGlossyBlack", "K2_050", "none", "black", 4, 3, false,
     "308b1dac55c218b7", "eb2b13495b62eedc"},
    {"BestGlossyPhoto", "CMYKcm22_100050Coupled", "colour", "photo", 4, 3, false,
     "91005a9edd2f0af0", "d75bb5b5876e8155"},
    // The same pages built into swaths.
    {"NormalColourAndBlackSwaths", "CMYK22_050100_Mixed_Azurline_4", "colour", "black", 2, 1, true,
     "df5db83ba3d50243", nullptr},
    {"BestColourAndBlackSwaths", "CMYK22_100075_Mixed_Azurline_4", "colour", "black", 4, 1, true,
     "26b8e67654585ee8", nullptr},
    {"BestGlossyPhotoSwaths", "CMYKcm22_100050Coupled", "colour", "photo", 4, 3, true,
     "404c1e2bdf4965f5", nullptr},
};

class Pa08PageGolden : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    const std::string lib = cvntest::StageDir() + "/lib/libcvnpa08";
    prefix_ = dir_.File("libpage");
    for (const char* part : {"flib", "hpec", "hpeh", "hpep"})
      ASSERT_EQ(0, symlink((lib + part + ".so").c_str(), (prefix_ + part).c_str())) << part;
    if (GetParam().swaths)
      std::ofstream(prefix_ + "cfg.ini") << "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\n";
    image_ = dir_.File("page.ppm");
    ASSERT_TRUE(cvntest::WritePpm(image_, kWidth, kHeight, cvntest::SyntheticPage(kWidth, kHeight)));
  }

  int Print(const std::string& output) {
    const Case& c = GetParam();
    const std::string stage = cvntest::StageDir();
    return cvntest::RunWithErrors(
        {stage + "/bin/hpedriver", "--library", prefix_ + "hpec", "--prefix", prefix_, "--input", image_, "--output",
         output, "--printer-id", "255", "--slot1", c.slot1, "--slot2", c.slot2, "--quality", std::to_string(c.quality),
         "--media", std::to_string(c.media), "--dpi", c.quality == 1 ? "300" : "600", "--color-table",
         stage + "/share/cvn/color/cvnpa08.lut"},
        errors_);
  }

  cvntest::TempDir dir_{"cvn-pa08golden"};
  std::string prefix_, image_;
  std::string errors_ = dir_.File("errors.txt");
};

TEST_P(Pa08PageGolden, PrintsTheGoldenPage) {
  const Case& c = GetParam();
  const std::string output = dir_.File("page.prn");
  ASSERT_EQ(0, Print(output)) << cvntest::ReadFile(errors_);
  const std::string bytes = cvntest::ReadFile(output);
  prn::Document doc;
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &doc, &why, &where))
      << why << " at " << where;
  ASSERT_EQ(c.swaths, !doc.swaths.empty());
  if (c.planes) {
    EXPECT_EQ(c.planes, cvntest::PlanesHash(doc)) << c.name << ": the halftoned planes changed";
  }
  EXPECT_EQ(c.stream, cvntest::StreamHash(bytes)) << c.name << ": the stream changed";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Modes, Pa08PageGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
