// Whole family-6 documents through the shipped one-library engines:
// tools/hpedriver loads libcvnpd08hpec (printer 69) or libcvnpe08hpec
// (printer 445) by its one "hpec" link, prints an RGB image on two pages with
// a document name and a physical height, and the stream it writes is read
// back by the prndecode reader. Every length must check out and every plane
// rebuild; the planes must hold exactly the dots the halftoning counted on
// each page ("DotCounts" 2 in the debug directory); no job information is
// sent; a second run gives the same bytes. Pages built as swaths decode and
// preview as printed.
#include <gtest/gtest.h>

#include <cvntest/enginepage.h>
#include <cvntest/tempdir.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "prnstream.h"

namespace {

using cvntest::PageImage;

struct Case {
  const char* name;
  const char* library;
  unsigned printerId;
  const char* slot1;
  const char* slot2;
  unsigned quality, media;
  PageImage image;
  unsigned fileType;    // start-page item 1
  const char* colours;  // colour letter of each plane code ('-': no such plane)
  bool edgeToEdge = false;
};

constexpr unsigned kPages = 2, kPhysicalHeight = 6600;

// Qualities 1 draft (300 dpi input), 2 normal, 4 best (600 dpi); media 1
// plain, 3 glossy.
const Case kCases[] = {
    {"PdDraftColourOnly", "libcvnpd08hpec", 69, "colour", "none", 1, 1, PageImage::kColour, 11, "CMY"},
    {"PdDraftColourAndBlack", "libcvnpd08hpec", 69, "colour", "black", 1, 1, PageImage::kColour, 12, "CMYK"},
    {"PdDraftBlack", "libcvnpd08hpec", 69, "none", "black", 1, 1, PageImage::kBlack, 10, "---K"},
    {"PdNormalColourOnly", "libcvnpd08hpec", 69, "colour", "none", 2, 1, PageImage::kColour, 11, "CMY"},
    {"PdNormalColourAndBlack", "libcvnpd08hpec", 69, "colour", "black", 2, 1, PageImage::kColour, 12, "CMYK"},
    {"PdNormalBlack", "libcvnpd08hpec", 69, "none", "black", 2, 1, PageImage::kBlack, 10, "---K"},
    {"PdBestColourAndBlack", "libcvnpd08hpec", 69, "colour", "black", 4, 1, PageImage::kColour, 12, "CMYK"},
    // Glossy paper prints colour pages with the colour head alone.
    {"PdBestGlossyColourAndBlack", "libcvnpd08hpec", 69, "colour", "black", 4, 3, PageImage::kColour, 11, "CMY"},
    {"PdBestBlack", "libcvnpd08hpec", 69, "none", "black", 4, 1, PageImage::kBlack, 10, "---K"},
    {"PeDraftColourAndBlack", "libcvnpe08hpec", 445, "colour", "black", 1, 1, PageImage::kColour, 12, "CMYK"},
    {"PeNormalColourOnly", "libcvnpe08hpec", 445, "colour", "none", 2, 1, PageImage::kColour, 11, "CMY"},
    {"PeNormalColourAndBlack", "libcvnpe08hpec", 445, "colour", "black", 2, 1, PageImage::kColour, 12, "CMYK"},
    {"PeBestColourAndBlack", "libcvnpe08hpec", 445, "colour", "black", 4, 1, PageImage::kColour, 12, "CMYK"},
    {"PeNormalBlack", "libcvnpe08hpec", 445, "none", "black", 2, 1, PageImage::kBlack, 10, "---K"},
    // Edge to edge: printer 445 of the second build always asks for its
    // rasters expanded, which this page (wider than tall) is not; it prints
    // without over-spray.
    {"PeEdgeToEdgeColourAndBlack", "libcvnpe08hpec", 445, "colour", "black", 2, 1, PageImage::kColour, 12, "CMYK",
     true},
    {"PdEdgeToEdgeGlossyColour", "libcvnpd08hpec", 69, "colour", "black", 4, 3, PageImage::kColour, 11, "CMY", true},
};

class MonoEnginePage : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    const std::string lib = cvntest::StageDir() + "/lib/" + GetParam().library + ".so";
    ASSERT_EQ(0, access(lib.c_str(), F_OK)) << lib;
    prefix_ = dir_.File("libpage");
    ASSERT_EQ(0, symlink(lib.c_str(), (prefix_ + "hpec").c_str()));
    image_ = dir_.File("page.ppm");
    cvntest::WritePageImage(image_, GetParam().image);
    std::ofstream(prefix_ + "cfg.ini") << "[Configuration]\nDotCounts=2\n";
    ASSERT_EQ(0, mkdir(debugDir_.c_str(), 0700));
    setenv("CVN_DEBUG_DIR", debugDir_.c_str(), 1);
  }
  void TearDown() override { unsetenv("CVN_DEBUG_DIR"); }

  int Print(const std::string& output) {
    const Case& c = GetParam();
    return cvntest::RunWithErrors(
        {cvntest::StageDir() + "/bin/hpedriver", "--library", prefix_ + "hpec", "--prefix", prefix_, "--input", image_,
         "--output", output, "--printer-id", std::to_string(c.printerId), "--slot1", c.slot1, "--slot2", c.slot2,
         "--quality", std::to_string(c.quality), "--media", std::to_string(c.media), "--dpi", c.quality == 1 ? "300" : "600", "--color-table",
         cvntest::StageDir() + "/share/cvn/color/cvnpd08.lut", "--pages", std::to_string(kPages), "--document-name",
         "reports/quarter.pdf", "--physical-height", std::to_string(kPhysicalHeight), "--edge-to-edge", c.edgeToEdge ? "1" : "0"},
        errors_);
  }

  // Each page's line of the dot-count file: C, M, Y, K, c, m, algorithm id.
  std::vector<std::vector<uint64_t>> HalftonedDots() {
    std::vector<std::vector<uint64_t>> pages;
    std::istringstream in(cvntest::ReadFile(debugDir_ + "/dotcounts.txt"));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::vector<uint64_t> counts;
      uint64_t n = 0;
      while (fields >> n) counts.push_back(n);
      pages.push_back(counts);
    }
    return pages;
  }

  cvntest::TempDir dir_{"cvn-monopage"};
  std::string prefix_, image_;
  std::string errors_ = dir_.File("errors.txt");
  std::string debugDir_ = dir_.File("debug");
};

TEST_P(MonoEnginePage, ReadsBackWithEveryHalftonedDotAndRepeatsExactly) {
  const Case& c = GetParam();
  const std::string first = dir_.File("first.prn"), second = dir_.File("second.prn");
  ASSERT_EQ(0, Print(first)) << cvntest::ReadFile(errors_);
  const std::string bytes = cvntest::ReadFile(first);
  ASSERT_FALSE(bytes.empty());
  prn::Document doc;
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &doc, &why, &where))
      << why << " at " << where;

  // A raster stream without job information.
  EXPECT_TRUE(doc.swaths.empty());
  for (const prn::Command& command : doc.commands)
    EXPECT_EQ(std::string::npos, command.text.find("job information")) << command.text;
  ASSERT_EQ(kPages, doc.rasterPages.size());

  const std::vector<std::vector<uint64_t>> halftoned = HalftonedDots();
  ASSERT_EQ(kPages, halftoned.size()) << "one dot-count line per page";
  for (unsigned p = 0; p < kPages; ++p) {
    const prn::RasterPage& page = doc.rasterPages[p];
    SCOPED_TRACE("page " + std::to_string(p));
    EXPECT_TRUE(page.longStart);
    EXPECT_EQ(c.fileType, page.items.at(1));
    // The physical height, halved except on draft pages.
    EXPECT_EQ(c.quality == 1 ? kPhysicalHeight : kPhysicalHeight / 2, page.items.at(11));
    EXPECT_EQ(p + 1 == kPages ? 0u : 2u, page.end) << "another page follows: 2; the last: 0";
    EXPECT_TRUE(page.lines.empty());

    std::map<char, uint64_t> decoded;
    for (const auto& [code, rows] : page.planes) {
      ASSERT_LT(code, std::strlen(c.colours));
      ASSERT_NE('-', c.colours[code]) << "plane code " << unsigned{code};
      for (const auto& row : rows) decoded[c.colours[code]] += cvntest::PlaneDots(row.second);
    }
    ASSERT_EQ(7u, halftoned[p].size());
    // The draft kernel (algorithm 4000) merges two diffused dots into each
    // pixel's one bit and counts both: a bit stands for one or two counted
    // dots. Every other kernel counts the bits it sets.
    const bool twoDotsPerBit = halftoned[p][6] == 4000;
    static const char kLetters[] = "CMYKcm";
    for (unsigned i = 0; i < 6; ++i) {
      const uint64_t counted = halftoned[p][i], bits = decoded[kLetters[i]];
      if (twoDotsPerBit) {
        EXPECT_LE(bits, counted) << kLetters[i];
        EXPECT_GE(2 * bits, counted) << kLetters[i];
      } else {
        EXPECT_EQ(counted, bits) << kLetters[i];
      }
    }
    // The page has ink in each colour its planes carry.
    for (const char* letter = c.colours; *letter; ++letter) {
      if (*letter == '-') continue;
      EXPECT_GT(decoded[*letter], 0u) << *letter;
    }
  }

  ASSERT_EQ(0, Print(second)) << cvntest::ReadFile(errors_);
  EXPECT_TRUE(bytes == cvntest::ReadFile(second)) << "a second run wrote other bytes";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Pages, MonoEnginePage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Family-6 pages built as swaths (by the engine's configuration): each
// swath header's dot counts are its planes' dots, and prndecode's preview
// puts the text where it is. Without job information the preview is as
// wide as the paper and as tall as its dots reach.
struct SwathCase {
  const char* name;
  const char* slot1;
  const char* slot2;
};

const SwathCase kSwathCases[] = {
    {"PdNormalColourOnly", "colour", "none"},
    {"PdNormalColourAndBlack", "colour", "black"},
    {"PdNormalBlack", "none", "black"},
};

class MonoSwathPage : public ::testing::TestWithParam<SwathCase> {};

TEST_P(MonoSwathPage, DecodesAndPreviewsTheTextWhereItIs) {
  const SwathCase& c = GetParam();
  cvntest::TempDir dir("cvn-monoswaths");
  ASSERT_TRUE(dir.ok());
  const std::string prefix = dir.File("libpage"), page = dir.File("text.ppm"), prn = dir.File("page.prn"),
                    preview = dir.File("preview.ppm"), errors = dir.File("errors.txt");
  ASSERT_EQ(0, symlink((cvntest::StageDir() + "/lib/libcvnpd08hpec.so").c_str(), (prefix + "hpec").c_str()));
  std::ofstream(prefix + "cfg.ini") << "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\n";
  cvntest::WriteTextPage(page, 600, 400);
  ASSERT_EQ(0, cvntest::RunWithErrors({cvntest::StageDir() + "/bin/hpedriver", "--library", prefix + "hpec", "--prefix",
                                       prefix, "--input", page, "--output", prn, "--printer-id", "69", "--slot1",
                                       c.slot1, "--slot2", c.slot2, "--quality", "2", "--media", "1", "--dpi", "600",
                                       "--color-table", cvntest::StageDir() + "/share/cvn/color/cvnpd08.lut"},
                                      errors))
      << cvntest::ReadFile(errors);
  const std::string bytes = cvntest::ReadFile(prn);
  prn::Document doc;
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &doc, &why, &where))
      << why << " at " << where;
  ASSERT_FALSE(doc.swaths.empty());

  ASSERT_EQ(0, cvntest::RunWithErrors({cvntest::StageDir() + "/bin/prndecode", prn, "--preview", preview}, errors))
      << cvntest::ReadFile(errors);
  cvntest::PpmImage printed, input;
  ASSERT_TRUE(cvntest::ReadPpm(preview, &printed));
  ASSERT_TRUE(cvntest::ReadPpm(page, &input));
  EXPECT_EQ(input.width, printed.width);
  EXPECT_LE(printed.height, input.height);
  const cvntest::InkOnPage ink = cvntest::CompareInk(printed, input);
  ASSERT_GT(ink.inked, ink.dark / 4) << "the text is printed";
  EXPECT_GE(static_cast<double>(ink.onDark), 0.95 * static_cast<double>(ink.inked))
      << ink.onDark << " of " << ink.inked << " inked pixels on the text";
}

void PrintTo(const SwathCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Pages, MonoSwathPage, ::testing::ValuesIn(kSwathCases),
                         [](const ::testing::TestParamInfo<SwathCase>& info) { return std::string(info.param.name); });

}  // namespace
