// The dot-management element of the built pa08 plug-in with the Brackwen
// object it names: every halftoned line of every page leaves the element as
// it came in, whatever the page's descriptor and "UseAlternateModes".
#include <diz/qobjects.h>
#include <diz/qtypes.h>
#include <gtest/gtest.h>
#include <zyta/eobject.h>
#include <zyta/framework.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture.h"

namespace {

std::string PluginPath() {
  // getenv returns null when the variable is unset, and building a std::string from null is
  // undefined, so the current directory stands in.
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib/libcvnpa08hpeh";
}

class BrackwenDotManagementElement : public ::testing::Test {
 protected:
  // The plug-in has to be loaded before the framework can create an element from it. A fatal
  // failure in here also keeps the test body from running, so Send can rely on a non-null element.
  // Joining the sink makes it record what the element passes on.
  void SetUp() override {
    ASSERT_TRUE(framework.AddPlugin(PluginPath().c_str()));
    element.reset(framework.CreateElement("EDotManagement"));
    ASSERT_TRUE(element);
    Join(*element, sink);
  }

  int Send(ZYTA::QObject& item) { return element->DataArrived(&item, 0); }

  ZYTA::FRAMEWORK framework;
  Capture sink;
  std::unique_ptr<ZYTA::EObject> element;  // before the framework that loaded its code goes
};

TEST_F(BrackwenDotManagementElement, PagesOfEveryKindPassByteForByte) {
  QStartDoc doc;
  // The class name goes in before the document is sent, because the document is what carries it to
  // the element.
  doc.m_Properties.SetProperty("DotManagementClassName", "BrackwenDotManagement");
  ASSERT_EQ(1, Send(doc));

  // Four-plane, three-plane, six-plane and black pages at 1,200 dpi from 600,
  // all with the alternate modes switched on.
  struct Page {
    int32_t descriptor;
    uint32_t planes;
  };
  const Page pages[] = {{127, 4}, {49, 3}, {129, 6}, {2, 1}};
  // A line has 2 * 96 = 192 pixels, since 1,200 dpi is twice the input's 600. At one bit each that
  // is 24 bytes per plane, so a four-plane line takes 96 bytes.
  const uint32_t width = 96, planeBytes = width * 2 / 8;
  std::vector<std::vector<uint8_t>> lines;
  size_t expectedRasters = 0;
  for (const Page& p : pages) {
    QStartPage page;
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", p.descriptor);
    page.m_BinaryDescriptorProperties.SetProperty("NumberOfPlanes", p.planes);
    page.m_BinaryDescriptorProperties.SetProperty("Slot1HorizontalRes", 1200u);
    page.m_BinaryDescriptorProperties.SetProperty("Slot2HorizontalRes", 1200u);
    page.m_Properties.SetProperty("HorizontalInputResolution", 600u);
    page.m_Properties.SetProperty("PrintableWidth", width);
    page.m_Properties.SetProperty("UseAlternateModes", static_cast<uint16_t>(1));
    ASSERT_EQ(1, Send(page));

    for (uint32_t y = 0; y < 10; ++y) {
      const uint32_t bytes = p.planes * planeBytes;
      std::vector<uint8_t> data(bytes);
      // The cast keeps the low 8 bits: with descriptor 127, y = 0 and i = 4 the sum is 275 and the
      // byte 19. Neighbouring bytes and lines differ, so a shifted or stale line fails the
      // comparison.
      for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 37 + y * 11 + p.descriptor);
      // The vector gets its own copy. That copy is what the element receives, while data stays
      // untouched as the expected value, so a change made in place shows up too.
      lines.push_back(data);
      QCMYKBinaryRaster raster;
      // Both offsets change with y, for example 24 and 189 at y = 3, so an offset kept from an
      // earlier line would be noticed.
      FillRaster(raster, 24, y, lines.back().data(), bytes, 2 * width, 8 * y, 2 * width - y);
      raster.m_b4XStart = 5;
      ASSERT_EQ(1, Send(raster));
      // Only the newest item is looked at, so anything sent after the raster fails the type check.
      const Captured& out = sink.items.back();
      ASSERT_EQ(QT_CMYK_BINARY_RASTER, out.type);
      EXPECT_EQ(lines.back().data(), out.address);  // the same buffer, not a copy
      EXPECT_EQ(data, out.data);
      EXPECT_EQ(bytes, out.bytes);
      EXPECT_EQ(y, out.yStart);
      EXPECT_EQ(8 * y, out.xStartOffset);
      EXPECT_EQ(2 * width - y, out.xEndOffset);
      EXPECT_EQ(2 * width, out.pixels);
      EXPECT_EQ(24u, out.format);
      EXPECT_EQ(5u, out.xStart);
      ++expectedRasters;
    }
    QEndPage end;
    ASSERT_EQ(1, Send(end));
  }
  QEndDoc end;
  ASSERT_EQ(1, Send(end));

  // Four pages of ten lines make 40 rasters; the totals catch extra items that the check of the
  // newest one misses.
  EXPECT_EQ(expectedRasters, sink.Of(QT_CMYK_BINARY_RASTER).size());
  EXPECT_TRUE(sink.Of(QT_ERROR).empty());
  EXPECT_EQ(1u, sink.Of(QT_START_DOC).size());
  EXPECT_EQ(4u, sink.Of(QT_START_PAGE).size());
  EXPECT_EQ(4u, sink.Of(QT_END_PAGE).size());
  EXPECT_EQ(1u, sink.Of(QT_END_DOC).size());
}

}  // namespace
