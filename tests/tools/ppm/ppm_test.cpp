/*
 * Checks the whole-file parsers and the band reader against one shared table of images, so that
 * both take and refuse the same inputs. The parsers work on bytes in memory; for the band reader
 * the same bytes first go through a file in a temporary directory. The band reader is then
 * compared with the parser row by row, which makes the parser's result the reference for the
 * reader's.
 */
#include "ppm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"

namespace {

// One input and its verdict. For a refused input the width and height are not compared, so the
// table gives them as 0.
struct Case {
  const char* name;
  std::string bytes;
  bool ok;
  uint32_t width, height;
};

// Six samples, two RGB pixels. The first is 1, which is what the parse test expects in pixels[0].
// It must stay above kCases, which copies it: within one file such objects are initialised in
// order of definition.
const std::string two = std::string("\x01\x02\x03\x04\x05\x06", 6);
const Case kCases[] = {
      {"plain", "P6 2 1 255\n" + two, true, 2, 1},
      {"comment", "P6\n# made by hand\n2 1\n255\n" + two, true, 2, 1},
      {"trailing bytes ignored", "P6 1 1 255\n" + two, true, 1, 1},
      {"short data", "P6 2 2 255\n" + two, false, 0, 0},
      {"ascii ppm", "P3 1 1 255\n1 2 3\n", false, 0, 0},
      {"16-bit samples", "P6 1 1 65535\n" + two, false, 0, 0},
      {"zero width", "P6 0 1 255\n", false, 0, 0},
      {"huge side", "P6 99999999999 1 255\n", false, 0, 0},
      {"huge sides, no samples", "P6 65535 65535 255\n", false, 0, 0},
      {"cut in the header", "P6 1", false, 0, 0},
      {"no separator", "P6 1 1 255", false, 0, 0},
      {"empty", "", false, 0, 0},
};

TEST(ToolsPpm, ParsesOrRefuses) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The empty case hands the parser size 0 and a data() that may be null, so the parser must
    // look at the size first.
    std::vector<uint8_t> data(c.bytes.begin(), c.bytes.end());
    cvntools::PpmImage image;
    std::string error;
    EXPECT_EQ(c.ok, cvntools::ParsePpm(data.data(), data.size(), image, error));
    if (c.ok) {
      EXPECT_EQ(c.width, image.width);
      EXPECT_EQ(c.height, image.height);
      EXPECT_EQ(1, image.pixels[0]);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

// ParsePpm takes only P6 here, while ParsePnm takes P5 as well and tells the two apart by
// channels, 1 or 3.
TEST(ToolsPpm, GrayImagesOnlyThroughThePnmReader) {
  const std::string gray = "P5 3 1 255\n" + std::string("\x0a\x0b\x0c", 3);
  std::vector<uint8_t> data(gray.begin(), gray.end());
  cvntools::PpmImage image;
  std::string error;
  EXPECT_FALSE(cvntools::ParsePpm(data.data(), data.size(), image, error));
  ASSERT_TRUE(cvntools::ParsePnm(data.data(), data.size(), image, error));
  EXPECT_EQ(1u, image.channels);
  EXPECT_EQ(3u, image.width);
  EXPECT_EQ(0x0c, image.pixels[2]);
  // Four gray pixels are announced and three bytes follow, so the length check has to count one
  // byte a pixel here, not three.
  const std::string shortGray = "P5 4 1 255\n" + std::string("\x0a\x0b\x0c", 3);
  data.assign(shortGray.begin(), shortGray.end());
  EXPECT_FALSE(cvntools::ParsePnm(data.data(), data.size(), image, error));
  const std::string color = "P6 1 1 255\n" + std::string("\x01\x02\x03", 3);
  data.assign(color.begin(), color.end());
  ASSERT_TRUE(cvntools::ParsePnm(data.data(), data.size(), image, error));
  EXPECT_EQ(3u, image.channels);
}

}  // namespace

// The name is the same on each call, so a later image replaces the earlier one. The temporary
// stream is closed at the end of its statement, which puts the bytes in the file before a reader
// opens the returned path.
std::string WriteFile(const cvntest::TempDir& dir, const std::string& bytes) {
  const std::string path = dir.File("image.ppm");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The band reader takes the header as the whole-file reader does.
TEST(ToolsPpm, TheBandReaderOpensWhatTheParserTakes) {
  cvntest::TempDir dir("cvn-ppm");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cvntools::PpmBandReader reader;
    std::string error;
    EXPECT_EQ(c.ok, reader.Open(WriteFile(dir, c.bytes), error)) << error;
    if (c.ok) {
      EXPECT_EQ(c.width, reader.Image().width);
      EXPECT_EQ(c.height, reader.Image().height);
    }
  }
  cvntools::PpmBandReader reader;
  std::string error;
  EXPECT_FALSE(reader.Open(dir.File("missing.ppm"), error));
  // The comment alone is 70,000 bytes, over the 65,536 of the limit, so the header is refused
  // although its fields are valid.
  const std::string longHeader = "P6\n#" + std::string(70000, 'x') + "\n1 1 255\n" + two;
  EXPECT_FALSE(reader.Open(WriteFile(dir, longHeader), error));
  EXPECT_EQ("image header longer than 64 KiB", error);
}

// Rows in bands of any size are the rows of the whole image, again after a
// rewind; rows past the last are refused.
TEST(ToolsPpm, TheBandReaderGivesTheImagesRows) {
  cvntest::TempDir dir("cvn-ppm");
  const uint32_t width = 3, height = 10;
  std::string bytes = "P6\n# rows\n3 10\n255\n";
  // 3 x 10 pixels of 3 channels make 90 bytes. As 7 is odd, i * 7 modulo 256 repeats only after
  // 256 steps, so no two of these bytes are equal and a shifted or swapped row shows.
  for (uint32_t i = 0; i < width * height * 3; ++i) bytes += static_cast<char>(i * 7);
  const std::string path = WriteFile(dir, bytes);
  std::vector<uint8_t> whole(bytes.begin(), bytes.end());
  cvntools::PpmImage image;
  std::string error;
  ASSERT_TRUE(cvntools::ParsePpm(whole.data(), whole.size(), image, error));
  const std::vector<uint8_t> expected(image.pixels, image.pixels + width * height * 3);

  cvntools::PpmBandReader reader;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  EXPECT_EQ(width * 3u, reader.RowBytes());
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> rows;
    // 4 + 1 + 5 is exactly the height of 10, so the next read, of even one row, must fail.
    for (uint32_t band : {4u, 1u, 5u}) {
      std::vector<uint8_t> out(band * reader.RowBytes());
      ASSERT_TRUE(reader.ReadRows(band, out.data(), error)) << error;
      rows.insert(rows.end(), out.begin(), out.end());
    }
    EXPECT_EQ(expected, rows) << "pass " << pass;
    uint8_t one[9];
    EXPECT_FALSE(reader.ReadRows(1, one, error));
    // Rewinding comes after the refused read, so the second pass also shows that a refusal leaves
    // the reader usable.
    ASSERT_TRUE(reader.Rewind(error)) << error;
  }
}
