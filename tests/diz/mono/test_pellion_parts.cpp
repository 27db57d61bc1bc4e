// Planes that share no error: the Pellion kernels with a full black convert
// their colour planes and their black apart, in either order, into the
// bytes and counts of one Convert; and the element, given threads, converts
// a band of lines in those parts side by side and sends on the items of the
// one-thread run. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <diz/qendpage.h>
#include <diz/qerror.h>
#include <diz/qraster.h>
#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <mono/pellionhalftone.h>
#include <zyta/pad.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<Halftone> Build(const char* name, uint32_t scale, uint32_t width) {
  const pellion::Selection row{name, 4, RF_CMYKBINARY_CMYK, 0, 7, pellion::ScaleRule::kAny};
  HalftoneSetup s;
  const uint32_t B = ((scale * width - 1) >> 3) + 1;
  s.scale = scale;
  s.width = width;
  s.planeBytes[0] = s.planeBytes[1] = B;
  s.bytesPerRaster = 4 * B;
  s.algorithmId = 7;
  std::unique_ptr<Halftone> k(pellion::MakeKernel(row, s));
  if (!k || k->Initialize() != Halftone::kReady) return nullptr;
  return k;
}

TEST(PellionParts, ColourAndFullBlackApartGiveOneConvertsDots) {
  for (const char* name : {"CMYK22_100100_Azurline_2", "CMYK22_050100_Azurline_2", "CMYK22_050050_Azurline_2"})
    for (uint32_t scale : {2u, 4u}) {
      SCOPED_TRACE(std::string(name) + " scale " + std::to_string(scale));
      const uint32_t w = 41;
      auto whole = Build(name, scale, w), parted = Build(name, scale, w);
      ASSERT_TRUE(whole && parted);
      EXPECT_EQ(2u, parted->Parts());
      std::mt19937 rng(7);
      for (unsigned line = 0; line < 24; ++line) {
        SCOPED_TRACE(line);
        Bytes in(4 * w);
        for (auto& v : in) v = static_cast<uint8_t>(rng());
        const uint32_t start = line % 4 == 0 ? 0 : rng() % w, end = line % 5 == 0 ? start : w - rng() % 3;
        Bytes one(whole->m_b4BytesPerRaster, 0xEE), two(one.size(), 0xEE);
        ASSERT_EQ(1, whole->Convert(in.data(), one.data(), line, start, end));
        // Black first on odd lines: the parts do not depend on their order.
        for (unsigned part : {line % 2, 1 - line % 2})
          ASSERT_EQ(1, parted->ConvertPart(part, in.data(), two.data(), line, start, end));
        ASSERT_EQ(one, two);
      }
      for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(whole->m_ab4DotCount[p], parted->m_ab4DotCount[p]) << p;
    }
  // The other kernels have no parts; part 0 is the whole line.
  auto tallied = Build("CMYK22_100100_Azurline_3", 2, 10);
  ASSERT_TRUE(tallied);
  EXPECT_EQ(1u, tallied->Parts());
}

class Collector : public ZYTA::EObject {
 public:
  struct Item {
    unsigned short type;
    Bytes bytes;
    uint32_t yStart = 0, tallies[3] = {};
  };
  int Initialize() override { return AddSinkPad(new ZYTA::SINKPAD(this, 0)) ? 1 : 0; }
  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    Item kept{item->GetType(), {}};
    if (kept.type == QT_CMYK_BINARY_RASTER) {
      auto* r = static_cast<QCMYKBinaryRaster*>(item);
      kept.bytes.assign(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
      kept.yStart = r->m_b4YStart;
      for (unsigned t = 0; t < 3; ++t) kept.tallies[t] = r->m_ab4HTDotCounts[t];
    }
    items.push_back(kept);
    return answer;
  }
  std::vector<Item> items;
  int answer = 1;
};

struct PageRun {
  std::vector<Collector::Item> items;
  std::vector<int> answers;
};

// One page of `lines` random lines of the descriptor (a stray item after
// line 40) through an element given `threads`; the sink refuses from line
// `refuseFrom` on.
PageRun RunPage(int32_t descriptor, int32_t media, int32_t quality, uint32_t threads, uint32_t lines,
            uint32_t refuseFrom = UINT32_MAX) {
  pellion::EHalftoneModule element;
  Collector sink;
  EXPECT_EQ(1, element.Initialize());
  EXPECT_EQ(1, sink.Initialize());
  element.GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));
  element.GetProperties()->SetProperty("Threads", threads, "Standard");
  PageRun run;
  const uint32_t width = 53;
  QStartPage page;
  auto& p = page.m_Properties;
  p.SetProperty("PrintableWidth", width, "Standard");
  p.SetProperty("HorizontalInputResolution", 600u, "Standard");
  p.SetProperty("MediaType", media, "Standard");
  p.SetProperty("PrintQuality", quality, "Standard");
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", descriptor, "Standard");
  run.answers.push_back(element.DataArrived(&page, 0));
  std::mt19937 rng(descriptor);
  QCMYKContoneRaster raster;
  Bytes data;
  for (uint32_t y = 0; y < lines; ++y) {
    if (y == refuseFrom) sink.answer = 0;
    data.resize(4 * width);
    for (auto& v : data) v = static_cast<uint8_t>(rng());
    raster.m_pbRasterData = data.data();
    raster.m_fOwnsData = 0;
    raster.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
    raster.m_b4YStart = y;
    raster.m_b4XStartOffsetPixel = y % 3;
    raster.m_b4XEndOffsetPixel = width - y % 4;
    run.answers.push_back(element.DataArrived(&raster, 0));
    raster.m_pbRasterData = nullptr;
    if (y == 40) {
      QError note;
      run.answers.push_back(element.DataArrived(&note, 0));
    }
  }
  QEndPage end;
  run.answers.push_back(element.DataArrived(&end, 0));
  run.items = sink.items;
  return run;
}

void ExpectSame(const PageRun& a, const PageRun& b) {
  ASSERT_EQ(a.items.size(), b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.items[i].type, b.items[i].type);
    EXPECT_EQ(a.items[i].yStart, b.items[i].yStart);
    EXPECT_EQ(a.items[i].bytes, b.items[i].bytes);
    for (unsigned t = 0; t < 3; ++t) EXPECT_EQ(a.items[i].tallies[t], b.items[i].tallies[t]);
  }
}

TEST(PellionElementThreads, ThreadedPagesSendTheItemsOfTheOneThreadPage) {
  // Full black beside the colour (two parts) at two scales; the tallied
  // three-phase kernel (no parts: line by line).
  const struct {
    int32_t descriptor, media, quality;
  } pages[] = {{131, 2, 4}, {66, 1, 3}, {66, 1, 2}, {131, 1, 4}};
  for (const auto& pg : pages) {
    SCOPED_TRACE(std::to_string(pg.descriptor) + "/" + std::to_string(pg.media) + "/" + std::to_string(pg.quality));
    const PageRun one = RunPage(pg.descriptor, pg.media, pg.quality, 1, 75);
    for (uint32_t threads : {2u, 5u}) {
      const PageRun many = RunPage(pg.descriptor, pg.media, pg.quality, threads, 75);
      ExpectSame(one, many);
      for (int answer : many.answers) EXPECT_EQ(1, answer);
    }
  }
}

TEST(PellionElementThreads, ARefusedLineFailsThePushThatSendsItsBand) {
  // Fewer lines than a band: only the page end sends them on.
  const uint32_t lines = HalftoneBand::kLines - 2, refused = lines / 2;
  const PageRun one = RunPage(66, 1, 3, 1, lines, refused);
  const PageRun many = RunPage(66, 1, 3, 2, lines, refused);
  EXPECT_EQ(0, one.answers[1 + refused]);
  for (size_t i = 0; i + 1 < many.answers.size(); ++i) EXPECT_EQ(1, many.answers[i]) << i;
  EXPECT_EQ(0, many.answers.back());
  ExpectSame(one, many);
}

}  // namespace
