// Image sharpening: flat pages, kept extremes, the line delay and flush
// order, an edge golden, and the element around it.
#include <gtest/gtest.h>

#include <diz/qendpage.h>
#include <diz/qstartpage.h>

#include <memory>
#include <random>
#include <string>

#include "capture.h"
#include "dizcolor/eimagesharpen.h"
#include "dizcolor/sharpen.h"

using dizcolor::RasterFields;
using dizcolor::Sharpener;

namespace {

struct Sent {
  uint32_t y;
  std::vector<uint8_t> data;
};
struct Collect : dizcolor::SharpenSink {
  int SendLine(const RasterFields& f, unsigned char* data) override {
    sent.push_back({f.yStart, std::vector<uint8_t>(data, data + f.bytesPerRaster)});
    return answer;
  }
  std::vector<Sent> sent;
  int answer = 1;
};

std::vector<uint8_t> RgbLine(uint32_t width, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> line(3 * static_cast<size_t>(width));
  for (uint32_t p = 0; p < width; ++p) line[3 * p] = r, line[3 * p + 1] = g, line[3 * p + 2] = b;
  return line;
}

RasterFields Fields(uint32_t y, uint32_t width) {
  RasterFields f;
  f.format = 1;
  f.yStart = y;
  f.xEndOffset = width;
  f.pixelsPerRaster = width;
  f.bytesPerRaster = 3 * width;
  return f;
}

}  // namespace

TEST(Sharpen, KernelForStrength) {
  Sharpener s;
  ASSERT_TRUE(s.Begin(1, 8, 5));
  const double* k = s.Kernel();
  EXPECT_DOUBLE_EQ(k[0], -0.05);
  EXPECT_DOUBLE_EQ(k[6], 0.0);
  EXPECT_DOUBLE_EQ(k[7], 0.2);
  EXPECT_DOUBLE_EQ(k[12], 1.0);
  double sum = 0;
  for (int i = 0; i < 25; ++i) sum += k[i];
  EXPECT_NEAR(sum, 1.0, 1e-12);
  ASSERT_TRUE(s.Begin(1, 8, 10));
  EXPECT_DOUBLE_EQ(s.Kernel()[0], -0.10);  // "Sharpness" 10 doubles the outer values
  EXPECT_FALSE(s.Begin(0, 8, 5));
  EXPECT_FALSE(s.Begin(8, 8, 5));
  EXPECT_FALSE(s.Begin(1, 0, 5));
}

TEST(Sharpen, FlatGreyPagesAndExtremesStay) {
  for (uint8_t v : {0, 1, 64, 100, 128, 200, 254, 255}) {
    Sharpener s;
    ASSERT_TRUE(s.Begin(1, 40, 5));
    Collect out;
    auto line = RgbLine(40, v, v, v);
    for (uint32_t y = 0; y < 20; ++y) ASSERT_EQ(s.TakeLine(Fields(y, 40), line.data(), out), 1);
    ASSERT_EQ(s.Flush(out), 1);
    ASSERT_EQ(out.sent.size(), 20u);
    for (const auto& l : out.sent) EXPECT_EQ(l.data, line) << int(v);
  }
}

TEST(Sharpen, ZeroAndFullComponentsNeverChange) {
  // A strong edge between saturated colours: every 0 and 255 stays.
  Sharpener s;
  ASSERT_TRUE(s.Begin(1, 32, 40));
  Collect out;
  std::vector<uint8_t> line;
  for (uint32_t p = 0; p < 32; ++p) {
    if (p < 16) line.insert(line.end(), {255, 0, 90});
    else line.insert(line.end(), {0, 255, 160});
  }
  for (uint32_t y = 0; y < 16; ++y) s.TakeLine(Fields(y, 32), line.data(), out);
  s.Flush(out);
  ASSERT_EQ(out.sent.size(), 16u);
  bool changed = false;
  for (const auto& l : out.sent)
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == 0 || line[i] == 255) {
        EXPECT_EQ(l.data[i], line[i]);
      }
      changed = changed || l.data[i] != line[i];
    }
  EXPECT_TRUE(changed);
}

TEST(Sharpen, DelayAndFlushOrder) {
  Sharpener s;
  ASSERT_TRUE(s.Begin(1, 4, 5));
  Collect out;
  std::vector<std::vector<uint8_t>> lines;
  for (uint8_t y = 0; y < 6; ++y) lines.push_back(RgbLine(4, static_cast<uint8_t>(10 * y + 1), 7, 7));
  std::vector<size_t> sentAfter;
  for (uint32_t y = 0; y < 6; ++y) {
    s.TakeLine(Fields(y, 4), lines[y].data(), out);
    sentAfter.push_back(out.sent.size());
  }
  EXPECT_EQ(sentAfter, (std::vector<size_t>{0, 0, 0, 0, 1, 2}));
  s.Flush(out);
  ASSERT_EQ(out.sent.size(), 6u);
  for (uint32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(out.sent[y].y, y);
    EXPECT_EQ(out.sent[y].data, lines[y]);  // a six-line page is sent unsharpened
  }
}

TEST(Sharpen, GapSendsWhatIsHeldAndRestarts) {
  Sharpener s;
  ASSERT_TRUE(s.Begin(1, 4, 5));
  Collect out;
  auto line = RgbLine(4, 9, 9, 9);
  for (uint32_t y = 0; y < 9; ++y) s.TakeLine(Fields(y, 4), line.data(), out);
  EXPECT_EQ(out.sent.size(), 5u);  // lines 0 to 4
  s.TakeLine(Fields(20, 4), line.data(), out);  // count 9, not line 9
  ASSERT_EQ(out.sent.size(), 10u);
  std::vector<uint32_t> ys;
  for (const auto& l : out.sent) ys.push_back(l.y);
  EXPECT_EQ(ys, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 20}));
  // After the restart the next lines are delayed again.
  s.TakeLine(Fields(21, 4), line.data(), out);
  EXPECT_EQ(out.sent.size(), 10u);
  s.Flush(out);
  EXPECT_EQ(out.sent.size(), 11u);
  EXPECT_EQ(out.sent.back().y, 21u);
}

TEST(Sharpen, FailedPushStops) {
  Sharpener s;
  ASSERT_TRUE(s.Begin(1, 4, 5));
  Collect out;
  auto line = RgbLine(4, 9, 9, 9);
  for (uint32_t y = 0; y < 5; ++y) s.TakeLine(Fields(y, 4), line.data(), out);
  out.answer = 0;
  EXPECT_EQ(s.Flush(out), 0);
  EXPECT_EQ(out.sent.size(), 2u);  // line 0 went, line 1 was refused, the rest stay held
}

TEST(Sharpen, EdgeGolden) {
  // Grey 200 on the left half, grey 50 on the right, 16 pixels, strength 5.
  // Reviewed by hand: the column sums of the kernel are -0.25, 0.1, 1.3,
  // 0.1, -0.25, so on identical rows the detail at half-column j is
  // -0.25 L(j-2) + 0.1 L(j-1) + 1.3 L(j) + 0.1 L(j+1) - 0.25 L(j+2) - L(j)
  // with L = 200 for j 0..3, 50 for j 4..7 and 255 at j = 8 (past the span):
  // j 2: +37.5, j 3: +22.5, j 4: -22.5, j 5: -37.5. Grey stays grey, so
  // pixels 4,5 become 237, 6,7 222, 8,9 27, 10,11 12; columns 0,1 and 6,7
  // are not filtered.
  Sharpener s;
  ASSERT_TRUE(s.Begin(1, 16, 5));
  Collect out;
  std::vector<uint8_t> line;
  for (uint32_t p = 0; p < 16; ++p) {
    const uint8_t v = p < 8 ? 200 : 50;
    line.insert(line.end(), {v, v, v});
  }
  for (uint32_t y = 0; y < 10; ++y) s.TakeLine(Fields(y, 16), line.data(), out);
  ASSERT_EQ(out.sent.size(), 6u);
  const uint8_t expect[16] = {200, 200, 200, 200, 237, 237, 222, 222, 27, 27, 12, 12, 50, 50, 50, 50};
  for (uint32_t y : {4u, 5u}) {
    ASSERT_EQ(out.sent[y].y, y);
    for (uint32_t p = 0; p < 16; ++p)
      for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(out.sent[y].data[3 * p + c], expect[p]) << "line " << y << " pixel " << p;
  }
  EXPECT_EQ(out.sent[3].data, line);
}

TEST(Sharpen, LayoutsFindTheirComponents) {
  // The same grey edge in every layout gives the same sharpened values; the
  // fourth byte (or plane) is never touched.
  for (uint32_t layout = 1; layout <= 7; ++layout) {
    const uint32_t w = 16;
    std::vector<uint8_t> line(Sharpener::LineSize(layout, w), 33);
    auto set = [&](uint32_t p, uint8_t v) {
      switch (layout) {
        case 1: case 2: line[3 * p] = line[3 * p + 1] = line[3 * p + 2] = v; break;
        case 3: line[4 * p + 1] = line[4 * p + 2] = line[4 * p + 3] = v; break;
        case 4: case 5: line[4 * p] = line[4 * p + 1] = line[4 * p + 2] = v; break;
        default: line[p] = line[w + p] = line[2 * w + p] = v; break;
      }
    };
    for (uint32_t p = 0; p < w; ++p) set(p, p < 8 ? 200 : 50);
    Sharpener s;
    ASSERT_TRUE(s.Begin(layout, w, 5));
    Collect out;
    for (uint32_t y = 0; y < 10; ++y) {
      RasterFields f = Fields(y, w);
      f.format = layout;
      f.bytesPerRaster = static_cast<uint32_t>(line.size());
      s.TakeLine(f, line.data(), out);
    }
    ASSERT_EQ(out.sent.size(), 6u);
    auto changed = line;
    for (uint32_t p = 4; p < 12; ++p) set(p, p < 6 ? 237 : p < 8 ? 222 : p < 10 ? 27 : 12);
    EXPECT_EQ(out.sent[4].data, line) << "layout " << layout;
    line = changed;
  }
}

namespace {

// The filter as the formulas read, one pixel and one kernel coefficient at a
// time, for a page without gaps: every even line n from 8 on filters lines
// n - 4 and n - 3 with the luminance of the even lines n - 8 .. n, taken
// before any of them was filtered.
std::vector<std::vector<uint8_t>> ReferencePage(const std::vector<std::vector<uint8_t>>& lines,
                                                const std::vector<RasterFields>& fields, uint32_t layout, uint32_t w,
                                                uint32_t strength) {
  auto offsets = [&](uint32_t p, uint32_t* r, uint32_t* g, uint32_t* b) {
    switch (layout) {
      case 1: *r = 3 * p, *g = 3 * p + 1, *b = 3 * p + 2; break;
      case 2: *r = 3 * p + 2, *g = 3 * p + 1, *b = 3 * p; break;
      case 3: *r = 4 * p + 1, *g = 4 * p + 2, *b = 4 * p + 3; break;
      case 4: case 5: *r = 4 * p, *g = 4 * p + 1, *b = 4 * p + 2; break;
      default: *r = p, *g = w + p, *b = 2 * w + p; break;
    }
  };
  double kernel[25];
  const double st = strength;
  for (int i = 0; i < 25; ++i) kernel[i] = -st / 100.0;
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) kernel[a * 5 + b] = 0.0;
  kernel[7] = kernel[17] = kernel[11] = kernel[13] = st / 25.0;
  kernel[12] = 1.0;
  const size_t count = lines.size();
  std::vector<std::vector<double>> lum(count);
  for (size_t k = 0; k < count; k += 2) {
    lum[k].assign(w / 2 + 1, 255.0);
    const uint32_t s0 = fields[k].xStartOffset + (fields[k].xStartOffset & 1u), e0 = fields[k].xEndOffset;
    for (uint32_t p = 0; p < w; p += 2) {
      uint32_t r, g, b;
      offsets(p, &r, &g, &b);
      if (p >= s0 && p < e0) lum[k][p / 2] = 0.299 * lines[k][r] + 0.587 * lines[k][g] + 0.114 * lines[k][b];
    }
    for (uint32_t p = e0; p <= w; p += 2) lum[k][p / 2] = 255.0;
  }
  auto keep = [](double v, uint8_t old) -> uint8_t {
    v += 1e-7;
    const int n = v <= -1.0 ? -1 : (v >= 256.0 ? 256 : static_cast<int>(v));
    if (n < 0 || old == 0) return 0;
    if (n > 255 || old == 255) return 255;
    return static_cast<uint8_t>(n);
  };
  std::vector<std::vector<uint8_t>> out = lines;
  for (size_t n = 8; n < count; n += 2) {
    const int64_t start = (fields[n - 4].xStartOffset + 1) / 2;
    const int64_t stop = static_cast<int64_t>(fields[n - 4].xEndOffset / 2) - 2;
    for (int64_t j = start + 2; j < stop; ++j) {
      double d = 0.0;
      for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b) d += kernel[a * 5 + b] * lum[n - 8 + 2 * a][j - 2 + b];
      d -= lum[n - 4][j];
      for (size_t k = n - 4; k <= n - 3; ++k)
        for (uint32_t p = static_cast<uint32_t>(2 * j); p <= static_cast<uint32_t>(2 * j + 1); ++p) {
          uint32_t ro, go, bo;
          offsets(p, &ro, &go, &bo);
          const double r = lines[k][ro], g = lines[k][go], b = lines[k][bo];
          const double y = 0.299 * r + 0.587 * g + 0.114 * b + d;
          const double cr = 0.5 * r - 0.4187 * g - 0.0813 * b;
          const double cb = -0.1687 * r - 0.3313 * g + 0.5 * b;
          out[k][ro] = keep(y + 1.402 * cr, lines[k][ro]);
          out[k][go] = keep(y - 0.34414 * cb - 0.71414 * cr, lines[k][go]);
          out[k][bo] = keep(y + 1.772 * cb, lines[k][bo]);
        }
    }
  }
  return out;
}

}  // namespace

TEST(Sharpen, SameBytesAsTheFormulas) {
  // Random pages in every layout and at several strengths, with spans that
  // change from line to line: the sharpener's output is the formulas' to the
  // byte (the detail is summed several columns at a time and pixels are
  // sharpened several at a time, with and without the wider vectors).
  struct Case {
    uint32_t layout, width, strength;
  };
  const Case cases[] = {{1, 203, 5}, {2, 64, 10}, {3, 97, 5},  {4, 130, 37},
                        {5, 41, 5},  {6, 88, 5},  {7, 57, 100}, {1, 300, 0}};
  std::mt19937 rng(3);
  for (int round = 0; round < 2; ++round) {
    Sharpener::AllowWideVectors(round == 0);
    for (const Case& c : cases) {
      SCOPED_TRACE("layout " + std::to_string(c.layout) + " strength " + std::to_string(c.strength));
      const uint32_t lineSize = Sharpener::LineSize(c.layout, c.width);
      std::vector<std::vector<uint8_t>> lines;
      std::vector<RasterFields> fields;
      for (uint32_t y = 0; y < 31; ++y) {
        std::vector<uint8_t> line(lineSize);
        for (auto& v : line) {
          const uint32_t x = rng() % 10;
          v = x == 0 ? 0 : x == 1 ? 255 : static_cast<uint8_t>(rng());  // some pure components
        }
        RasterFields f = Fields(y, c.width);
        f.format = c.layout;
        f.bytesPerRaster = lineSize;
        f.xStartOffset = rng() % 3 == 0 ? static_cast<uint32_t>(rng() % (c.width / 3)) : 0;
        f.xEndOffset = rng() % 3 == 0 ? c.width - static_cast<uint32_t>(rng() % (c.width / 3)) : c.width;
        lines.push_back(line);
        fields.push_back(f);
      }
      Sharpener s;
      ASSERT_TRUE(s.Begin(c.layout, c.width, c.strength));
      Collect out;
      for (uint32_t y = 0; y < lines.size(); ++y) ASSERT_EQ(s.TakeLine(fields[y], lines[y].data(), out), 1);
      ASSERT_EQ(s.Flush(out), 1);
      const auto expect = ReferencePage(lines, fields, c.layout, c.width, c.strength);
      ASSERT_EQ(out.sent.size(), expect.size());
      for (size_t y = 0; y < expect.size(); ++y) EXPECT_EQ(out.sent[y].data, expect[y]) << "line " << y;
    }
  }
  Sharpener::AllowWideVectors(true);
}

// ---- the element ------------------------------------------------------------

namespace {

struct SharpenPage {
  EImageSharpen element;
  Capture capture;
  QRGBContoneRaster raster;
  std::vector<uint8_t> buffer;
  SharpenPage() { Join(element, capture); }
  int Start(uint32_t level, uint32_t width, uint32_t layout = 1) {
    QStartPage page;
    page.m_Properties.SetProperty("ImageSharpeningLevel", level, "Standard");
    page.m_Properties.SetProperty("PrintableWidth", width, "Standard");
    page.m_Properties.SetProperty("DIZRasterFormat", layout, "Standard");
    return element.DataArrived(&page, 0);
  }
  int Line(uint32_t y, const std::vector<uint8_t>& data, uint32_t pixels) {
    buffer = data;
    FillRaster(raster, 1, y, buffer.data(), static_cast<uint32_t>(buffer.size()), pixels, 0, pixels);
    return element.DataArrived(&raster, 0);
  }
  int End() {
    QEndPage end;
    return element.DataArrived(&end, 0);
  }
};

}  // namespace

TEST(SharpenElement, LevelsTurnSharpeningOn) {
  for (uint32_t level : {0u, 3u, 11u, 12u}) {
    SharpenPage t;
    ASSERT_EQ(t.Start(level, 8), 1);
    EXPECT_EQ(t.element.SharpeningOn(), level >= 1 && level <= 11) << level;
    t.Line(0, RgbLine(8, 1, 2, 3), 8);
    // Off: the line passes at once; on: it is held.
    EXPECT_EQ(t.capture.Of(QT_RGB_CONTONE_RASTER).size(), level >= 1 && level <= 11 ? 0u : 1u);
    EXPECT_EQ(t.End(), 1);
    EXPECT_EQ(t.capture.Of(QT_RGB_CONTONE_RASTER).size(), 1u);
    EXPECT_EQ(t.capture.Of(QT_START_PAGE).size(), 1u);
    EXPECT_EQ(t.capture.Of(QT_END_PAGE).size(), 1u);
    EXPECT_FALSE(t.element.SharpeningOn());
  }
}

TEST(SharpenElement, SharpnessPropertyWinsAndGrayPassesThrough) {
  SharpenPage t;
  t.element.m_Properties.SetProperty("Sharpness", 10u, "EImageSharpen");
  ASSERT_EQ(t.Start(0, 8), 1);
  EXPECT_TRUE(t.element.SharpeningOn());
  SharpenPage gray;
  ASSERT_EQ(gray.Start(5, 8, 8), 1);
  EXPECT_FALSE(gray.element.SharpeningOn());
  EXPECT_EQ(gray.capture.Of(QT_START_PAGE).size(), 1u);
}

TEST(SharpenElement, NarrowLinesPassAndLinesThatDoNotFitAreRefused) {
  SharpenPage t;
  ASSERT_EQ(t.Start(5, 8), 1);
  // A line of 4 pixels on an 8-pixel page: taken and sent on with its own
  // pixel count; it goes on from its slot, so it carries the slot's size.
  ASSERT_EQ(t.Line(0, RgbLine(4, 1, 2, 3), 4), 1);
  // Padded beyond a page line: only a page line is kept.
  auto padded = RgbLine(8, 4, 5, 6);
  padded.resize(padded.size() + 5, 9);
  ASSERT_EQ(t.Line(1, padded, 8), 1);
  EXPECT_EQ(t.End(), 1);
  auto lines = t.capture.Of(QT_RGB_CONTONE_RASTER);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].pixels, 4u);
  EXPECT_EQ(lines[0].bytes, 24u);
  std::vector<uint8_t> first = RgbLine(4, 1, 2, 3);
  first.resize(24, 0);
  EXPECT_EQ(lines[0].data, first);
  EXPECT_EQ(lines[1].pixels, 8u);
  EXPECT_EQ(lines[1].bytes, 24u);
  EXPECT_EQ(lines[1].data, RgbLine(8, 4, 5, 6));
  EXPECT_TRUE(t.capture.Of(QT_ERROR).empty());

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t pixels, start, end;
  } cases[] = {
      {"fewer bytes than its pixels take", RgbLine(3, 1, 2, 3), 4, 0, 4},
      {"span past the page", RgbLine(9, 1, 2, 3), 9, 0, 9},
      {"span backwards", RgbLine(8, 1, 2, 3), 8, 5, 4},
  };
  for (const Case& c : cases) {
    SharpenPage r;
    ASSERT_EQ(r.Start(5, 8), 1);
    r.buffer = c.data;
    FillRaster(r.raster, 1, 0, r.buffer.data(), static_cast<uint32_t>(r.buffer.size()), c.pixels, c.start, c.end);
    EXPECT_EQ(r.element.DataArrived(&r.raster, 0), 0) << c.name;
    auto errors = r.capture.Of(QT_ERROR);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0].errorId, 13);
  }
}
