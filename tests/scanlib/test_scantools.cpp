/*
 * Runs the two command-line programs on files in a temporary directory and checks their exit codes
 * and what they write. Inputs are laid down with WriteFile, RunTool sends the program's output to
 * a named file, and Pixels removes the expected image header before the comparison. The decoder is
 * given chunks from the test encoder, whole, cut or damaged; the chain program is given raw lines
 * and a small model configuration.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvntest/tempdir.h"
#include "runtool.h"
#include "scanlib/cdecomp.h"
#include "tambelencoder.h"
#include "tambeltestutil.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector, which then fails the caller's comparison.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The stream buffer iterator passes each byte on; a formatted one would skip bytes that look
  // like white space.
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const Bytes& b) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a tool starts.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// The header a binary PPM/PGM of the tools starts with, and its pixels.
Bytes Pixels(const Bytes& file, const std::string& header) {
  // The size is checked first so the iterators stay inside the file. A missing or different header
  // gives no pixels.
  if (file.size() < header.size() || std::string(file.begin(), file.begin() + header.size()) != header) return {};
  return Bytes(file.begin() + header.size(), file.end());
}

TEST(TambelDecodeTool, ChunksIntoAPpm) {
  cvntest::TempDir dir("scantools");
  // The width is no multiple of 8, so padding must be cut from each line, and 70 lines need at
  // least three chunks of up to 32.
  const int w = 45, h = 70;
  const Bytes picture = tambeltest::TestImage(w, h, 3);
  WriteFile(dir.File("page.bin"), tambeltest::EncodeImage(picture.data(), w, h, 3, 90));
  ASSERT_EQ(RunTool({TAMBELDECODE, dir.File("page.bin"), "--width", "45", "--height", "70", "--channels", "3"},
                    dir.File("out.ppm")),
            0);
  const Bytes pixels = Pixels(ReadFile(dir.File("out.ppm")), "P6\n45 70\n255\n");
  ASSERT_EQ(pixels.size(), picture.size());
  double sum = 0;
  // The coding is lossy, so the mean difference is limited instead of asking for equal bytes.
  for (size_t i = 0; i < pixels.size(); ++i) sum += std::abs(pixels[i] - picture[i]);
  EXPECT_LT(sum / pixels.size(), 1.5);
}

// Empty or cut-off chunks leave the page short: an error exit that says so.
TEST(TambelDecodeTool, ShortPageFails) {
  cvntest::TempDir dir("scantools");
  const Bytes picture = tambeltest::TestImage(40, 70, 1);
  const Bytes chunks = tambeltest::EncodeImage(picture.data(), 40, 70, 1, 90);
  WriteFile(dir.File("empty.bin"), {});
  // Half of the stream cannot hold the whole page, wherever the cut falls.
  WriteFile(dir.File("cut.bin"), Bytes(chunks.begin(), chunks.begin() + static_cast<long>(chunks.size() / 2)));
  for (const char* name : {"empty.bin", "cut.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunTool({TAMBELDECODE, dir.File(name), "--width", "40", "--height", "70", "--channels", "1"},
                      dir.File("out.pgm"), dir.File("err.txt")),
              1);
    const Bytes err = ReadFile(dir.File("err.txt"));
    EXPECT_NE(std::string(err.begin(), err.end()).find("short page"), std::string::npos);
  }
}

TEST(TambelDecodeTool, RefusesBadUseAndDamagedData) {
  cvntest::TempDir dir("scantools");
  // The chunk claims 40 lines, more than the 32 a band may have. Wrong arguments, a missing height
  // or two channels, exit with 2 before this matters; damaged data and a missing file exit with 1.
  WriteFile(dir.File("bad.bin"), tambeltest::Chunk(40, 8, 80, Bytes(4, 0)));
  EXPECT_EQ(RunTool({TAMBELDECODE, dir.File("bad.bin"), "--width", "8"}, dir.File("o")), 2);
  EXPECT_EQ(RunTool({TAMBELDECODE, dir.File("bad.bin"), "--width", "8", "--height", "8", "--channels", "2"},
                    dir.File("o")),
            2);
  EXPECT_EQ(RunTool({TAMBELDECODE, dir.File("bad.bin"), "--width", "8", "--height", "8", "--channels", "1"},
                    dir.File("o")),
            1);
  EXPECT_EQ(RunTool({TAMBELDECODE, dir.File("none.bin"), "--width", "8", "--height", "8"}, dir.File("o")), 1);
}

struct ChainCase {
  const char* name;
  const char* features;
  std::vector<std::string> extra;
  Bytes expected;
};

class ImgChainTool : public ::testing::TestWithParam<ChainCase> {};

// Two BGR lines of three pixels through a model's chain.
TEST_P(ImgChainTool, RawLinesThroughTheChain) {
  const ChainCase& c = GetParam();
  cvntest::TempDir dir("scantools");
  // strlen leaves the closing zero out of the configuration file.
  WriteFile(dir.File("model.cfg"), Bytes(c.features, c.features + std::strlen(c.features)));
  // The second line starts at 11, not 10, so the two lines are easy to tell apart in the result.
  WriteFile(dir.File("raw.bin"), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19});
  std::vector<std::string> args = {IMGCHAIN, dir.File("model.cfg"), dir.File("raw.bin"), "--width", "3",
                                   "--height", "2"};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  ASSERT_EQ(RunTool(args, dir.File("out.ppm")), 0);
  EXPECT_EQ(Pixels(ReadFile(dir.File("out.ppm")), "P6\n3 2\n255\n"), c.expected);
}

// Swapping turns 1 2 3 into 3 2 1 within each pixel; the flip then reverses the pixels of a line,
// so 1 to 9 comes out as 9 to 1. The order of the lines stays. With --adf the swap remains and the
// flip is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImgChainTool,
    ::testing::Values(
        ChainCase{"swap_and_flip", "[INTEGERS]\nBGRTORGB=1\nFLATBEDSIDEFLIP=1\n", {},
                  {9, 8, 7, 6, 5, 4, 3, 2, 1, 19, 18, 17, 16, 15, 14, 13, 12, 11}},
        ChainCase{"feeder_page_not_flipped", "[INTEGERS]\nBGRTORGB=1\nFLATBEDSIDEFLIP=1\n", {"--adf"},
                  {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}},
        ChainCase{"no_chain", "[INTEGERS]\n", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        // Correction switched on with no library: the data pass unchanged.
        ChainCase{"correction_without_library", "[INTEGERS]\nCOLORCORRECT=1\n[STRINGS]\nSCLIB=/nonexistent.so\n", {},
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
