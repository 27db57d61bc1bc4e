// The Pellion halftoning: the level split, the kernels against a plain
// model of their rules, and the element in a small pipeline.
#include <gtest/gtest.h>

#include <diz/qenddoc.h>
#include <diz/qendpage.h>
#include <diz/qerror.h>
#include <diz/qraster.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <mono/factories.h>
#include <mono/pellionhalftone.h>
#include <zyta/pad.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"
#include "pellionmodel.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pellion::Selection;

// A kernel as the element builds it for this row at this scale and width.
std::unique_ptr<Halftone> Build(const char* name, uint32_t scale, uint32_t width, int* ready = nullptr) {
  // Planes follow from the name's prefix: names that start with "CMY2" get 3 and the rest get 4,
  // so "CMYK22_Draft" gets 4. A one-plane name would also get 4, so this helper suits only the
  // three- and four-plane kernels.
  Selection row{name, static_cast<uint8_t>(std::string(name).rfind("CMY2", 0) == 0 ? 3 : 4), RF_CMYKBINARY_CMYK, 0, 7,
                pellion::ScaleRule::kAny};
  HalftoneSetup s;
  // One plane's line in bytes, rounded up to whole bytes: scale 2 at width 37 is 74 bits, (73 >>
  // 3) + 1 = 10 bytes. Scale and width must be at least 1, since 0 - 1 wraps in unsigned
  // arithmetic.
  const uint32_t B = ((scale * width - 1) >> 3) + 1;
  s.scale = scale;
  s.width = width;
  s.planeBytes[0] = s.planeBytes[1] = B;
  s.bytesPerRaster = B * row.planes;
  s.algorithmId = 7;
  std::unique_ptr<Halftone> k(pellion::MakeKernel(row, s));
  // -2 stands for "MakeKernel gave nothing"; otherwise the caller sees Initialize's own answer
  // through `ready`, even when the kernel itself is dropped below.
  const int r = k ? k->Initialize() : -2;
  if (ready) *ready = r;
  if (r != Halftone::kReady) return nullptr;
  return k;
}

TEST(PellionLevelSplit, TableOfEveryLevel) {
  uint8_t t[256][3];
  pellion::FillLevelSplit(t);
  // From level 10 to 20 the first phase stays at 20 while the second catches up: level 15 splits
  // into 20 and 10, which still adds up to 2 x 15. At 20 and in the higher rows here both phases
  // take the level itself.
  const struct {
    int level, p0, p1;
  } rows[] = {{0, 0, 0}, {10, 20, 0}, {11, 20, 2}, {15, 20, 10}, {19, 20, 18}, {20, 20, 20}, {128, 128, 128}, {255, 255, 255}};
  for (const auto& r : rows) {
    EXPECT_EQ(r.p0, t[r.level][0]) << r.level;
    EXPECT_EQ(r.p1, t[r.level][1]) << r.level;
  }
  // The two phases must average to the level, or a split plane would print more or less ink than
  // an unsplit one. The third entry stays 0.
  for (int level = 0; level < 256; ++level) {
    EXPECT_EQ(2 * level, t[level][0] + t[level][1]) << level;
    EXPECT_EQ(0, t[level][2]);
  }
  // The split kernels' start-up thresholds.
  EXPECT_EQ(0, Startup100_1x2[0]);
  // The thresholds are not monotonic: they fall from 950 at level 21 to 747 at level 22, so code
  // must index this table by level and never search it as a sorted one.
  EXPECT_EQ(453, Startup100_1x2[10]);
  EXPECT_EQ(950, Startup100_1x2[21]);
  EXPECT_EQ(747, Startup100_1x2[22]);
  EXPECT_EQ(6502, Startup100_1x2[255]);
}

// ---------------------------------------------------------------------------
// Kernels against the model.

struct KernelCase {
  const char* name;
  // The model's rule for planes 0 to 2 and the one for plane 3. Three-plane cases repeat the
  // colour rule in `black`.
  pellionmodel::Kind colour, black;
  unsigned planes;
  // `draft` picks the model's DraftLine and a single phase per plane; the other two flags are
  // handed to SplitLine and have no effect on a draft case.
  bool blackSplit, tally, draft;
  uint32_t scale;
};

// The first kernel is listed at scales 2 and 4 because the bit layout of a line changes with the
// scale while the name does not.
const KernelCase kKernels[] = {
    {"CMY2_100_Azurline_2", pellionmodel::kSplit100, pellionmodel::kSplit100, 3, false, false, false, 2},
    {"CMY2_100_Azurline_2", pellionmodel::kSplit100, pellionmodel::kSplit100, 3, false, false, false, 4},
    {"CMY2_50_Azurline_2", pellionmodel::kHalf50, pellionmodel::kHalf50, 3, false, false, false, 2},
    {"CMYK22_100100_Azurline_2", pellionmodel::kSplit100, pellionmodel::kFull100, 4, false, false, false, 2},
    {"CMYK22_050100_Azurline_2", pellionmodel::kHalf50, pellionmodel::kFull100, 4, false, false, false, 4},
    {"CMYK22_050050_Azurline_2", pellionmodel::kHalf50, pellionmodel::kHalf50, 4, false, false, false, 2},
    {"CMYK22_100100_Azurline_3", pellionmodel::kSplit100, pellionmodel::kSplit100, 4, true, true, false, 2},
    {"CMYK22_Draft", pellionmodel::kFull100, pellionmodel::kFull100, 4, false, false, true, 1},
};

// Random lines with random spans, both directions, as many lines as make the
// rows and running errors carry: every bit, counter, tally, row entry and
// running error must be the model's. Input and output are exactly sized.
TEST(PellionKernels, EqualTheModelDotForDot) {
  // The fixed seed makes a failure repeat exactly. All cases draw from this one generator, so
  // adding or moving a case changes the random lines of those after it.
  std::mt19937 rng(29);
  for (const KernelCase& c : kKernels) {
    SCOPED_TRACE(std::string(c.name) + " scale " + std::to_string(c.scale));
    // An odd width leaves unused bits in each plane's last byte: 37 pixels at scale 2 fill 74 of
    // 80 bits, at scale 4 148 of 152, and in the draft case 37 of 40.
    const uint32_t w = 37;
    auto k = Build(c.name, c.scale, w);
    ASSERT_NE(nullptr, k);
    const uint32_t B = k->m_ab4PlaneBytes[0];
    pellionmodel::State s;
    // The error rows live in a template base whose arguments differ between kernels, so the test
    // tries each shape and uses the one that matches. A kernel with another shape needs its own
    // cast here, because the lambdas below take <4, 1> as the last choice without a check.
    auto* rows = dynamic_cast<HalftoneErrorRows<4, 2>*>(k.get());
    auto* rows3 = dynamic_cast<HalftoneErrorRows<3, 2>*>(k.get());
    auto* rowsAz3 = dynamic_cast<HalftoneErrorRows<4, 3>*>(k.get());
    auto* rowsDraft = dynamic_cast<HalftoneErrorRows<4, 1>*>(k.get());
    // Returns a copy, not a view, so the model can keep it as its own starting state and later
    // comparisons cover the whole row.
    auto row = [&](unsigned p, unsigned ph) -> std::vector<int16_t> {
      const int16_t* r = rows ? rows->Row(p, ph) : rows3 ? rows3->Row(p, ph) : rowsAz3 ? rowsAz3->Row(p, ph)
                                                                                       : rowsDraft->Row(p, ph);
      const uint32_t n = rows ? rows->RowEntries(p) : rows3 ? rows3->RowEntries(p) : rowsAz3 ? rowsAz3->RowEntries(p)
                                                                                          : rowsDraft->RowEntries(p);
      return std::vector<int16_t>(r, r + n);
    };
    auto running = [&](unsigned p, unsigned ph) -> int16_t {
      return rows ? rows->Running(p, ph) : rows3 ? rows3->Running(p, ph) : rowsAz3 ? rowsAz3->Running(p, ph)
                                                                                 : rowsDraft->Running(p, ph);
    };
    const unsigned phases = c.draft ? 1 : 2;
    // The model starts from the kernel's own initial rows. How those rows are first filled is
    // therefore not tested here, only what each line does to them.
    for (unsigned p = 0; p < c.planes; ++p)
      for (unsigned ph = 0; ph < phases; ++ph) s.rows[p][ph] = row(p, ph);
    // Rows, running errors and dot counts are carried from line to line on both sides, so a wrong
    // value in one line would also disturb the lines after it.
    for (unsigned line = 0; line < 24; ++line) {
      SCOPED_TRACE(line);
      Bytes in(c.planes * w);
      // Light, middle and dark lines, some flat.
      const int base = static_cast<int>(rng() % 256), spread = line % 3 == 0 ? 0 : static_cast<int>(rng() % 256);
      // The values centre on `base`: base 10 with spread 100 gives -40 to 59, clamped to 0 to 59.
      // The test on `spread` also keeps rng() % 0 from being evaluated.
      for (auto& v : in) v = static_cast<uint8_t>(std::clamp(base + (spread ? static_cast<int>(rng() % spread) - spread / 2 : 0), 0, 255));
      // Every fourth line covers the full width. The others take a random half-open span, which
      // may be empty when both ends are equal; `end` can reach w but `start` can only do so
      // through the swap.
      uint32_t start = line % 4 == 0 ? 0 : rng() % w, end = line % 4 == 0 ? w : rng() % (w + 1);
      if (start > end) std::swap(start, end);
      // `expected` starts at 0 and `out` at 0xEE, so a byte the kernel fails to write shows up as
      // a difference, including bytes outside the span.
      Bytes out(k->m_b4BytesPerRaster, 0xEE), expected(out.size());
      // Tallies are per line and are cleared here on both sides. The dot counts are left alone and
      // add up over all 24 lines.
      for (uint32_t& t : k->m_ab4LineDotCounts) t = 0;
      s.tallies[0] = s.tallies[1] = s.tallies[2] = 0;
      ASSERT_EQ(1, k->Convert(in.data(), out.data(), line, start, end));
      if (c.draft)
        pellionmodel::DraftLine(s, w, B, in.data(), expected, line, start, end);
      else
        pellionmodel::SplitLine(s, c.colour, c.black, c.blackSplit, c.tally, c.planes, c.scale, w, B, in.data(),
                                expected, line, start, end);
      ASSERT_EQ(expected, out);
      for (unsigned p = 0; p < c.planes; ++p) {
        EXPECT_EQ(s.counts[p], static_cast<uint32_t>(k->m_ab4DotCount[p])) << p;
        for (unsigned ph = 0; ph < phases; ++ph) {
          ASSERT_EQ(s.rows[p][ph], row(p, ph)) << p << "/" << ph;
          ASSERT_EQ(s.carry[p][ph], running(p, ph)) << p << "/" << ph;
        }
      }
      for (unsigned t = 0; t < 3; ++t) EXPECT_EQ(s.tallies[t], k->m_ab4LineDotCounts[t]) << t;
    }
  }
}

// One dot's decision: an error equal to the threshold gives no dot, one
// more gives one; a level of 0 only fades its error by 31/32 toward zero.
TEST(PellionKernels, ThresholdIsStrictAndLevelZeroFades) {
  // Width 1 at scale 2 needs two bits, so each plane is one byte and `out` holds C, M and Y in its
  // three bytes.
  auto k = Build("CMY2_100_Azurline_2", 2, 1);
  ASSERT_NE(nullptr, k);
  auto& rows = dynamic_cast<HalftoneErrorRows<3, 2>&>(*k);
  const unsigned n = static_cast<unsigned>(rand_nos[0]) % 1024;
  const int threshold = Startup100_1x2[20] + rand_nos[n];
  Bytes in = {20, 0, 0}, out(3);
  for (int extra : {0, 1}) {
    // Level 20 splits into 20 and 20, so the first phase adds 16 x 20 = 320 to its error. Seeding
    // the running error with threshold - 320 lands exactly on the threshold, and `extra` moves it
    // one above.
    rows.Running(0, 0) = static_cast<int16_t>(threshold - 16 * 20 + extra);
    // Entry 1 belongs to pixel 0, with entry 0 to its left. Clearing it keeps error from the row
    // above out of the sum.
    rows.Row(0, 0)[1] = 0;
    k->Convert(in.data(), out.data(), 0, 0, 1);
    // The top bit is the first phase of pixel 0. The second phase's bit is masked off because this
    // test does not set up its error.
    EXPECT_EQ(extra ? 0x80 : 0x00, out[0] & 0x80) << extra;
  }
  // Level 0 on M: e = 1000 fades to 968, the level-0 weights share it.
  for (int e : {1000, -1000}) {
    rows.Running(1, 0) = static_cast<int16_t>(e);
    rows.Row(1, 0)[0] = rows.Row(1, 0)[1] = 0;
    k->Convert(in.data(), out.data(), 0, 0, 1);
    // C++ division truncates toward zero, so 1000 gives 968 and -1000 gives -968; a shift would
    // round the negative case down to -969.
    const int faded = e * 31 / 32;
    EXPECT_EQ(faded >> 2, rows.Row(1, 0)[1]);
    EXPECT_EQ(faded >> 3, rows.Row(1, 0)[0]);
    // The running error takes what the two shares leave, so nothing is lost to rounding: 968 - 242
    // - 121 = 605.
    EXPECT_EQ(faded - (faded >> 2) - (faded >> 3), rows.Running(1, 0));
    EXPECT_EQ(0, out[1]);
  }
}

// Flat levels: the share of positions with a dot follows the level's ink
// (weight x level / 4080 of the positions, split planes too), and the
// three-phase kernel tallies its black dots by phase and full black.
TEST(PellionKernels, FlatLevelsAndBlackTallies) {
  const uint32_t w = 300;
  const struct {
    const char* name;
    unsigned planes;
    uint32_t scale;
    int colourWeight, blackWeight;
  } cases[] = {{"CMY2_100_Azurline_2", 3, 2, 16, 0},       {"CMY2_50_Azurline_2", 3, 2, 8, 0},
               {"CMYK22_100100_Azurline_2", 4, 2, 16, 16}, {"CMYK22_050100_Azurline_2", 4, 4, 8, 16},
               {"CMYK22_050050_Azurline_2", 4, 2, 8, 8},   {"CMYK22_100100_Azurline_3", 4, 2, 16, 16}};
  for (const auto& c : cases)
    for (int level : {12, 64, 128, 200}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(level));
      auto k = Build(c.name, c.scale, w);
      ASSERT_NE(nullptr, k);
      Bytes in(c.planes * w, static_cast<uint8_t>(level)), out(k->m_b4BytesPerRaster);
      for (unsigned line = 0; line < 40; ++line) k->Convert(in.data(), out.data(), line, 0, w);
      // Each pixel offers `scale` positions per line, so scale 2 gives 40 x 2 x 300 = 24000.
      // Counting over 40 lines lets the error diffusion settle.
      const double positions = 40.0 * c.scale * w;
      for (unsigned p = 0; p < c.planes; ++p) {
        const int weight = p < 3 ? c.colourWeight : c.blackWeight;
        // 4080 is 16 x 255, so weight 16 at level 128 expects 2048 / 4080, about half the
        // positions, and weight 8 about a quarter.
        EXPECT_NEAR(weight * level / 4080.0, k->m_ab4DotCount[p] / positions, 0.02) << p;
      }
    }
  // Tallies of the three-phase kernel: level 255 black only in the third,
  // level 100 in the first and second; other kernels none.
  for (int level : {255, 100}) {
    auto k = Build("CMYK22_100100_Azurline_3", 2, 64);
    ASSERT_NE(nullptr, k);
    Bytes in(4 * 64, 0), out(k->m_b4BytesPerRaster);
    // Planes lie one after another in the input, so black begins at 3 x width. The colour planes
    // stay at level 0.
    std::fill(in.begin() + 3 * 64, in.end(), static_cast<uint8_t>(level));
    for (uint32_t& t : k->m_ab4LineDotCounts) t = 0;
    k->Convert(in.data(), out.data(), 0, 0, 64);
    const uint32_t* t = k->m_ab4LineDotCounts;
    if (level == 255) {
      EXPECT_EQ(0u, t[0] + t[1]);
      // The kernel is new and converts a single line, so its running dot count and the line's
      // tallies can be compared directly.
      EXPECT_EQ(static_cast<uint32_t>(k->m_ab4DotCount[3]), t[2]);
      EXPECT_GT(t[2], 0u);
    } else {
      EXPECT_GT(t[0], 0u);
      EXPECT_GT(t[1], 0u);
      EXPECT_EQ(0u, t[2]);
      EXPECT_EQ(static_cast<uint32_t>(k->m_ab4DotCount[3]), t[0] + t[1]);
    }
  }
}

// The draft kernel diffuses two dots per pixel and prints their OR: a dark
// line counts more dots than it sets bits.
TEST(PellionKernels, DraftPrintsOneBitForTwoDots) {
  auto k = Build("CMYK22_Draft", 1, 64);
  ASSERT_NE(nullptr, k);
  Bytes in(4 * 64, 230), out(k->m_b4BytesPerRaster);
  k->Convert(in.data(), out.data(), 1, 0, 64);
  unsigned bits = 0;
  // Only plane 0 is counted: 64 pixels at one bit each fill its first 8 bytes.
  for (unsigned b = 0; b < 8; ++b) bits += static_cast<unsigned>(__builtin_popcount(out[b]));
  // A pixel where both dots fall adds two to the count but sets one bit. Level 230 is dark enough
  // for many such pixels.
  EXPECT_GT(static_cast<unsigned>(k->m_ab4DotCount[0]), bits);
  EXPECT_LE(bits, 64u);
}

// Scales the layouts cannot take are refused before any row is made.
TEST(PellionKernels, RefuseScalesTheirBitsWouldOverrun) {
  const struct {
    const char* name;
    uint32_t scale;
  } refused[] = {{"CMY2_100_Azurline_2", 1}, {"CMY2_50_Azurline_2", 3}, {"CMYK22_100100_Azurline_2", 1},
                 {"CMYK22_100100_Azurline_3", 4}, {"CMYK22_Draft", 2}};
  for (const auto& r : refused) {
    // Checking the reason as well as the null pointer shows that Initialize refused the geometry,
    // not that the name was unknown.
    int ready = 0;
    EXPECT_EQ(nullptr, Build(r.name, r.scale, 10, &ready)) << r.name;
    EXPECT_EQ(Halftone::kBadGeometry, ready) << r.name;
  }
}

// ---------------------------------------------------------------------------
// The element in a small pipeline.

// Keeps each item's type, a copy of each binary raster's fields and bytes,
// and each error item's id.
class Collector : public ZYTA::EObject {
 public:
  // The element's output is copied by value, so a test can look at it after the call that
  // delivered it has returned. Fields that do not apply to an item's type stay 0.
  struct Item {
    unsigned short type;
    Bytes bytes;
    uint32_t pixels = 0, bytesPerRaster = 0, format = 0, tallies[3] = {};
    int32_t errorId = 0;
  };
  int Initialize() override {
    ZYTA::SINKPAD* pad = new ZYTA::SINKPAD(this, 0);
    return AddSinkPad(pad) ? 1 : 0;
  }
  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    Item kept{item->GetType(), {}};
    if (kept.type == QT_CMYK_BINARY_RASTER) {
      // The cast relies on the type check just above it.
      auto* r = static_cast<QCMYKBinaryRaster*>(item);
      kept.bytes.assign(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
      kept.pixels = r->m_b4PixelsPerRaster;
      kept.bytesPerRaster = r->m_b4BytesPerRaster;
      kept.format = r->m_eDIZRasterFormatType;
      for (unsigned t = 0; t < 3; ++t) kept.tallies[t] = r->m_ab4HTDotCounts[t];
    }
    if (kept.type == QT_ERROR) item->m_Properties.GetProperty("ErrorID", &kept.errorId, 0, "Standard");
    items.push_back(kept);
    return answer;
  }
  std::vector<Item> Of(unsigned short type) const {
    std::vector<Item> out;
    for (const Item& i : items)
      if (i.type == type) out.push_back(i);
    return out;
  }
  std::vector<Item> items;
  // The value handed back to the element for every item; a test sets it to 0 to see whether the
  // element returns its sink's answer.
  int answer = 1;
};

struct Page {
  // The defaults select the three-phase kernel at scale 2: descriptor 131 on media 1, printing
  // 1200 dpi from 600 dpi input.
  int32_t descriptor = 131, media = 1, quality = 3, dotCounts = 0;
  uint32_t width = 100, left = 0, right = 0, resolution = 600;
};

class PellionElement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, element.Initialize());
    ASSERT_EQ(1, sink.Initialize());
    // The sink's pad is created by its Initialize, so the link can only be made after that call.
    element.GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));
  }
  int StartPage(const Page& s) {
    QStartPage page;
    auto& p = page.m_Properties;
    p.SetProperty("PrintableWidth", s.width, "Standard");
    p.SetProperty("LeftOverSprayPixels", s.left, "Standard");
    p.SetProperty("RightOverSprayPixels", s.right, "Standard");
    p.SetProperty("HorizontalInputResolution", s.resolution, "Standard");
    p.SetProperty("DotCounts", s.dotCounts, "Standard");
    p.SetProperty("MediaType", s.media, "Standard");
    p.SetProperty("PrintQuality", s.quality, "Standard");
    // The descriptor travels in a property set of its own, apart from the page's other values.
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", s.descriptor, "Standard");
    // Lines cover the printable width plus both oversprays. Line() sizes its data from this
    // member, so StartPage must come first.
    width = s.width + s.left + s.right;
    return element.DataArrived(&page, 0);
  }
  int Line(uint32_t y, uint8_t level, unsigned planes = 4) {
    data.assign(planes * width, level);
    raster.m_pbRasterData = data.data();
    // The bytes belong to the fixture's vector, so the raster must not free them. The pointer is
    // cleared again after the call because the next assign may move the buffer.
    raster.m_fOwnsData = 0;
    raster.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
    raster.m_b4YStart = y;
    raster.m_b4XStartOffsetPixel = 0;
    raster.m_b4XEndOffsetPixel = width;
    const int r = element.DataArrived(&raster, 0);
    raster.m_pbRasterData = nullptr;
    return r;
  }
  int EndPage() {
    QEndPage end;
    return element.DataArrived(&end, 0);
  }
  int32_t OnlyError() {
    const auto errors = sink.Of(QT_ERROR);
    EXPECT_EQ(1u, errors.size());
    // EXPECT_EQ does not stop the test, so an empty list has to be handled here before errors[0]
    // is read.
    return errors.empty() ? 0 : errors[0].errorId;
  }

  pellion::EHalftoneModule element;
  Collector sink;
  QCMYKContoneRaster raster;
  Bytes data;
  uint32_t width = 0;
};

TEST(PellionSelection, ByDescriptorMediaAndQuality) {
  // Most descriptors fix the kernel alone. 66 and 145 use the 050100 kernel on media 1 at quality
  // 3 or 4 and the 050050 one in the other rows here; 131 uses the three-phase kernel on media 1
  // only.
  const struct {
    int32_t descriptor, media, quality;
    const char* kernel;
    unsigned planes, format, resolution, algorithm;
  } rows[] = {
      {5, 0, 0, "K2_100", 1, 11, 300, 1000},
      {6, 1, 3, "CMY2_100", 3, 12, 300, 3002},
      {7, 1, 1, "CMYK22_Draft", 4, 13, 300, 4000},
      {49, 0, 0, "CMY2_100_Azurline_2", 3, 12, 1200, 3010},
      {130, 0, 0, "CMY2_100_Azurline_2", 3, 12, 1200, 3010},
      {152, 0, 0, "CMY2_100_Azurline_2", 3, 12, 1200, 3010},
      {50, 0, 0, "CMYK22_100100", 4, 13, 1200, 4000},
      {64, 0, 0, "K2_050", 1, 11, 2400, 1001},
      {144, 0, 0, "K2_050", 1, 11, 2400, 1001},
      {65, 0, 0, "CMY2_50_Azurline_2", 3, 12, 2400, 3010},
      {143, 0, 0, "CMY2_50_Azurline_2", 3, 12, 2400, 3010},
      {66, 1, 3, "CMYK22_050100_Azurline_2", 4, 13, 2400, 4006},
      {145, 1, 4, "CMYK22_050100_Azurline_2", 4, 13, 2400, 4006},
      {66, 1, 2, "CMYK22_050050_Azurline_2", 4, 13, 2400, 4006},
      {145, 2, 4, "CMYK22_050050_Azurline_2", 4, 13, 2400, 4006},
      {131, 1, 0, "CMYK22_100100_Azurline_3", 4, 13, 1200, 4006},
      {131, 1, 4, "CMYK22_100100_Azurline_3", 4, 13, 1200, 4006},
      {131, 2, 4, "CMYK22_100100_Azurline_2", 4, 13, 1200, 4006},
      {132, 0, 0, "K2_100", 1, 11, 1200, 1000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.descriptor);
    const Selection* s = pellion::SelectKernel(r.descriptor, r.media, r.quality);
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ(r.kernel, s->kernel);
    EXPECT_EQ(r.planes, s->planes);
    EXPECT_EQ(r.format, static_cast<unsigned>(s->format));
    EXPECT_EQ(r.resolution, s->resolution);
    EXPECT_EQ(r.algorithm, s->algorithmId);
  }
  // Mostly direct neighbours of served numbers, such as 4 and 8 around 5 to 7, so a range test
  // that is one too wide would fail here.
  for (int32_t d : {0, 1, 4, 8, 48, 51, 133, 146, 149, 153, -5}) EXPECT_EQ(nullptr, pellion::SelectKernel(d, 1, 3)) << d;
}

TEST(PellionSelection, ServedByTheFactory) {
  FACTORY::HalftonePellionFactory factory;
  std::unique_ptr<ZYTA::EObject> element(factory.CreateElement("EHalftoneModule"));
  EXPECT_NE(nullptr, dynamic_cast<pellion::EHalftoneModule*>(element.get()));
  // Names must match in full and in case: neither a lower-case form nor a longer name that starts
  // the same way is accepted.
  EXPECT_EQ(nullptr, factory.CreateElement("ehalftonemodule"));
  EXPECT_EQ(nullptr, factory.CreateElement("EHalftoneModule2"));
  EXPECT_EQ(nullptr, factory.CreateElement(nullptr));
}

// Every descriptor at 600 dpi input (300 where the mode is 300): the page
// start goes on, every line is one binary raster of the row's layout, and
// only the three-phase kernel hands on black tallies.
TEST_F(PellionElement, EveryDescriptorHalftonesItsLines) {
  const struct {
    int32_t descriptor, media;
    unsigned inPlanes, outPlanes, scale;
    bool tallies;
  } pages[] = {{5, 1, 1, 1, 1, false},  {6, 1, 3, 3, 1, false},   {7, 1, 4, 4, 1, false},   {49, 1, 3, 3, 2, false},
               {50, 1, 4, 4, 2, false}, {64, 1, 1, 1, 4, false},  {65, 1, 3, 3, 4, false},  {66, 1, 4, 4, 4, false},
               {66, 2, 4, 4, 4, false}, {131, 1, 4, 4, 2, true},  {131, 2, 4, 4, 2, false}, {132, 1, 1, 1, 2, false}};
  for (const auto& pg : pages) {
    SCOPED_TRACE(std::to_string(pg.descriptor) + "/" + std::to_string(pg.media));
    // One element serves all the pages in turn, so each StartPage must replace the previous kernel
    // and leave nothing of the old layout behind.
    sink.items.clear();
    Page s;
    s.descriptor = pg.descriptor;
    s.media = pg.media;
    // The scale is the mode's resolution over the input's: 300 / 300 = 1, 1200 / 600 = 2 and 2400
    // / 600 = 4.
    s.resolution = pg.scale == 1 ? 300 : 600;
    s.width = 90;
    s.left = 5;
    s.right = 5;
    ASSERT_EQ(1, StartPage(s));
    ASSERT_EQ(pg.scale, element.Scale());
    for (uint32_t y = 0; y < 4; ++y) ASSERT_EQ(1, Line(y, 180, pg.inPlanes));
    ASSERT_EQ(1, EndPage());
    EXPECT_EQ(nullptr, element.PageKernel());
    const auto rasters = sink.Of(QT_CMYK_BINARY_RASTER);
    ASSERT_EQ(4u, rasters.size());
    // 90 + 5 + 5 = 100 pixels, so a plane takes 13, 25 or 50 bytes at scale 1, 2 or 4.
    const uint32_t B = ((pg.scale * 100 - 1) >> 3) + 1;
    uint32_t tallied = 0;
    for (const auto& r : rasters) {
      EXPECT_EQ(B * pg.outPlanes, r.bytesPerRaster);
      EXPECT_EQ(pg.scale * 100, r.pixels);
      for (uint32_t t : r.tallies) tallied += t;
    }
    EXPECT_EQ(pg.tallies, tallied > 0);
    // The exact list also shows that the page start precedes the first raster, that the page end
    // comes last, and that no error item was sent.
    EXPECT_EQ((std::vector<unsigned short>{QT_START_PAGE, QT_CMYK_BINARY_RASTER, QT_CMYK_BINARY_RASTER,
                                           QT_CMYK_BINARY_RASTER, QT_CMYK_BINARY_RASTER, QT_END_PAGE}),
              [&] {
                std::vector<unsigned short> t;
                for (const auto& i : sink.items) t.push_back(i.type);
                return t;
              }());
  }
}

TEST_F(PellionElement, WidthHundredAtSixHundredWithDescriptor131) {
  ASSERT_EQ(1, StartPage(Page{}));
  EXPECT_EQ(2u, element.Scale());
  ASSERT_EQ(1, Line(0, 100));
  const auto r = sink.Of(QT_CMYK_BINARY_RASTER).at(0);
  // 100 pixels x 2 = 200 bits, or 25 bytes per plane, times 4 planes.
  EXPECT_EQ(100u, r.bytesPerRaster);
  EXPECT_EQ(200u, r.pixels);
  EXPECT_EQ(13u, r.format);
}

TEST_F(PellionElement, PassesOtherItemsOn) {
  QStartDoc doc;
  QEndDoc endDoc;
  QError error;
  sink.answer = 0;
  EXPECT_EQ(0, element.DataArrived(&doc, 0));  // its answer is passed back
  EXPECT_EQ(0, element.DataArrived(&endDoc, 0));
  EXPECT_EQ(1, element.DataArrived(&error, 0));  // 1 whatever passing on gave
  EXPECT_EQ(1, element.DataArrived(nullptr, 0));
  // Both documents and the error reached the sink; the null item did not.
  EXPECT_EQ(3u, sink.items.size());
}

// Refused pages send one error item and keep nothing; a line without a
// kernel answers 0.
TEST_F(PellionElement, RefusesWhatItCannotHalftone) {
  // The scales behind the cases: 1200 / 400 = 3 is odd, 1200 / 300 = 4 is too much for three
  // phases, and 300 / 150 = 2 is too much for draft. In the last case 0xFFFFFFF0 + 100 wraps to 84
  // in 32 bits, a width that would look valid if only the sum were checked.
  const struct {
    const char* what;
    Page page;
    int32_t error;
  } cases[] = {
      {"unknown descriptor", [] { Page p; p.descriptor = 149; return p; }(), 27},
      {"resolution 0", [] { Page p; p.resolution = 0; return p; }(), 14},
      {"resolution above R", [] { Page p; p.resolution = 2400; return p; }(), 14},
      {"width 0", [] { Page p; p.width = 0; return p; }(), 44},
      {"odd scale", [] { Page p; p.descriptor = 49; p.resolution = 400; return p; }(), 44},
      {"three-phase kernel at scale 4", [] { Page p; p.resolution = 300; return p; }(), 44},
      {"draft at scale 2", [] { Page p; p.descriptor = 7; p.resolution = 150; return p; }(), 44},
      {"wrapping width", [] { Page p; p.descriptor = 66; p.width = 0xFFFFFFF0u; p.left = 100; return p; }(), 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.items.clear();
    EXPECT_EQ(0, StartPage(c.page));
    EXPECT_EQ(c.error, OnlyError());
    EXPECT_EQ(0u, sink.Of(QT_START_PAGE).size());
    EXPECT_EQ(nullptr, element.PageKernel());
    // The refused page left no kernel, so the line is turned down and no raster goes out.
    EXPECT_EQ(0, Line(0, 50));
    EXPECT_EQ(0u, sink.Of(QT_CMYK_BINARY_RASTER).size());
  }
}

// "DotCounts": 2 appends one line per page, any other nonzero value keeps
// the last page as seven labelled lines, 65536 (low 16 bits 0) writes none.
TEST_F(PellionElement, DotCountFile) {
  cvntest::TempDir dir;
  setenv("CVN_DEBUG_DIR", dir.path().c_str(), 1);
  const std::string file = dir.path() + "/dotcounts.txt";
  // A missing file reads as no lines, so the check after the first page holds whether the file is
  // absent or empty.
  auto lines = [&] {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  // Input at 300 dpi gives scale 1 for descriptors 5, 6 and 7. A failed ASSERT in here leaves only
  // this lambda, not the whole test.
  auto page = [&](int32_t dotCounts, int32_t descriptor, unsigned planes) {
    Page s;
    s.dotCounts = dotCounts;
    s.descriptor = descriptor;
    s.resolution = 300;
    ASSERT_EQ(1, StartPage(s));
    ASSERT_EQ(1, Line(1, 200, planes));
    ASSERT_EQ(1, EndPage());
  };
  page(65536, 7, 4);
  EXPECT_TRUE(lines().empty());
  for (int i = 0; i < 3; ++i) page(2, 6, 3);
  auto three = lines();
  ASSERT_EQ(3u, three.size());
  for (const auto& l : three) {
    // Seven fields of 15 characters each: six dot counts, then the algorithm number.
    ASSERT_EQ(105u, l.size()) << l;
    std::istringstream fields(l);
    int v[7];
    for (int& f : v) fields >> f;
    EXPECT_GT(v[0], 0);
    EXPECT_EQ(0, v[3] + v[4] + v[5]);  // three planes: no K, c, m
    EXPECT_EQ(3002, v[6]);
  }
  page(1, 5, 1);
  // The three lines appended before are gone, since this mode rewrites the file for each page.
  const auto seven = lines();
  ASSERT_EQ(7u, seven.size());
  const char* labels[] = {"C", "M", "Y", "K", "c", "m", "Algorithm"};
  for (int i = 0; i < 7; ++i) {
    // A label and a value, each right-aligned in 15 characters.
    ASSERT_EQ(30u, seven[i].size());
    EXPECT_EQ(std::string(15 - std::strlen(labels[i]), ' ') + labels[i], seven[i].substr(0, 15));
  }
  EXPECT_EQ("           1000", seven[6].substr(15));
  EXPECT_EQ("              0", seven[0].substr(15));  // a black page has no C
  // The variable belongs to the whole process, so it is removed before other tests run.
  unsetenv("CVN_DEBUG_DIR");
}

}  // namespace
