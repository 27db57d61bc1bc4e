// Lines that share no error: every kernel the catalog gives several line
// chains makes, with one kernel per chain, the dots of one kernel given every
// line; and the element, given threads, converts a band of lines on them and
// sends on the items of the one-thread run. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <diz/qendpage.h>
#include <diz/qraster.h>
#include <diz/qstartpage.h>

#include <string>
#include <vector>

#include "capture.h"
#include "halftonetest.h"
#include "pa08/ehalftonemodule.h"
#include "pa08/halftonekernels.h"

namespace {

using ht::Bytes;

// A kernel of the entry at the first scale it serves, or null.
std::unique_ptr<Halftone> AtAnyScale(const HalftoneKernelEntry& entry, uint32_t width, uint32_t* scale) {
  for (uint32_t s : {2u, 4u, 1u}) {
    std::unique_ptr<Halftone> k(entry.make(ht::SetupFor(entry, s, width)));
    if (k && k->Initialize() == Halftone::kReady) {
      *scale = s;
      return k;
    }
  }
  return nullptr;
}

// Lines y0 ... y0 + count - 1 of random contone with ragged spans (some
// empty), through one kernel and through `chains` kernels; true when every
// line's bytes and every dot counter agree.
bool ChainsAgree(const HalftoneKernelEntry& entry, unsigned chains) {
  const uint32_t width = 37, y0 = 5, count = 27;
  uint32_t scale = 0;
  std::unique_ptr<Halftone> whole = AtAnyScale(entry, width, &scale);
  EXPECT_TRUE(whole) << entry.name;
  if (!whole) return false;
  std::vector<std::unique_ptr<Halftone>> parts;
  for (unsigned c = 0; c < chains; ++c) {
    parts.emplace_back(entry.make(ht::SetupFor(entry, scale, width)));
    EXPECT_EQ(Halftone::kReady, parts.back()->Initialize());
  }
  bool same = true;
  for (uint32_t y = y0; y < y0 + count; ++y) {
    const Bytes in = ht::Random(size_t{entry.inputPlanes} * width, y, 0, 255);
    const uint32_t start = y % 5 == 0 ? 9 : y % 3, end = y % 7 == 0 ? start : width - y % 4;
    same = ht::Convert(*whole, in, y, start, end) == ht::Convert(*parts[y % chains], in, y, start, end) && same;
  }
  for (unsigned plane = 0; plane < HT_PLANE_COUNT; ++plane) {
    uint32_t sum = 0;
    for (const auto& k : parts) sum += static_cast<uint32_t>(k->m_ab4DotCount[plane]);
    same = static_cast<uint32_t>(whole->m_ab4DotCount[plane]) == sum && same;
  }
  return same;
}

TEST(HalftoneLineChains, OneKernelPerChainMakesTheDotsOfOneKernel) {
  unsigned count = 0;
  const HalftoneKernelEntry* kernels = HalftoneKernels(&count);
  unsigned chained = 0;
  for (unsigned i = 0; i < count; ++i) {
    const HalftoneKernelEntry& entry = kernels[i];
    if (!entry.make || entry.lineChains <= 1) continue;
    ++chained;
    EXPECT_TRUE(ChainsAgree(entry, entry.lineChains)) << entry.name;
  }
  EXPECT_GT(chained, 0u);
}

// The comparison sees a shared error: kernels whose lines all walk one row
// per plane, split as if they were two chains, make other dots.
TEST(HalftoneLineChains, KernelsWhoseLinesShareRowsAreNotChained) {
  for (const char* name : {"K2_100", "CMY2_100", "CMYK22_100050", "CMYKcm22_100050Coupled"}) {
    const HalftoneKernelEntry* entry = FindHalftoneKernel(name);
    ASSERT_NE(nullptr, entry);
    EXPECT_LE(entry->lineChains, 1u) << name;
    EXPECT_FALSE(ChainsAgree(*entry, 2)) << name;
  }
}

// ---------------------------------------------------------------------------
// The element with threads.

struct PageRun {
  std::vector<Captured> items;
  std::vector<int> answers;
  std::string dotCounts;
};

// One page of `lines` lines of descriptor `descriptor` (with a stray item in
// the middle) through an element given `threads`; the sink refuses
// everything from raster `refuseFrom` on.
PageRun RunPage(int32_t descriptor, uint32_t resolution, uint32_t threads, uint32_t lines,
                uint32_t refuseFrom = UINT32_MAX) {
  ht::DebugDir debug;
  EHalftoneModule element;
  Capture capture;
  Join(element, capture);
  element.GetProperties()->SetProperty("Threads", threads, "Standard");
  PageRun run;
  const uint32_t width = 45;
  QStartPage page;
  auto& p = page.m_Properties;
  p.SetProperty("PrintableWidth", width, "Standard");
  p.SetProperty("HorizontalInputResolution", resolution, "Standard");
  p.SetProperty("DotCounts", int32_t{1}, "Standard");
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", descriptor, "Standard");
  run.answers.push_back(element.DataArrived(&page, 0));
  uint32_t planes = 0;
  element.GetProperties()->GetProperty("InputPlanes", &planes, 0u, "EHalftoneModule");
  QCMYKContoneRaster raster;
  for (uint32_t y = 0; y < lines; ++y) {
    if (y == refuseFrom) capture.answer = 0;
    Bytes in = ht::Random(size_t{planes} * width, y + 100, 0, 255);
    FillRaster(raster, RF_CMYKCONTONE_CCCMMMYYYKKK, y, in.data(), static_cast<uint32_t>(in.size()), 0, y % 4,
               width - y % 3);
    run.answers.push_back(element.DataArrived(&raster, 0));
    // Something other than a line keeps its place among the lines.
    if (y == 40) {
      QError note;
      run.answers.push_back(element.DataArrived(&note, 0));
    }
  }
  QEndPage end;
  run.answers.push_back(element.DataArrived(&end, 0));
  run.items = capture.items;
  run.dotCounts = debug.Read("dotcounts.txt");
  return run;
}

void ExpectSameItems(const PageRun& a, const PageRun& b) {
  ASSERT_EQ(a.items.size(), b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.items[i].type, b.items[i].type);
    EXPECT_EQ(a.items[i].yStart, b.items[i].yStart);
    EXPECT_EQ(a.items[i].xStartOffset, b.items[i].xStartOffset);
    EXPECT_EQ(a.items[i].xEndOffset, b.items[i].xEndOffset);
    EXPECT_EQ(a.items[i].data, b.items[i].data);
  }
  EXPECT_EQ(a.dotCounts, b.dotCounts);
  EXPECT_FALSE(a.dotCounts.empty());
}

TEST(HalftoneElementThreads, ThreadedPagesSendTheItemsOfTheOneThreadPage) {
  struct Case {
    int32_t descriptor;
    uint32_t resolution;
    const char* kernel;
  };
  const Case cases[] = {
      {127, 600, "CMYK22_050100_Mixed_Azurline_4"},  // two chains, black beside the colour
      {50, 600, "CMYK22_100050_Azurline_4"},
      {121, 600, "CMYKcm22_050025_Azurline_8_2x4"},  // four chains
      {125, 600, "CMYK22_100050"},                   // one chain: line by line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    // Lines past a whole band, so the page end sends a part band on.
    const PageRun one = RunPage(c.descriptor, c.resolution, 1, 75);
    for (uint32_t threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      const PageRun many = RunPage(c.descriptor, c.resolution, threads, 75);
      ExpectSameItems(one, many);
      for (int answer : many.answers) EXPECT_EQ(1, answer);
    }
  }
}

// A line refused behind the element fails the push that sends its band on.
TEST(HalftoneElementThreads, ARefusedLineFailsThePushThatSendsItsBand) {
  // Fewer lines than a band: only the page end sends them on.
  const uint32_t lines = HalftoneBand::kLines - 2, refused = lines / 2;
  const PageRun one = RunPage(127, 600, 1, lines, refused);
  const PageRun many = RunPage(127, 600, 2, lines, refused);
  // One thread: the refused lines answer 0 themselves.
  EXPECT_EQ(0, one.answers[1 + refused]);
  // Two: the lines are taken; the page end sends the band and answers 0.
  for (size_t i = 0; i + 1 < many.answers.size(); ++i) EXPECT_EQ(1, many.answers[i]) << i;
  EXPECT_EQ(0, many.answers.back());
  ExpectSameItems(one, many);
}

}  // namespace
