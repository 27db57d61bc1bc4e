// Raster expansion: the worked example, pixel doubling, the line window, and
// the element's page start (error 19, pass-through cases, per-page reset).
#include <gtest/gtest.h>

#include <diz/qendpage.h>
#include <diz/qstartpage.h>

#include <random>

#include "capture.h"
#include "dizcolor/erea.h"
#include "dizcolor/rasterexpansion.h"

using dizcolor::ComputeExpansionGeometry;

TEST(Expansion, WorkedExample) {
  auto g = ComputeExpansionGeometry(3300, 2550, 30, 30, 30, 30);
  EXPECT_EQ(g.S, 1294u);
  EXPECT_EQ(g.EW, 2610u);
  EXPECT_EQ(g.EHs, 3377u);
  EXPECT_EQ(g.EH, 3360u);
  EXPECT_EQ(g.Gv, 77);
  EXPECT_EQ(g.Gh, 60);
  EXPECT_EQ(g.bottomSkip, 9);
  EXPECT_EQ(g.topSkip, 8);
}

TEST(Expansion, NoSideOverSprayDoesNotWrap) {
  auto g = ComputeExpansionGeometry(3301, 2550, 30, 0, 0, 30);
  EXPECT_LE(g.EHs, 3301u);
  EXPECT_EQ(g.Gv, 0);
  EXPECT_EQ(g.topSkip, 0);
}

TEST(Expansion, HorizontalDoublesWhereTheGrowthSteps) {
  RasterExpansion x;
  x.Initialize(77, 60, 2550, 3300, 2610, 3360, 30, 30, 30, 30);
  std::vector<uint8_t> in(2 * 2550), out(2 * 2610, 0);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i % 251 + 1);
  unsigned s = 0, e = 0;
  x.HorizontalExpansionAlgorithm(in.data(), 0, 2550, out.data(), &s, &e, 2, 2550);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, 2610u);
  // Pixel j is doubled when j * 60 / 2550 steps up: first at j = 42.
  for (unsigned plane = 0; plane < 2; ++plane) {
    unsigned pos = 0;
    for (unsigned j = 0; j < 2550; ++j) {
      ASSERT_EQ(out[plane * 2610 + pos++], in[plane * 2550 + j]);
      if (j * 60 / 2550 != (j + 1) * 60 / 2550) {
        ASSERT_EQ(out[plane * 2610 + pos++], in[plane * 2550 + j]);
      }
    }
    EXPECT_EQ(pos, 2610u);
  }
  EXPECT_EQ(out[42], in[42]);
  EXPECT_EQ(out[43], in[42]);
  EXPECT_EQ(out[44], in[43]);
  // A span keeps its place: pixels outside stay 0.
  std::fill(out.begin(), out.end(), 0);
  x.HorizontalExpansionAlgorithm(in.data(), 100, 200, out.data(), &s, &e, 1, 2550);
  EXPECT_EQ(s, 102u);
  EXPECT_EQ(e, 204u);
  EXPECT_EQ(out[101], 0);
  EXPECT_EQ(out[102], in[100]);
  EXPECT_EQ(out[204], 0);
}

TEST(Expansion, HorizontalMatchesTheRuleForAnySpan) {
  // The rule pixel by pixel, against the run copy, for growths below, near
  // and above one pixel in sixteen and for spans anywhere on the line; bytes
  // outside the output span stay as they were.
  struct Case {
    unsigned W, L, R;
  };
  std::mt19937 rng(5);
  for (const Case& c : {Case{2550, 30, 30}, Case{5100, 1, 0}, Case{100, 20, 20}, Case{64, 3, 2}, Case{10, 15, 15},
                        Case{37, 0, 0}}) {
    const unsigned gh = c.L + c.R, ew = c.W + gh, planes = 3;
    RasterExpansion x;
    x.Initialize(0, static_cast<unsigned short>(gh), c.W, 3 * c.W, ew, 3 * c.W, 0, static_cast<unsigned short>(c.L),
                 static_cast<unsigned short>(c.R), 0);
    std::vector<uint8_t> in(planes * c.W);
    for (auto& v : in) v = static_cast<uint8_t>(rng() | 1);
    for (int trial = 0; trial < 20; ++trial) {
      unsigned a = static_cast<unsigned>(rng() % (c.W + 1)), b = static_cast<unsigned>(rng() % (c.W + 1));
      if (trial == 0) a = 0, b = c.W;
      if (a > b) std::swap(a, b);
      std::vector<uint8_t> out(planes * ew, 0), expect(planes * ew, 0);
      for (unsigned p = 0; p < planes; ++p) {
        unsigned pos = a + a * gh / c.W;
        for (unsigned j = a; j < b; ++j) {
          expect[p * ew + pos++] = in[p * c.W + j];
          if (j * gh / c.W != (j + 1) * gh / c.W) expect[p * ew + pos++] = in[p * c.W + j];
        }
      }
      unsigned s = 0, e = 0;
      x.HorizontalExpansionAlgorithm(in.data(), a, b, out.data(), &s, &e, static_cast<unsigned short>(planes), c.W);
      ASSERT_EQ(s, a + a * gh / c.W);
      ASSERT_EQ(e, b + b * gh / c.W);
      ASSERT_EQ(out, expect) << "W " << c.W << " growth " << gh << " span " << a << ".." << b;
    }
  }
}

TEST(Expansion, VerticalNumbers) {
  RasterExpansion x;
  x.Initialize(77, 60, 2550, 3300, 2610, 3360, 30, 30, 30, 30);
  unsigned y = 0;
  EXPECT_EQ(x.VerticalExpansionAlgorithm(0, &y), 0);
  EXPECT_EQ(y, 0u);
  // 42 * 77 / 3300 = 0, 43 * 77 / 3300 = 1: line 42 is sent twice.
  EXPECT_EQ(x.VerticalExpansionAlgorithm(42, &y), 1);
  EXPECT_EQ(y, 42u);
  EXPECT_EQ(x.VerticalExpansionAlgorithm(43, &y), 0);
  EXPECT_EQ(y, 44u);
}

// ---- the element ------------------------------------------------------------

namespace {

struct ExpansionPage {
  ERasterExpansionAlgorithm element;
  Capture capture;
  QCMYKContoneRaster raster;
  std::vector<uint8_t> buffer;
  ExpansionPage() { Join(element, capture); }
  int Start(uint32_t H, uint32_t W, uint32_t e2e = 1, uint32_t expand = 1, uint32_t vir = 600, int family = 5,
            int descriptor = 6, uint32_t spray = 30) {
    QStartPage page;
    auto& p = page.m_Properties;
    p.SetProperty("EdgeToEdge", e2e, "Standard");
    p.SetProperty("ExpandRasters", expand, "Standard");
    p.SetProperty("PrintableHeight", H, "Standard");
    p.SetProperty("PrintableWidth", W, "Standard");
    for (const char* k : {"TopOverSprayPixels", "BottomOverSprayPixels", "LeftOverSprayPixels", "RightOverSprayPixels"})
      p.SetProperty(k, spray, "Standard");
    p.SetProperty("VerticalInputResolution", vir, "Standard");
    p.SetProperty("PrinterFamily", static_cast<int32_t>(family), "Standard");
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", static_cast<int32_t>(descriptor), "Standard");
    return element.DataArrived(&page, 0);
  }
  int Line(uint32_t y, uint32_t width, uint32_t planes, uint32_t pixels = 0) {
    if (!pixels) pixels = width;
    buffer.assign(static_cast<size_t>(planes) * pixels, 7);
    FillRaster(raster, 9, y, buffer.data(), static_cast<uint32_t>(buffer.size()), pixels, 0, pixels);
    return element.DataArrived(&raster, 0);
  }
};

}  // namespace

TEST(ExpansionElement, WorkedExampleLineWindow) {
  ExpansionPage t;
  ASSERT_EQ(t.Start(3300, 2550, 1, 1, 600, 5, 6), 1);  // family 5, descriptor 6: F = 600 / 600
  ASSERT_TRUE(t.element.ExpansionSetUp());
  EXPECT_EQ(t.element.VerticalFactor(), 1u);
  for (uint32_t y = 0; y < 9; ++y) ASSERT_EQ(t.Line(y, 2550, 4), 1);
  auto lines = t.capture.Of(QT_CMYK_CONTONE_RASTER);
  ASSERT_EQ(lines.size(), 1u);  // input lines 0 to 7 fall in the top skip
  EXPECT_EQ(lines[0].yStart, 0u);
  EXPECT_EQ(lines[0].pixels, 2610u);
  EXPECT_EQ(lines[0].bytes, 4u * 2610);
  EXPECT_EQ(lines[0].xEndOffset, 2610u);
  // The last lines of the stretched page fall past paper plus over-spray.
  t.capture.items.clear();
  t.Line(3299, 2550, 4);
  EXPECT_TRUE(t.capture.Of(QT_CMYK_CONTONE_RASTER).empty());
}

TEST(ExpansionElement, SkipsAreClampedToTheExcess) {
  // H 3300, W 2550, top over-spray 200, sides 100, bottom 0: the stretched
  // page is 58 lines too tall, and the literal formula's top skip comes out
  // as -71 (65,465 in 16 bits: a blank page). The skips are clamped to the
  // 58 lines: nothing at the top, 58 at the bottom.
  auto g = ComputeExpansionGeometry(3300, 2550, 200, 100, 100, 0);
  EXPECT_EQ(g.EHs, 3558u);
  EXPECT_EQ(g.EH, 3500u);
  EXPECT_EQ(g.topSkip, 0);
  EXPECT_EQ(g.bottomSkip, 58);
  ExpansionPage t;
  QStartPage page;
  auto& p = page.m_Properties;
  for (const char* k : {"EdgeToEdge", "ExpandRasters"}) p.SetProperty(k, 1u, "Standard");
  p.SetProperty("PrintableHeight", 3300u, "Standard");
  p.SetProperty("PrintableWidth", 2550u, "Standard");
  p.SetProperty("TopOverSprayPixels", 200u, "Standard");
  p.SetProperty("LeftOverSprayPixels", 100u, "Standard");
  p.SetProperty("RightOverSprayPixels", 100u, "Standard");
  p.SetProperty("VerticalInputResolution", 600u, "Standard");
  p.SetProperty("PrinterFamily", 5, "Standard");
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", 6, "Standard");
  ASSERT_EQ(t.element.DataArrived(&page, 0), 1);
  for (uint32_t y = 0; y < 3300; ++y) ASSERT_EQ(t.Line(y, 2550, 1), 1);
  auto lines = t.capture.Of(QT_CMYK_CONTONE_RASTER);
  ASSERT_EQ(lines.size(), 3500u);
  for (uint32_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i].yStart, i);
}

TEST(ExpansionElement, PassThroughCases) {
  struct Case {
    uint32_t H, W, e2e, expand;
  };
  for (const Case& c : {Case{3300, 2550, 1, 0}, Case{3300, 2550, 0, 1}, Case{2550, 3300, 1, 1}, Case{3300, 0, 1, 1}}) {
    ExpansionPage t;
    ASSERT_EQ(t.Start(c.H, c.W, c.e2e, c.expand), 1);
    EXPECT_FALSE(t.element.ExpansionSetUp());
    EXPECT_EQ(t.Line(3, 10, 4), 1);
    auto lines = t.capture.Of(QT_CMYK_CONTONE_RASTER);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].yStart, 3u);
    EXPECT_EQ(lines[0].pixels, 10u);
  }
}

// A page asked to print edge to edge whose lines are not expanded (wider
// than tall) goes on without over-spray: the elements behind take the page's
// width and height as printable size plus over-spray, and would refuse every
// printable-wide line. A page that is expanded keeps its over-sprays.
TEST(ExpansionElement, PagesPassedThroughAnnounceNoOverSpray) {
  struct Case {
    uint32_t H, W;
    bool expanded;
  };
  for (const Case& c : {Case{2550, 3300, false}, Case{3300, 3300, false}, Case{3300, 2550, true}}) {
    ExpansionPage t;
    QStartPage page;
    auto& p = page.m_Properties;
    for (const char* k : {"EdgeToEdge", "ExpandRasters"}) p.SetProperty(k, 1u, "Standard");
    p.SetProperty("PrintableHeight", c.H, "Standard");
    p.SetProperty("PrintableWidth", c.W, "Standard");
    const char* const sprays[] = {"TopOverSprayPixels", "LeftOverSprayPixels", "BottomOverSprayPixels",
                                  "RightOverSprayPixels"};
    for (const char* k : sprays) p.SetProperty(k, 30u, "Standard");
    p.SetProperty("VerticalInputResolution", 600u, "Standard");
    p.SetProperty("PrinterFamily", 5, "Standard");
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", 6, "Standard");
    ASSERT_EQ(t.element.DataArrived(&page, 0), 1);
    EXPECT_EQ(c.expanded, t.element.ExpansionSetUp());
    for (const char* k : sprays) {
      uint32_t value = 99;
      p.GetProperty(k, &value, 99u, "Standard");
      EXPECT_EQ(c.expanded ? 30u : 0u, value) << k << " of a page " << c.H << " x " << c.W;
    }
    if (c.expanded) continue;
    ASSERT_EQ(t.Line(3, c.W, 4), 1);
    auto lines = t.capture.Of(QT_CMYK_CONTONE_RASTER);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pixels, c.W);
  }
}

TEST(ExpansionElement, ZeroHeightAndZeroResolutionAreRefused) {
  struct Case {
    const char* name;
    uint32_t H, expand, vir;
    int32_t id;
    const char* text;
  } cases[] = {
      {"zero height", 0, 0, 600, 19, "PrintableHeight in StartPage is set to zero"},
      {"zero resolution", 3300, 1, 0, 15, "VerticalInputResolution in StartPage is set to zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpansionPage t;
    EXPECT_EQ(t.Start(c.H, 2550, 1, c.expand, c.vir), 0);
    auto errors = t.capture.Of(QT_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorId, c.id);
    EXPECT_EQ(errors[0].errorString, c.text);
    EXPECT_TRUE(t.capture.Of(QT_START_PAGE).empty());
  }
}

TEST(ExpansionElement, FactorPerFamilyAndDescriptor) {
  struct Case {
    int family, descriptor;
    uint32_t vir, factor;
  };
  for (const Case& c : {Case{5, 49, 600, 2}, Case{6, 49, 600, 2}, Case{5, 116, 600, 4}, Case{5, 2, 300, 1}, Case{4, 5, 600, 1},
                        Case{4, 52, 300, 4}, Case{6, 141, 600, 4}, Case{7, 1, 600, 1}}) {
    ExpansionPage t;
    ASSERT_EQ(t.Start(3300, 2550, 1, 1, c.vir, c.family, c.descriptor), 1);
    EXPECT_EQ(t.element.VerticalFactor(), c.factor) << c.family << "/" << c.descriptor;
  }
}

TEST(ExpansionElement, PerPageStateIsReset) {
  ExpansionPage t;
  ASSERT_EQ(t.Start(3300, 2550, 1, 1, 600, 5, 49), 1);
  EXPECT_EQ(t.element.VerticalFactor(), 2u);
  EXPECT_EQ(t.element.Geometry().topSkip, 8);
  QEndPage end;
  ASSERT_EQ(t.element.DataArrived(&end, 0), 1);
  // The next page is listed nowhere and not taller than it is stretched:
  // neither the factor nor the skips of the earlier page apply.
  ASSERT_EQ(t.Start(3300, 2550, 1, 1, 600, 7, 1, 0), 1);
  EXPECT_EQ(t.element.VerticalFactor(), 1u);
  EXPECT_EQ(t.element.Geometry().topSkip, 0);
  t.capture.items.clear();
  t.Line(0, 2550, 4);
  EXPECT_EQ(t.capture.Of(QT_CMYK_CONTONE_RASTER).size(), 1u);
}

TEST(ExpansionElement, LinesThatDoNotFitAreRefused) {
  ExpansionPage t;
  ASSERT_EQ(t.Start(3300, 2550), 1);
  EXPECT_EQ(t.Line(20, 2550, 8), 0);  // more planes than the buffer holds
  EXPECT_EQ(t.Line(20, 2550, 4, 2000), 0);  // not the page's width
  auto errors = t.capture.Of(QT_ERROR);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].errorId, 13);
  EXPECT_EQ(t.Line(20, 2550, 7), 1);
}

TEST(ExpansionElement, RefusedLinesTravelBack) {
  ExpansionPage t;
  ASSERT_EQ(t.Start(3300, 2550, 0, 0), 1);
  t.capture.answer = 0;
  EXPECT_EQ(t.Line(1, 10, 4), 0);
}
