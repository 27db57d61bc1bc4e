#include "ppm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool ok;
  uint32_t width, height;
};

TEST(ToolsPpm, ParsesOrRefuses) {
  const std::string two = std::string("\x01\x02\x03\x04\x05\x06", 6);
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
  const std::string shortGray = "P5 4 1 255\n" + std::string("\x0a\x0b\x0c", 3);
  data.assign(shortGray.begin(), shortGray.end());
  EXPECT_FALSE(cvntools::ParsePnm(data.data(), data.size(), image, error));
  const std::string color = "P6 1 1 255\n" + std::string("\x01\x02\x03", 3);
  data.assign(color.begin(), color.end());
  ASSERT_TRUE(cvntools::ParsePnm(data.data(), data.size(), image, error));
  EXPECT_EQ(3u, image.channels);
}

}  // namespace
