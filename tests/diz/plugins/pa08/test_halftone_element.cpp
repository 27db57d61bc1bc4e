// The halftone element: the kernel selection table, the page geometry, and
// the element's page start, raster conversion, page end, refusals and test
// aids.
#include <gtest/gtest.h>

#include <diz/qenddoc.h>
#include <diz/qendpage.h>
#include <diz/qerror.h>
#include <diz/qraster.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <diz/qswath.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "failnew.h"
#include "halftonetest.h"
#include "pa08/ehalftonemodule.h"
#include "pa08/halftonekernels.h"
#include "pa08/halftoneselection.h"

namespace {

using ht::Bytes;

// ---------------------------------------------------------------------------
// The selection table.

struct Baseline {
  int32_t descriptor;
  uint32_t resolution;
  int format;
  const char* bytes;  // in P and Q
  const char* kernel;  // with "Azurline" and "UseAlternateModes" both 0
  uint32_t algorithmId;
};

// Rows stand in rising descriptor order and give the result with both refining properties at 0.
// Later tests reuse them as the starting expectation. A new descriptor below 400 in the selection
// table needs a row here and a new count in the next test, or the sweep over unlisted numbers
// fails.
const Baseline kBaseline[] = {
    {2, 300, 11, "P", "K2_100", 1000},
    {3, 300, 12, "3P", "CMY2_100", 3002},
    {4, 300, 12, "4P", "CMYK22_100100", 4000},
    {6, 300, 12, "3P", "CMY2_100", 3002},
    {48, 1200, 11, "P", "K2_050", 1001},
    {49, 1200, 12, "3P", "CMY2_100_Azurline_4", 3004},
    {50, 1200, 13, "4P", "CMYK22_100050_Azurline_4", 4006},
    {55, 1200, 16, "6P", "CMYKcm22_100050_Azurline_4", 6005},
    {65, 2400, 12, "3P", "CMY2_50_Azurline_8", 3005},
    {66, 2400, 13, "4P", "CMYK22_050025_Azurline_8", 4007},
    {69, 2400, 16, "6P", "CMYKcm22_050025_Azurline_8_4x2", 6006},
    {79, 1200, 11, "P", "K2_050", 1001},
    {80, 1200, 12, "3P", "CMY2_100_Azurline_4", 3004},
    {81, 2400, 12, "3P", "CMY2_25_Azurline_4", 3003},
    {85, 1200, 16, "6P", "CMYKcm22_100050Coupled", 6002},
    {93, 1200, 12, "3P", "CMY2_100", 3002},
    {100, 1200, 16, "6P", "CMYKcm22_100050", 6000},
    {104, 300, 16, "6P", "CMYKcm22_100050", 6000},
    {116, 2400, 16, "6P", "CMYKcm22_025012Coupled", 6003},
    {118, 1200, 16, "6P", "CMYcm22_050025_Azurline_8_2x4", 5000},
    {119, 2400, 12, "3P", "CMY2_25_Azurline_4", 3003},
    {120, 1200, 16, "6P", "CMYcm22_050025_Azurline_8_2x4", 5000},
    {121, 1200, 16, "6P", "CMYKcm22_050025_Azurline_8_2x4", 6006},
    {122, 300, 11, "P", "K2_100", 1000},
    {123, 600, 11, "P", "K2_100", 1000},
    {124, 1200, 11, "P", "K2_050", 1001},
    {125, 1200, 13, "4P", "CMYK22_100050", 4004},
    {126, 300, 12, "4P", "CMYK22_100100", 4000},
    {127, 600, 12, "3Q+P", "CMYK22_050100_Mixed_Azurline_4", 4008},
    {128, 1200, 13, "4P", "CMYK22_100075_Mixed_Azurline_4", 4003},
    {129, 1200, 16, "6P", "CMYKcm22_050050_Azurline_4", 6008},
    {130, 1200, 12, "3P", "CMY2_50_Azurline_4", 3010},
    {149, 600, 12, "3P", "CMY2_100_Azurline_2", 3009},
    {150, 600, 12, "4P", "CMYK22_100100_Mixed_Azurline_2", 4002},
};

// Spells a row's byte multipliers the way the baseline writes them, so one string comparison
// covers both. A multiplier of 1 for P drops its digit: timesQ 3 with timesP 1 gives "3Q+P",
// timesQ 0 with timesP 4 gives "4P".
std::string BytesRule(const HalftoneSelection& row) {
  std::string rule;
  if (row.timesQ) rule = std::to_string(row.timesQ) + "Q+";
  return rule + (row.timesP == 1 ? "" : std::to_string(row.timesP)) + "P";
}

// Gives null when the selection has no row for the descriptor, so a caller can assert on it before
// comparing names.
const char* Kernel(int32_t descriptor, uint32_t azurline, uint32_t alternate) {
  const HalftoneSelection* row = SelectHalftone(descriptor, azurline, alternate);
  return row ? row->kernel : nullptr;
}

// Checks the table in both directions: each baseline row must be found with its exact values, and
// numbers outside the baseline must find nothing.
TEST(HalftoneSelection, EveryDescriptorWithoutRefiningProperties) {
  std::set<int32_t> listed;
  for (const Baseline& b : kBaseline) {
    SCOPED_TRACE(b.descriptor);
    listed.insert(b.descriptor);
    const HalftoneSelection* row = SelectHalftone(b.descriptor, 0, 0);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(b.resolution, row->resolution);
    EXPECT_EQ(b.format, row->format);
    EXPECT_EQ(b.bytes, BytesRule(*row));
    EXPECT_STREQ(b.kernel, row->kernel);
    EXPECT_EQ(b.algorithmId, row->algorithmId);
  }
  // The set drops duplicates, so a descriptor entered twice in the baseline shows up here as a
  // count below 34.
  EXPECT_EQ(34u, listed.size());
  // The range starts below zero and runs well past the highest descriptor, 150, so the gaps
  // between rows, such as 5 or 117, are checked as well as both ends.
  for (int32_t d = -3; d < 400; ++d)
    EXPECT_EQ(listed.count(d) == 1, SelectHalftone(d, 0, 0) != nullptr) << d;
  EXPECT_EQ(nullptr, SelectHalftone(INT32_MAX, 0, 0));
}

TEST(HalftoneSelection, PagePropertiesRefineOnlyTheirDescriptors) {
  // Only these descriptors change, to these kernels, against the baseline.
  const std::map<int32_t, const char*> azurline1 = {
      {48, "K2_050_Azurline_4"}, {124, "K2_050_Azurline_4"}, {123, "K2_100_Azurline_2"}};
  const std::map<int32_t, const char*> azurline2 = {
      {49, "CMY2_100"},       {50, "CMYK22_100050"},       {55, "CMYKcm22_100050"},
      {80, "CMY2_100Coupled"}, {81, "CMY2_25Coupled"},     {119, "CMY2_25Coupled"},
      {127, "CMYK22_050100_Mixed"}, {128, "CMYK22_100075"}, {129, "CMYKcm22_050050"},
      {130, "CMY2_050"},      {149, "CMY2_100"}};
  const std::map<int32_t, const char*> azurline16 = {{81, "CMY2_25_Azurline_16"}, {119, "CMY2_25_Azurline_16"}};
  const std::map<int32_t, const char*> alternate = {{127, "CMYK22_050100_Mixed_Azurline_2"},
                                                    {129, "CMYKcm22_050050_Azurline_2"},
                                                    {130, "CMY2_50_Azurline_2"}};
  struct Refinement {
    uint32_t azurline, alternate;
    const std::map<int32_t, const char*>* changes;
  };
  const std::map<int32_t, const char*> none;
  // Azurline 3 stands for a value that refines nothing. Alternate 7 must act as 1 does, so the
  // value is not compared with 1. The pair {2, 1} shows Azurline 2 winning over alternate modes:
  // 127, 129 and 130 take their azurline2 kernels, not the alternate ones.
  const Refinement refinements[] = {{1, 0, &azurline1}, {2, 0, &azurline2}, {16, 0, &azurline16},
                                    {3, 0, &none},      {0, 1, &alternate}, {0, 7, &alternate},
                                    {2, 1, &azurline2}, {1, 1, &alternate}};
  for (const Refinement& r : refinements) {
    for (const Baseline& b : kBaseline) {
      SCOPED_TRACE("Azurline " + std::to_string(r.azurline) + ", UseAlternateModes " + std::to_string(r.alternate) +
                   ", descriptor " + std::to_string(b.descriptor));
      const char* got = Kernel(b.descriptor, r.azurline, r.alternate);
      ASSERT_NE(nullptr, got);
      // Starts from the baseline and is replaced only where the map names the descriptor, so a
      // refinement that leaks into another descriptor fails too. Being a std::string, it makes the
      // check below compare text and not pointers.
      std::string expected = b.kernel;
      auto change = r.changes->find(b.descriptor);
      if (change != r.changes->end()) expected = change->second;
      // "Azurline" 1 with alternate modes on changes both sets of descriptors.
      if (r.azurline == 1 && r.alternate && azurline1.count(b.descriptor)) expected = azurline1.at(b.descriptor);
      EXPECT_EQ(expected, got);
    }
  }
}

TEST(HalftoneSelection, EveryRowNamesACatalogKernelWithOneAlgorithmId) {
  unsigned count = 0;
  const HalftoneSelection* rows = HalftoneSelectionTable(&count);
  std::map<std::string, uint32_t> ids;
  std::set<std::string> selected;
  for (unsigned i = 0; i < count; ++i) {
    const HalftoneKernelEntry* kernel = FindHalftoneKernel(rows[i].kernel);
    ASSERT_NE(nullptr, kernel) << rows[i].kernel;
    // emplace keeps an existing entry and returns it, so the first row naming a kernel fixes the
    // id that later rows with the same kernel must repeat.
    auto [it, fresh] = ids.emplace(rows[i].kernel, rows[i].algorithmId);
    EXPECT_EQ(it->second, rows[i].algorithmId) << rows[i].kernel;
    (void)fresh;
    selected.insert(rows[i].kernel);
    // Planes the kernel writes fit the bytes of the row.
    const unsigned planes = static_cast<unsigned>(std::strlen(kernel->outputPlanes));
    // A 3Q+P row counts as 1 + 2 * 3 = 7 plane units, enough for the four planes of a CMYK kernel.
    // This is an upper bound and not an exact match, since a kernel may write fewer planes than
    // its row has room for.
    const unsigned bytesInP = rows[i].timesP + 2 * rows[i].timesQ;  // Q is about 2P
    EXPECT_LE(planes, bytesInP) << rows[i].kernel;
  }
  // These two stay in the catalog although no row selects them. A row that starts to use one of
  // them has to take its name off this list.
  for (const char* unused : {"K2_025", "CMY2_025"}) {
    EXPECT_EQ(0u, selected.count(unused)) << unused;
    EXPECT_NE(nullptr, FindHalftoneKernel(unused));
  }
  // Every kernel the catalog names can be built.
  unsigned kernels = 0;
  const HalftoneKernelEntry* entries = HalftoneKernels(&kernels);
  for (unsigned i = 0; i < kernels; ++i) EXPECT_NE(nullptr, entries[i].make) << entries[i].name;
}

// ---------------------------------------------------------------------------
// Page geometry.

TEST(HalftoneSelection, GeometryOfThePage) {
  HalftoneGeometry g;
  // Descriptor 55 prints at 1200 dpi, so 600 dpi input gives scale 2. 4800 pixels become 9600
  // dots, P is 9600 / 8 = 1200 bytes, and the row's 6P makes 7200 bytes per raster.
  ASSERT_EQ(0, ComputeHalftoneGeometry(*SelectHalftone(55, 0, 0), 4800, 0, 0, 600, &g, nullptr));
  EXPECT_EQ(2u, g.scale);
  EXPECT_EQ(1200u, g.P);
  EXPECT_EQ(7200u, g.bytesPerRaster);
  EXPECT_EQ(4800u, g.width);
  EXPECT_EQ(9600u, g.planePixels[0]);

  // Descriptor 127 prints at 600 dpi, so the scale is 1, but its colour planes carry two dots per
  // pixel: Q is 2 * 4800 / 8 = 1200 bytes against 600 for P, and 3Q+P comes to 4200. The same g is
  // reused, so a field left unset would still show the values of the page before.
  ASSERT_EQ(0, ComputeHalftoneGeometry(*SelectHalftone(127, 0, 0), 4800, 0, 0, 600, &g, nullptr));
  EXPECT_EQ(1u, g.scale);
  EXPECT_EQ(1200u, g.Q);
  EXPECT_EQ(600u, g.P);
  EXPECT_EQ(4200u, g.bytesPerRaster);
  EXPECT_EQ(1200u, g.planeBytes[0]);
  EXPECT_EQ(9600u, g.planePixels[0]);
  EXPECT_EQ(600u, g.planeBytes[1]);

  // Over-spray widens the raster; a part byte counts whole.
  ASSERT_EQ(0, ComputeHalftoneGeometry(*SelectHalftone(2, 0, 0), 100, 3, 2, 300, &g, nullptr));
  // 100 + 3 + 2 pixels at scale 1 are 105 dots, which is 13 whole bytes and one dot more, so P
  // rounds up to 14.
  EXPECT_EQ(105u, g.width);
  EXPECT_EQ(14u, g.P);

  struct Refused {
    int32_t descriptor;
    uint32_t width, left, right, resolution;
    int status;
  };
  // Status 14 answers a resolution that gives no usable scale, and 18 a width that is zero or too
  // large. For 700 dpi, 1200 / 700 leaves a remainder; for 2400 dpi the whole quotient is 0. The
  // last row has a scale of 2400 on 0x20000000 pixels, far beyond 32 bits.
  const Refused refused[] = {
      {49, 100, 0, 0, 0, 14},              // no input resolution
      {49, 100, 0, 0, 700, 14},            // not a whole scale
      {49, 100, 0, 0, 2400, 14},           // above the output resolution: scale 0
      {49, 0, 0, 0, 600, 18},              // nothing to print
      {49, 0xFFFFFFFFu, 0xFFFF, 0xFFFF, 600, 18},  // the width itself overflows
      {65, 0x20000000u, 0, 0, 1, 18},      // rows of the output columns would not fit
  };
  for (const Refused& r : refused) {
    // Cleared for each case, so the check at the end proves that this call supplied the reason and
    // not an earlier one.
    const char* why = nullptr;
    EXPECT_EQ(r.status, ComputeHalftoneGeometry(*SelectHalftone(r.descriptor, 0, 0), r.width, r.left, r.right,
                                                r.resolution, &g, &why))
        << r.descriptor << " " << r.width << " " << r.resolution;
    EXPECT_NE(nullptr, why);
  }
}

// ---------------------------------------------------------------------------
// The element in a small pipeline.

struct PageSettings {
  // The defaults describe a page that is accepted: descriptor 49 at 1200 dpi from 600 dpi input,
  // scale 2, 64 pixels of CMY. Tests change just the fields they are about, so altering a default
  // shifts the byte counts and error cases written out below.
  int32_t descriptor = 49;
  uint32_t width = 64, left = 0, right = 0, resolution = 600;
  uint32_t azurline = 0, alternate = 0;
  int32_t dotCounts = 0, diluteTest = 0;
};

// Puts the element in front of a capturing receiver. The helpers each send one item and return the
// element's answer, 1 for success and 0 for refusal, while the tests read what was passed on from
// capture.
class HalftoneElement : public ::testing::Test {
 protected:
  void SetUp() override { Join(element, capture); }
  int StartPage(const PageSettings& s) {
    QStartPage page;
    auto& p = page.m_Properties;
    p.SetProperty("PrintableWidth", s.width, "Standard");
    p.SetProperty("LeftOverSprayPixels", s.left, "Standard");
    p.SetProperty("RightOverSprayPixels", s.right, "Standard");
    p.SetProperty("HorizontalInputResolution", s.resolution, "Standard");
    p.SetProperty("Azurline", s.azurline, "Standard");
    p.SetProperty("UseAlternateModes", s.alternate, "Standard");
    p.SetProperty("DotCounts", s.dotCounts, "Standard");
    p.SetProperty("DiluteTest", s.diluteTest, "Standard");
    // The descriptor goes into the page's separate binary descriptor properties, not into the
    // general set that holds the other settings.
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", s.descriptor, "Standard");
    return element.DataArrived(&page, 0);
  }
  // Sends one contone line. The bytes are kept in a member, so they outlive the call and a test
  // can compare them afterwards. Empty data is sent as a null pointer with size 0, which is how
  // the missing-data case is made.
  int Line(uint32_t y, Bytes data, uint32_t start, uint32_t end, uint32_t xStart = 0) {
    buffer = std::move(data);
    FillRaster(raster, RF_CMYKCONTONE_CCCMMMYYYKKK, y, buffer.empty() ? nullptr : buffer.data(),
               static_cast<uint32_t>(buffer.size()), 0, start, end);
    // The raster is one member shared by successive lines, so its start is written on each call,
    // with 0 unless the test asks for another value.
    raster.m_b4XStart = xStart;
    return element.DataArrived(&raster, 0);
  }
  int EndPage() {
    QEndPage end;
    return element.DataArrived(&end, 0);
  }
  std::string Property(const char* key) {
    char text[256] = {0};
    element.GetProperties()->GetProperty(key, text, sizeof text, "", "EHalftoneModule");
    return text;
  }
  // Records a failure unless exactly one error arrived. With none it returns a blank item, so
  // callers can go on to read its fields without indexing an empty list.
  Captured OnlyError() {
    const auto errors = capture.Of(QT_ERROR);
    EXPECT_EQ(1u, errors.size());
    return errors.empty() ? Captured() : errors[0];
  }

  EHalftoneModule element;
  Capture capture;
  QCMYKContoneRaster raster;
  Bytes buffer;
};

// Sends a whole page for each descriptor under eight property pairs, so a row whose kernel rejects
// the scale the page gives it is caught here and not at print time.
TEST_F(HalftoneElement, EverySelectionBuildsItsKernel) {
  for (const Baseline& b : kBaseline)
    for (uint32_t azurline : {0u, 1u, 2u, 16u})
      for (uint32_t alternate : {0u, 1u}) {
        SCOPED_TRACE(std::to_string(b.descriptor) + " " + std::to_string(azurline) + " " + std::to_string(alternate));
        capture.items.clear();
        PageSettings s;
        s.descriptor = b.descriptor;
        s.azurline = azurline;
        s.alternate = alternate;
        s.width = 40;
        // Input above the output resolution would give scale 0 and a refusal, so the 300 dpi modes
        // get 300 dpi input. The others get 600, which makes scale 1, 2 or 4.
        s.resolution = b.resolution < 600 ? b.resolution : 600;
        const HalftoneSelection* row = SelectHalftone(b.descriptor, azurline, alternate);
        const HalftoneKernelEntry* kernel = FindHalftoneKernel(row->kernel);
        ASSERT_NE(nullptr, kernel->make);
        ASSERT_EQ(1, StartPage(s));
        ASSERT_EQ(1u, capture.Of(QT_START_PAGE).size());
        EXPECT_EQ(row->kernel, Property("Kernel"));
        EXPECT_EQ(std::to_string(row->algorithmId), Property("AlgorithmID"));
        EXPECT_EQ(kernel->outputPlanes, Property("OutputPlanes"));
        ASSERT_NE(nullptr, element.PageKernel());
        EXPECT_EQ(row->algorithmId, element.PageKernel()->m_b4AlgorithmId);
        const uint32_t scale = row->resolution / s.resolution;
        // The contone line holds one byte per pixel for each input plane, planes one after
        // another, and the page has no over-spray, so 40 pixels per plane are enough.
        ASSERT_EQ(1, Line(3, Bytes(kernel->inputPlanes * 40, 90), 0, 40));
        const auto rasters = capture.Of(QT_CMYK_BINARY_RASTER);
        ASSERT_EQ(1u, rasters.size());
        EXPECT_EQ(row->format, static_cast<int>(rasters[0].format));
        // P and Q are rounded up to whole bytes separately before they are multiplied. For
        // descriptor 127 at scale 1, P is 5 and Q is 10, so the raster has 1 * 5 + 3 * 10 = 35
        // bytes.
        EXPECT_EQ(row->timesP * ((scale * 40 + 7) / 8) + row->timesQ * ((2 * scale * 40 + 7) / 8), rasters[0].bytes);
        // The raster's pixel count follows the P planes; the doubled dots of Q planes do not raise
        // it.
        EXPECT_EQ(scale * 40, rasters[0].pixels);
        EXPECT_EQ(1, EndPage());
      }
}

TEST_F(HalftoneElement, ARasterBecomesTheKernelsBinaryRaster) {
  PageSettings s;
  s.descriptor = 130;  // CMY2_50_Azurline_4 at 1200 dpi: scale 2
  s.width = 50;
  s.left = 3;
  s.right = 5;
  // The line is 50 + 3 + 5 = 58 pixels wide, over-spray included. At scale 2 that is 116 dots in
  // each plane, or 15 bytes, and three planes give the 45 bytes expected below.
  ASSERT_EQ(1, StartPage(s));
  EXPECT_EQ("CMY", Property("OutputPlanes"));
  EXPECT_EQ("15,15,15", Property("OutputPlaneBytes"));
  EXPECT_EQ("116,116,116", Property("OutputPlanePixels"));

  // One kernel serves the whole loop, because error carries from line to line: it has to see the
  // same lines, numbers and spans in the same order as the element's own kernel, or the dots drift
  // apart after the first line.
  std::unique_ptr<Halftone> reference = ht::Build("CMY2_50_Azurline_4", 2, 58);
  ASSERT_TRUE(reference);
  for (uint32_t y = 10; y < 14; ++y) {
    const Bytes in = ht::Random(3 * 58, y, 0, 255);
    ASSERT_EQ(1, Line(y, in, 4, 51, 17));
    const Bytes expected = ht::Convert(*reference, in, y, 4, 51);
    const Captured out = capture.Of(QT_CMYK_BINARY_RASTER).back();
    EXPECT_EQ(expected, out.data);
    EXPECT_EQ(RF_CMYKBINARY_CMY, static_cast<int>(out.format));
    EXPECT_EQ(45u, out.bytes);
    EXPECT_EQ(116u, out.pixels);
    EXPECT_EQ(17u, out.xStart);  // not scaled
    EXPECT_EQ(y, out.yStart);
    // The span is scaled with the page: 4 * 2 = 8 and 51 * 2 = 102.
    EXPECT_EQ(8u, out.xStartOffset);
    EXPECT_EQ(102u, out.xEndOffset);
  }
  // The contone raster is consumed; just its binary counterpart goes on down the pipeline.
  EXPECT_TRUE(capture.Of(QT_CMYK_CONTONE_RASTER).empty());
  EXPECT_EQ(1, EndPage());
  EXPECT_EQ(nullptr, element.PageKernel());
  EXPECT_EQ(1u, capture.Of(QT_END_PAGE).size());
}

// The strides the element gives the four- and six-plane kernels place each
// contone plane's dots in its own part of the raster: inking one plane
// fills that part only (Mixed: colour planes of Q bytes, black of P after
// them; six planes C, M, Y, c, m, K of P each; descriptor 116 prints no K).
TEST_F(HalftoneElement, EachContonePlaneFillsItsOwnPartOfTheRaster) {
  struct Part {
    uint32_t offset, bytes;
  };
  // The parts are listed in contone order, C, M, Y, K, c, m, while the binary raster puts K last.
  // So for descriptor 55, at scale 2 with P of 16, the fourth part sits at 5 * 16 = 80, and light
  // cyan and light magenta at 48 and 64. Descriptor 116 has scale 4, so P is 32 and K would start
  // at 160.
  struct Case {
    int32_t descriptor;
    std::vector<Part> parts;  // of each contone plane's output
    uint32_t bytes;
  };
  // 64 pixels at 600 dpi: P = 8 * scale bytes, Q = 16 (descriptor 127, scale 1).
  const Case cases[] = {
      {127, {{0, 16}, {16, 16}, {32, 16}, {48, 8}}, 56},
      {55, {{0, 16}, {16, 16}, {32, 16}, {80, 16}, {48, 16}, {64, 16}}, 96},
      {116, {{0, 32}, {32, 32}, {64, 32}, {160, 32}, {96, 32}, {128, 32}}, 192},
  };
  for (const Case& c : cases) {
    const unsigned planes = static_cast<unsigned>(c.parts.size());
    for (unsigned inked = 0; inked < planes; ++inked) {
      SCOPED_TRACE(std::to_string(c.descriptor) + " plane " + std::to_string(inked));
      capture.items.clear();
      PageSettings s;
      s.descriptor = c.descriptor;
      ASSERT_EQ(1, StartPage(s));
      Bytes in(planes * 64, 0);
      // One plane gets level 160 and the rest stay at 0. Level 0 yields no dots, so a dot outside
      // the plane's own part means a wrong stride.
      std::memset(&in[inked * 64], 160, 64);
      ASSERT_EQ(1, Line(1, in, 0, 64));
      const Captured out = capture.Of(QT_CMYK_BINARY_RASTER).back();
      ASSERT_EQ(c.bytes, out.data.size());
      const Part part = c.parts[inked];
      const bool prints = !(c.descriptor == 116 && inked == 3);
      for (uint32_t b = 0; b < c.bytes; ++b)
        if (b < part.offset || b >= part.offset + part.bytes) {
          ASSERT_EQ(0, out.data[b]) << "byte " << b;
        }
      // Works both ways: inked planes must show dots in their part, and K of descriptor 116 must
      // leave even its own part empty.
      EXPECT_EQ(prints, ht::CountBits(out.data, part.offset, part.bytes) > 0);
      EXPECT_EQ(1, EndPage());
    }
  }
}

TEST_F(HalftoneElement, RefusalsSendAnErrorItemAndAnswerZero) {
  struct Case {
    const char* what;
    PageSettings settings;
    int32_t error;
  };
  // Builds settings that differ from the accepted defaults in one field, so the error can be put
  // down to that field.
  auto with = [](auto change) {
    PageSettings s;
    change(s);
    return s;
  };
  // The first three find no selection row. Input of 1200 dpi passes the whole-scale test with
  // scale 1, but the Azurline kernel of descriptor 49 does not work at that scale, so the refusal
  // comes at the kernel stage, with the same error as the other resolution faults.
  const Case cases[] = {
      {"no print mode", with([](PageSettings& s) { s.descriptor = 1; }), 27},
      {"unknown descriptor", with([](PageSettings& s) { s.descriptor = 117; }), 27},
      {"beyond the table", with([](PageSettings& s) { s.descriptor = 151; }), 27},
      {"no input resolution", with([](PageSettings& s) { s.resolution = 0; }), 14},
      {"not a whole scale", with([](PageSettings& s) { s.resolution = 500; }), 14},
      {"a scale the kernel cannot serve", with([](PageSettings& s) { s.resolution = 1200; }), 14},
      {"no width", with([](PageSettings& s) { s.width = 0; }), 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.items.clear();
    EXPECT_EQ(0, StartPage(c.settings));
    const Captured error = OnlyError();
    EXPECT_EQ(c.error, error.errorId);
    EXPECT_FALSE(error.errorString.empty());
    EXPECT_TRUE(capture.Of(QT_START_PAGE).empty());
    EXPECT_EQ(nullptr, element.PageKernel());
    // Rasters of a refused page are refused, never converted.
    capture.items.clear();
    EXPECT_EQ(0, Line(0, Bytes(3 * 64, 9), 0, 64));
    // A raster without an open page is a state error, which sets it apart from the value error a
    // misfitting raster gets while a page is open.
    EXPECT_EQ(DIZ_INVALID_STATE, OnlyError().errorId);
    EXPECT_TRUE(capture.Of(QT_CMYK_BINARY_RASTER).empty());
  }
}

TEST_F(HalftoneElement, RastersThatDoNotFitThePageAreRefused) {
  ASSERT_EQ(1, StartPage(PageSettings()));  // CMY, 64 pixels
  struct Case {
    const char* what;
    size_t bytes;
    uint32_t start, end;
  };
  // The page needs 3 * 64 = 192 bytes per line, so 191 is one too few. The end may equal the width
  // but not pass it. The last case has a start beyond the width, and its end alone would be
  // accepted.
  const Case cases[] = {{"a plane short", 3 * 64 - 1, 0, 64},
                        {"no data", 0, 0, 64},
                        {"span past the width", 3 * 64, 0, 65},
                        {"start past the width", 3 * 64, 70, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.items.clear();
    EXPECT_EQ(0, Line(0, Bytes(c.bytes, 50), c.start, c.end));
    EXPECT_EQ(DIZ_INVALID_VALUE, OnlyError().errorId);
  }
  capture.items.clear();
  // Runs on the same page after the four refusals, so it also shows that a refused raster does not
  // close the page.
  EXPECT_EQ(1, Line(0, Bytes(3 * 64 + 10, 50), 0, 64));  // longer lines are fine
  EXPECT_EQ(1u, capture.Of(QT_CMYK_BINARY_RASTER).size());
}

TEST_F(HalftoneElement, AnyFailedAllocationFailsThePageCleanly) {
  PageSettings s;
  s.descriptor = 49;
  // The limit is set far beyond what a page start needs, so nothing fails and the run just counts
  // the allocations. That count bounds the loop below.
  failnew::Arm(1 << 30);
  ASSERT_EQ(1, StartPage(s));
  failnew::Disarm();
  const int allocations = failnew::g_calls;
  ASSERT_GE(allocations, 5);  // kernel, three rows per cell set, output ...
  ASSERT_EQ(1, EndPage());
  // Repeats the page start with the failure placed at each counted allocation in turn, so each one
  // is made to fail once.
  for (int failing = 0; failing < allocations; ++failing) {
    SCOPED_TRACE(failing);
    capture.items.clear();
    failnew::Arm(failing);
    const int answer = StartPage(s);
    // Disarmed before anything is checked, so the failure can strike only during the page start
    // and not in the test's own checks.
    failnew::Disarm();
    if (answer == 1) {
      // An allocation the page can do without (property text, say).
      EXPECT_EQ(1, Line(0, Bytes(3 * 64, 100), 0, 64));
    } else {
      EXPECT_EQ(DIZ_INSUFFICIENT_MEMORY, OnlyError().errorId);
      EXPECT_EQ(nullptr, element.PageKernel());
      EXPECT_EQ(0, Line(0, Bytes(3 * 64, 100), 0, 64));
    }
    // A page end is answered 1 even when its start was refused, and it leaves the element ready
    // for the next round.
    EXPECT_EQ(1, EndPage());
  }
}

TEST_F(HalftoneElement, ItemsAreDispatchedByType) {
  // A null item is answered 1 and not pushed, which is why the count at the end is five for six
  // calls.
  EXPECT_EQ(1, element.DataArrived(nullptr, 0));
  QStartDoc doc;
  // With the receiver answering 0, the two kinds of dispatch can be told apart: document start and
  // end of file hand back the receiver's answer, while a swath or a raster of another colour type
  // gives 1 regardless.
  capture.answer = 0;
  EXPECT_EQ(0, element.DataArrived(&doc, 0));  // the push's answer
  ZYTA::QEOF eof;
  EXPECT_EQ(0, element.DataArrived(&eof, 0));
  QSwath swath;
  EXPECT_EQ(1, element.DataArrived(&swath, 0));  // pushed, answered 1 whatever the push gives
  QRGBContoneRaster rgb;
  EXPECT_EQ(1, element.DataArrived(&rgb, 0));
  capture.answer = 1;
  QEndDoc enddoc;
  EXPECT_EQ(1, element.DataArrived(&enddoc, 0));
  ASSERT_EQ(5u, capture.items.size());

  // With nothing connected: other items still answer 1, pages fail.
  EHalftoneModule alone;
  ASSERT_EQ(1, alone.Initialize());
  EXPECT_EQ(1, alone.DataArrived(&rgb, 0));
  EXPECT_EQ(1, alone.DataArrived(&swath, 0));
  EXPECT_EQ(0, alone.DataArrived(&doc, 0));
}

// The second start has to replace kernel, row width and plane count together. A K page takes 64
// bytes per line, which the earlier CMY page would refuse as short of 192, and yields 64 / 8 = 8
// bytes, where the CMY page would yield 48.
TEST_F(HalftoneElement, APageStartWithoutEndReleasesTheEarlierPage) {
  ASSERT_EQ(1, StartPage(PageSettings()));
  PageSettings k;
  k.descriptor = 2;  // K2_100 at 300 dpi
  k.resolution = 300;
  ASSERT_EQ(1, StartPage(k));
  EXPECT_EQ("K2_100", Property("Kernel"));
  ASSERT_EQ(1, Line(1, Bytes(64, 255), 0, 64));
  EXPECT_EQ(8u, capture.Of(QT_CMYK_BINARY_RASTER).back().bytes);
}

TEST_F(HalftoneElement, TheTestPatternAdvancesItsCounterOnEveryRaster) {
  PageSettings s;
  s.diluteTest = 1;  // descriptor 49 is not one of the light-ink modes
  ASSERT_EQ(1, StartPage(s));
  std::unique_ptr<Halftone> reference = ht::Build("CMY2_100_Azurline_4", 2, 64);
  ASSERT_TRUE(reference);
  // The counter belongs to the class and outlives pages and elements, so the test compares against
  // its value at this point and assumes no starting number.
  const uint32_t before = EHalftoneModule::DiluteLineCount();
  for (uint32_t y = 0; y < 3; ++y) {
    const Bytes in = ht::Random(3 * 64, y + 40);
    ASSERT_EQ(1, Line(y, in, 0, 64));
    EXPECT_EQ(in, buffer);  // the raster is left as it came
    // For this descriptor the switch draws no pattern: the dots equal those of a kernel fed the
    // plain input, although the counter still moves on.
    EXPECT_EQ(ht::Convert(*reference, in, y, 0, 64), capture.Of(QT_CMYK_BINARY_RASTER).back().data);
  }
  EXPECT_EQ(before + 3, EHalftoneModule::DiluteLineCount());
  ASSERT_EQ(1, EndPage());
  s.diluteTest = 0;
  ASSERT_EQ(1, StartPage(s));
  ASSERT_EQ(1, Line(0, Bytes(3 * 64, 1), 0, 64));
  // With the switch off the line is converted as usual, but the counter stays where the three
  // earlier rasters left it.
  EXPECT_EQ(before + 3, EHalftoneModule::DiluteLineCount());
}

class HalftoneElementDotCounts : public HalftoneElement {
 protected:
  // Held in a derived fixture, so just the tests that read the dot count file set up a debug
  // directory.
  ht::DebugDir debug;
};

TEST_F(HalftoneElementDotCounts, EachPageRewritesTheFileWhenAsked) {
  PageSettings s;
  s.descriptor = 2;
  s.resolution = 300;
  s.dotCounts = 1;
  unsigned dots[2] = {0, 0};
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(1, StartPage(s));
    for (uint32_t y = 0; y < 4; ++y) {
      // Level 200 on the first page and 40 on the second give clearly different counts. The file
      // must then hold the second count alone, which rules out both a total over pages and a file
      // left from page one.
      ASSERT_EQ(1, Line(y, Bytes(64, page ? 40 : 200), 0, 64));
      const Captured out = capture.Of(QT_CMYK_BINARY_RASTER).back();
      dots[page] += ht::CountBits(out.data, 0, out.data.size());
    }
    ASSERT_EQ(1, EndPage());
  }
  EXPECT_GT(dots[0], dots[1]);
  EXPECT_EQ("C = 0\nM = 0\nY = 0\nK = " + std::to_string(dots[1]) + "\nc = 0\nm = 0\nAlgorithm = 1000\n",
            debug.Read("dotcounts.txt"));
  // Without the switch nothing is written.
  std::remove(debug.File("dotcounts.txt").c_str());
  s.dotCounts = 0;
  ASSERT_EQ(1, StartPage(s));
  ASSERT_EQ(1, EndPage());
  EXPECT_FALSE(std::ifstream(debug.File("dotcounts.txt")).good());
}

// ---------------------------------------------------------------------------
// The test pattern of the light-ink print modes.

constexpr uint32_t kPattern = 6 * 4800;

// Planes lie one after another, 4800 bytes each, so x counts pixels inside the plane. Nothing
// checks the range.
uint8_t At(const Bytes& b, unsigned plane, uint32_t x) { return b[plane * 4800 + x]; }

TEST(HalftoneDilutePattern, DrawsTheRowOfTheLine) {
  // Filled with a value the pattern does not use in these checks, so a zero found later proves the
  // call cleared that byte.
  Bytes b(kPattern, 77);
  DrawDilutePattern(b.data(), kPattern, 2, 0);
  // Eight even steps from 0 to 255, rounded: step i is 255 * i / 7, so step 2 is 72.9 and becomes
  // 73. Each step is 300 pixels wide, and the eight together span the 2400 pixels of the loop.
  const uint8_t G[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (uint32_t x = 0; x < 2400; ++x) {
    EXPECT_EQ(0, At(b, HT_PLANE_LIGHT_C, x));
    EXPECT_EQ(G[x / 300], At(b, HT_PLANE_C, x));
  }
  EXPECT_EQ(0, At(b, HT_PLANE_C, 2400));
  EXPECT_EQ(0, At(b, HT_PLANE_K, 0));

  DrawDilutePattern(b.data(), kPattern, 2, 9600 + 600 * 3);  // band 19
  EXPECT_EQ(G[5], At(b, HT_PLANE_Y, 100));
  EXPECT_EQ(G[7], At(b, HT_PLANE_LIGHT_M, 2399));

  DrawDilutePattern(b.data(), kPattern, 1, 3000 + 600);  // band 6
  // The reads sit in pairs on either side of an edge, 299 and 300, then 3299 and 3300, so a
  // pattern shifted by one pixel fails.
  EXPECT_EQ(255, At(b, HT_PLANE_LIGHT_M, 299));
  EXPECT_EQ(11, At(b, HT_PLANE_LIGHT_M, 300));
  EXPECT_EQ(20, At(b, HT_PLANE_LIGHT_M, 3299));
  EXPECT_EQ(0, At(b, HT_PLANE_LIGHT_M, 3300));

  DrawDilutePattern(b.data(), kPattern, 1, 9000 + 600 * 4);  // band 19
  EXPECT_EQ(255, At(b, HT_PLANE_LIGHT_M, 3899));
  EXPECT_EQ(9, At(b, HT_PLANE_M, 3299));
  EXPECT_EQ(1, At(b, HT_PLANE_M, 3600));
  EXPECT_EQ(128, At(b, HT_PLANE_Y, 3300));

  DrawDilutePattern(b.data(), kPattern, 1, 12000);
  EXPECT_EQ(Bytes(kPattern, 0), b);
}

TEST(HalftoneDilutePattern, NeverWritesPastTheRaster) {
  // The length passed covers one full plane and 10 bytes of the next. The 16 bytes behind it act
  // as a guard and must keep 0xAB, so the drawing has to stop at the given length even in the
  // middle of a plane.
  Bytes b(4800 + 10 + 16, 0xAB);
  DrawDilutePattern(b.data(), 4800 + 10, 2, 0);
  const uint8_t G[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (uint32_t x = 0; x < 2400; ++x) EXPECT_EQ(G[x / 300], b[x]);
  for (size_t i = 4800 + 10; i < b.size(); ++i) EXPECT_EQ(0xAB, b[i]) << i;
  EXPECT_EQ(0, b[4800 + 9]);  // cleared but outside the pattern's first planes
}

}  // namespace
