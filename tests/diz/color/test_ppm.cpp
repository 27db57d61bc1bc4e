// The render tool's PPM reader: good images, and headers that promise more
// than the file holds (refused before anything is allocated for them).
#include <gtest/gtest.h>

#include <string>

#include "ppm.h"

namespace {

// The length passed on is the string's own size, so zero bytes among the samples count like others
// and do not end the image early.
bool Parse(const std::string& text, colorrender::Image& img) {
  return colorrender::ParsePpm(reinterpret_cast<const uint8_t*>(text.data()), text.size(), img);
}

}  // namespace

TEST(ColorRenderPpm, ReadsOrRefuses) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // Each refusal has one cause: a 2 by 2 image needs 12 sample bytes and gets 11, while the 65536
  // wide one carries all its samples, so only its side can be at fault.
  const Case cases[] = {
      {"plain", std::string("P6\n2 1\n255\n") + std::string("\x01\x02\x03\x04\x05\x06", 6), true},
      {"comment", std::string("P6\n# made by hand\n1 1 255\n") + std::string("\x07\x08\x09", 3), true},
      {"samples missing", std::string("P6\n2 2\n255\n") + std::string(11, '\0'), false},
      {"huge sides, no samples", "P6 65535 65535 255\n", false},
      {"side too large", std::string("P6 65536 1 255\n") + std::string(3 * 65536, '\0'), false},
      {"16-bit samples", std::string("P6 1 1 65535\n") + std::string(6, '\0'), false},
      {"ascii pixmap", "P3 1 1 255\n1 2 3\n", false},
      {"zero width", "P6 0 1 255\n", false},
      {"cut in the header", "P6 1", false},
  };
  for (const Case& c : cases) {
    colorrender::Image img;
    ASSERT_EQ(Parse(c.text, img), c.ok) << c.name;
    // After a refusal the image may hold no more bytes than the file had: 19 for the huge sides,
    // whose samples would take about 12.9 billion.
    if (c.ok) EXPECT_EQ(img.rgb.size(), static_cast<size_t>(img.width) * img.height * 3) << c.name;
    else EXPECT_LE(img.rgb.size(), c.text.size()) << c.name;
  }
  // The sixth byte is the last sample of the second pixel, so it is 6 only if the samples start
  // right after the header.
  colorrender::Image img;
  ASSERT_TRUE(Parse(cases[0].text, img));
  EXPECT_EQ(img.width, 2u);
  EXPECT_EQ(img.height, 1u);
  EXPECT_EQ(img.rgb[5], 6);
}
