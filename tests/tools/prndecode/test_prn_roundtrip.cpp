// Documents of made-up swaths and raster lines through pcgrun (the element
// and the Marrowen object) and back through the stream reader: the reader
// accepts every stream, each segment plane equals the swath bytes it was
// cut from, and each raster line (whole, or plane by plane) equals the line
// that went in, with blank lines where the page had gaps. Built for each
// family build.
#include <gtest/gtest.h>

#include <cvntest/tempdir.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pcgdocument.h"
#include "prnstream.h"

namespace {

// A page of a family-4 printer, four planes of 4,800 pixels at 600 dpi.
const char kPageKeys[] = R"(
PrinterFamily=4
PrintQuality=2
MediaType=1
PrintableWidth=4800
PrintableHeight=6600
PhysicalWidth=5100
HorizontalInputResolution=600
)";
const char kDescriptor[] = R"(
[Descriptor]
FileType=12
Slot1NumberOfPlanes=3
Slot2NumberOfPlanes=1
Slot1HorizontalRes=600
Slot2HorizontalRes=600
Slot1HorizontalInputRes=600
Slot2HorizontalInputRes=600
Slot1VerticalInputRes=600
)";

// A document of `pages` pages: the page above with `pageKeys` added, and
// the other sections in `sections` (each section once: the reader takes a
// section's first appearance only).
std::string Document(const std::string& pageKeys, const std::string& sections, int pages = 1) {
  return "[Document]\nPages=" + std::to_string(pages) + "\n[Page]" + kPageKeys + pageKeys + kDescriptor + sections;
}

struct Decoded {
  prn::Document decoded;
  std::vector<pcgrun::GeneratedSwath> swaths;  // all pages, in order
  std::vector<std::vector<pcgrun::GeneratedLine>> lines;
};

// Runs `document` through pcgrun and the reader.
void RunDocument(const std::string& document, Decoded* run) {
  cvntest::TempDir dir("prnroundtrip");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("doc.ini");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs(document.c_str(), f);
  std::fclose(f);
  pcgrun::DocumentRun pcg(CVN_PCG_STUB);
  ASSERT_TRUE(pcg.Run(path)) << pcg.Problem();
  ASSERT_TRUE(pcg.Succeeded());
  std::vector<uint8_t> stream;
  for (const auto& c : pcg.Output().Commands()) stream.insert(stream.end(), c.begin(), c.end());
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(stream.data(), stream.size(), &run->decoded, &why, &where)) << why << " at " << where;
  for (const auto& page : pcg.Swaths()) run->swaths.insert(run->swaths.end(), page.begin(), page.end());
  run->lines = pcg.Lines();
}

// The swath bytes a segment of colour `color` was cut from: its plane in
// the buffer (cyan, magenta, yellow; a photo head sends cyan, yellow,
// magenta), blank past the buffer.
std::vector<uint8_t> Source(const pcgrun::GeneratedSwath& s, const prn::Segment& g, bool threeColor, bool photo) {
  const auto& info = s.info;
  int plane = 0;
  uint16_t start = 0;
  if (threeColor) {
    static const int kHead4[4] = {0, 0, 1, 2}, kPhoto[4] = {0, 0, 2, 1};
    plane = (photo ? kPhoto : kHead4)[g.color];
    const uint16_t starts[3] = {info.m_b2CyanStartPos, info.m_b2MagentaStartPos, info.m_b2YellowStartPos};
    start = starts[plane];
  } else {
    plane = g.color;
  }
  const uint64_t from = s.PlaneOffset(plane, start);
  std::vector<uint8_t> bytes(g.dataSize, 0);
  for (uint64_t i = 0; i < g.dataSize && from + i < s.buffer.size(); ++i) bytes[i] = s.buffer[from + i];
  return bytes;
}

void ExpectSwathsCameBack(const Decoded& run, size_t expectedSwaths) {
  ASSERT_EQ(expectedSwaths, run.decoded.swaths.size());
  ASSERT_EQ(expectedSwaths, run.swaths.size());
  for (size_t k = 0; k < expectedSwaths; ++k) {
    const prn::Swath& d = run.decoded.swaths[k];
    const bool photo = run.swaths[k].info.m_ePrintHead == CT_Kcm;
    EXPECT_FALSE(d.segments.empty()) << "swath " << k;
    for (const prn::Segment& g : d.segments)
      EXPECT_EQ(Source(run.swaths[k], g, d.threeColor, photo), g.plane) << "swath " << k << " colour " << int{g.color};
  }
}

struct SwathCase {
  const char* what;
  const char* document;
  size_t swaths;
  std::vector<uint8_t> compressions;  // segment codes of the first swath's segments
};

TEST(RoundTrip, SwathsOfEveryHeadAndCompression) {
  const SwathCase cases[] = {
      {"colour head, units", R"(
[SwathSize]
SwathByteSize=200000
[Page1.Swath1]
Head=4
Cyan=66
Magenta=72
Yellow=60
CyanStart=3
YellowStart=10
[Page1.Swath2]
Head=4
Cyan=61
Magenta=0
Yellow=90
Direction=0
VertMove=40
)",
       2, {2, 2, 2}},
      {"photo head, word masks and plain", R"(
[SwathSize]
SwathByteSize=200000
[Swath]
Head=2
Cyan=60
Magenta=66
Yellow=72
Ink=3
[Page1.Swath1]
Compression=2
[Page1.Swath2]
Compression=1
Direction=0
)",
       2, {1, 1, 1}},
      {"black head, 80-byte fire groups, each compression and direction", R"(
[SwathSize]
SwathByteSize=200000
[Swath]
Head=3
Slot=1
BytesPerFireGroup=80
Count=90
Ink=10
[Page1.Swath1]
Compression=3
[Page1.Swath2]
Compression=3
Direction=0
[Page1.Swath3]
Compression=2
Direction=0
[Page1.Swath4]
Compression=1
)",
       4, {2}},
      {"a colour narrower than 60 fire groups, read past the buffer's end", R"(
[SwathSize]
SwathByteSize=200000
[Page1.Swath1]
Head=4
Cyan=12
Magenta=60
Yellow=60
NozzleBytes=9
Compression=1
)",
       1, {0, 0, 0}},
  };
  for (const SwathCase& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded run;
    RunDocument(Document("BuildSwaths=1\n", c.document), &run);
    if (HasFatalFailure()) return;
    ExpectSwathsCameBack(run, c.swaths);
    std::vector<uint8_t> codes;
    for (const prn::Segment& g : run.decoded.swaths[0].segments) codes.push_back(g.compression);
    EXPECT_EQ(c.compressions, codes);
  }
}

// Two heads in one direction with no paper move between them: with dual-head
// printing they share a carrier pass (end of print 8, then 1), unless the
// compressed bytes pass the limit; without it each goes alone.
TEST(RoundTrip, DualHeadPasses) {
  const char* swaths = R"(
[SwathSize]
SwathByteSize=200000
[Swath]
Ink=20
[Page1.Swath1]
Head=3
Slot=1
BytesPerFireGroup=80
Count=60
VertMove=30
[Page1.Swath2]
Head=4
Cyan=60
Magenta=60
Yellow=60
[Page1.Swath3]
Head=3
Slot=1
BytesPerFireGroup=80
Count=60
VertMove=50
[Page1.Swath4]
Head=4
Cyan=60
Magenta=60
Yellow=60
)";
  struct Case {
    const char* what;
    const char* pageKeys;
    const char* settings;
    std::vector<uint8_t> ends;
  };
  const Case cases[] = {
      {"dual head", "DualHeadPrinting=1\n", "", {8, 1, 8, 1}},
      {"over the memory", "DualHeadPrinting=1\n", "[EPrintCommandGenerator]\nMaximumDualHeadMemory=100\n", {1, 1, 1, 1}},
      {"single head", "DualHeadPrinting=0\n", "", {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded run;
    RunDocument(Document(std::string("BuildSwaths=1\n") + c.pageKeys, std::string(c.settings) + swaths), &run);
    if (HasFatalFailure()) return;
    ExpectSwathsCameBack(run, 4);
    std::vector<uint8_t> ends;
    for (const prn::Swath& s : run.decoded.swaths) ends.push_back(s.endValue);
    EXPECT_EQ(c.ends, ends);
  }
}

// Every generated line is found again; lines the page skipped inside a
// block come back blank.
void ExpectLinesCameBack(const Decoded& run, bool wholeLines) {
  ASSERT_EQ(run.lines.size(), run.decoded.rasterPages.size());
  for (size_t p = 0; p < run.lines.size(); ++p) {
    const prn::RasterPage& page = run.decoded.rasterPages[p];
    std::map<uint64_t, std::vector<uint8_t>> sent;
    for (const auto& line : run.lines[p]) sent[line.y] = line.bytes;
    const size_t width = run.lines[p].empty() ? 0 : run.lines[p][0].bytes.size();
    if (wholeLines) {
      for (const auto& line : page.lines) {
        auto in = sent.find(line.first);
        EXPECT_EQ(in == sent.end() ? std::vector<uint8_t>(width, 0) : in->second, line.second) << "line " << line.first;
      }
      EXPECT_GE(page.lines.size(), sent.size());
      continue;
    }
    ASSERT_EQ(4u, page.planes.size());
    for (const auto& plane : page.planes) {
      const size_t w = width / 4;
      for (const auto& line : plane.second) {
        auto in = sent.find(line.first);
        std::vector<uint8_t> expected(w, 0);
        if (in != sent.end()) expected.assign(in->second.begin() + plane.first * w, in->second.begin() + (plane.first + 1) * w);
        EXPECT_EQ(expected, line.second) << "plane " << int{plane.first} << " line " << line.first;
      }
      EXPECT_GE(plane.second.size(), sent.size());
    }
  }
}

TEST(RoundTrip, RasterPages) {
  struct Case {
    const char* what;
    const char* pageKeys;
    const char* settings;  // of the element
    const char* rasters;
    bool wholeLines;
    int pages;
  };
  const Case cases[] = {
      {"plane blocks of 16 with gaps", "", "NumberRastersToBuffer=16\n", "Lines=0-15,40,43,50-70\n", false, 1},
      {"plane blocks, repeated lines, pairs off", "PrinterSubFamily=34\n", "", "Lines=3-40\nPattern=repeat\nInk=30\n",
       false, 1},
      {"plane blocks uncoded", "", "CompressRasters=0\n", "Lines=0-20,22\n", false, 1},
      {"blank plane blocks", "", "", "Lines=0-20\nPattern=blank\n", false, 1},
      {"whole-line blocks", "", "SendDataByRasters=1\n", "Lines=10,11,14,20-33\n", true, 1},
      {"one line at a time", "", "NumberRastersToBuffer=0\n", "Lines=0-9,12\nInk=40\n", true, 1},
      {"one line at a time, blank and repeated", "", "NumberRastersToBuffer=0\n", "Lines=0-5\nPattern=repeat\n", true,
       1},
      {"two pages, dense lines", "", "", "Lines=0-31\nInk=90\n", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded run;
    RunDocument(Document(std::string("BuildSwaths=0\n") + c.pageKeys,
                         std::string("[EPrintCommandGenerator]\n") + c.settings +
                             "[Rasters]\nBytes=2400\nPixels=4800\n" + c.rasters,
                         c.pages),
                &run);
    if (HasFatalFailure()) return;
    ExpectLinesCameBack(run, c.wholeLines);
  }
}

}  // namespace
