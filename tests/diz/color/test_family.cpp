// The two core builds differ in one thing: an RGB-plus-tag page of the pb08
// build always splits its bin list by tag (0 and 1 photo, 2 to 255 graphic),
// where the pa08 build lets a photo page take the photo bin for every tag.
// The page runs through the colour element of the core library this test is
// linked with.
#include <gtest/gtest.h>

#include <diz/qendpage.h>
#include <diz/qstartpage.h>
#include <zyta/framework.h>

#include "capture.h"
#include "dizcolor/ecolorinline.h"
#include "tablefiles.h"

TEST(ColorFamily, TaggedPhotoPageThroughTheColourElement) {
  // Photo bins 'U' (cyan 10, no black plane), graphic bins 'V' (cyan 21,
  // black 200); colour preference 3 takes the photo bin of "N" and the
  // graphic bin of "V".
  auto bin = [](unsigned char letter, uint8_t cyan) {
    const unsigned planes = letter == 'U' ? 3 : 4;
    std::vector<uint8_t> b(planes * 4913, 0);
    std::fill(b.begin(), b.begin() + 4913, cyan);
    if (planes == 4) std::fill(b.begin() + 3 * 4913, b.end(), 200);
    return b;
  };
  std::vector<uint8_t> file;
  ASSERT_TRUE(lutpack::WriteLut3({{'C', "MN"}, {'F', "NV"}},
                                 {{{0, 0}, 'U', bin('U', 10)}, {{0, 1}, 'U', bin('U', 11)},
                                  {{1, 0}, 'V', bin('V', 20)}, {{1, 1}, 'V', bin('V', 21)}},
                                 file));
  ScratchDir dir;
  const std::string table = dir.Table("tagged", file);

  ZYTA::FRAMEWORK fw;
  fw.m_Properties.SetProperty("ColorTableFilename", table.c_str(), "Standard");
  EColorInline element;
  element.SetFramework(&fw);
  Capture capture;
  Join(element, capture);
  QStartPage page;
  auto& p = page.m_Properties;
  p.SetProperty("DIZRasterFormat", 4u, "Standard");
  p.SetProperty("PrinterFamily", 5, "Standard");
  p.SetProperty("VerticalInputResolution", 1200u, "Standard");
  p.SetProperty("PrintableWidth", 2u, "Standard");
  p.SetProperty("ColorPreference", 3, "Standard");
  p.SetProperty("PageIntent", 1, "Standard");
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", 50, "Standard");  // set H, 4 planes
  ASSERT_EQ(element.DataArrived(&page, 0), 1);

  std::vector<uint8_t> white = {255, 255, 255, 0, 255, 255, 255, 9};  // tags 0 and 9
  QRGBContoneRaster raster;
  FillRaster(raster, 4, 0, white.data(), 8, 2, 0, 2);
  ASSERT_EQ(element.DataArrived(&raster, 0), 1);
  auto lines = capture.Of(QT_CMYK_CONTONE_RASTER);
  ASSERT_EQ(lines.size(), 1u);
  const auto& d = lines[0].data;  // planes of 2 pixels: C C M M Y Y K K
  EXPECT_EQ(d[0], 10);
  EXPECT_EQ(d[6], 0);
#if CVN_EXPECT_PB08
  EXPECT_EQ(d[1], 21) << "tag 9 takes the graphic bin";
  EXPECT_EQ(d[7], 200);
#else
  EXPECT_EQ(d[1], 10) << "a photo page takes the photo bin for every tag";
  EXPECT_EQ(d[7], 0);
#endif
  QEndPage end;
  EXPECT_EQ(element.DataArrived(&end, 0), 1);
}
