// The halftone tool end to end: it loads the plug-in, halftones a ramp or
// an image and writes one PBM per output plane.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"

extern char** environ;

namespace {

int RunTool(std::vector<std::string> args, const char* name = "halftone") {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  const std::string tool = std::string(stage ? stage : ".") + "/bin/" + name;
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Pbm {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes
  bool Dot(uint32_t x, uint32_t y) const { return (bits[y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; }
};

bool ReadPbm(const std::string& path, Pbm& pbm) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic >> pbm.width >> pbm.height;
  in.get();
  if (magic != "P4" || !in) return false;
  pbm.bits.resize(static_cast<size_t>((pbm.width + 7) / 8) * pbm.height);
  in.read(reinterpret_cast<char*>(pbm.bits.data()), static_cast<std::streamsize>(pbm.bits.size()));
  return in.gcount() == static_cast<std::streamsize>(pbm.bits.size());
}

// The share of positions with a dot in columns [first, first + width).
double BandShare(const Pbm& pbm, uint32_t first, uint32_t width) {
  unsigned dots = 0;
  for (uint32_t y = 0; y < pbm.height; ++y)
    for (uint32_t x = first; x < first + width; ++x) dots += pbm.Dot(x, y);
  return dots / (double(width) * pbm.height);
}

TEST(HalftoneTool, ARampGrowsDenserAcrossThePage) {
  cvntest::TempDir dir("cvn-halftone-tool");
  const std::string prefix = dir.File("ramp");
  ASSERT_EQ(0, RunTool({"-d", "49", "--ramp", "512x32", prefix}));
  for (const char* plane : {"C", "M", "Y"}) {
    SCOPED_TRACE(plane);
    Pbm pbm;
    ASSERT_TRUE(ReadPbm(prefix + "-" + plane + ".pbm", pbm));
    EXPECT_EQ(1024u, pbm.width);  // 1200 dpi from 600
    EXPECT_EQ(32u, pbm.height);
    // Eight bands across: each denser than the one before.
    double previous = -1;
    for (uint32_t band = 0; band < 8; ++band) {
      const double share = BandShare(pbm, band * 128, 128);
      const double level = (band * 128 + 63.5) / 1023.0;  // mean ink of the band, 0 to 1
      EXPECT_NEAR(level, share, 0.03) << "band " << band;
      EXPECT_GT(share, previous) << "band " << band;
      previous = share;
    }
  }
}

TEST(HalftoneTool, AGrayImageOnABlackPrintMode) {
  cvntest::TempDir dir("cvn-halftone-tool");
  const std::string image = dir.File("gray.pgm"), prefix = dir.File("out");
  {
    std::ofstream out(image, std::ios::binary);
    out << "P5\n16 4\n255\n";
    for (int i = 0; i < 64; ++i) out.put(static_cast<char>(i < 32 ? 255 : 0));  // white, then black
  }
  ASSERT_EQ(0, RunTool({"-d", "2", "-r", "300", image, prefix}));
  Pbm k;
  ASSERT_TRUE(ReadPbm(prefix + "-K.pbm", k));
  ASSERT_EQ(16u, k.width);
  for (uint32_t x = 0; x < 16; ++x) {
    EXPECT_FALSE(k.Dot(x, 0)) << x;
    EXPECT_FALSE(k.Dot(x, 1)) << x;
  }
  unsigned dots = 0;
  for (uint32_t x = 0; x < 16; ++x) dots += k.Dot(x, 2) + k.Dot(x, 3);
  EXPECT_GE(dots, 28u);
}

// A six-plane kernel by name: its print mode (descriptor 116, 2400 dpi from
// 600) writes C, M, Y, c, m and an empty K, each about as dense as its ink.
TEST(HalftoneTool, AKernelByNameWritesEveryPlaneOfItsPrintMode) {
  cvntest::TempDir dir("cvn-halftone-tool");
  const std::string prefix = dir.File("six");
  ASSERT_EQ(0, RunTool({"--kernel", "CMYKcm22_025012Coupled", "--ramp", "256x16", prefix}));
  struct Plane {
    const char* file;
    double share;  // weight * mean level 127.5 / 4080
  };
  for (const Plane& p : {Plane{"C", 0.125}, Plane{"M", 0.125}, Plane{"Y", 0.125}, Plane{"lc", 0.0625},
                         Plane{"lm", 0.0625}, Plane{"K", 0.0}}) {
    SCOPED_TRACE(p.file);
    Pbm pbm;
    ASSERT_TRUE(ReadPbm(prefix + "-" + p.file + ".pbm", pbm));
    EXPECT_EQ(1024u, pbm.width);
    EXPECT_EQ(16u, pbm.height);
    unsigned dots = 0;
    for (uint32_t y = 0; y < pbm.height; ++y)
      for (uint32_t x = 0; x < pbm.width; ++x) dots += pbm.Dot(x, y);
    EXPECT_NEAR(p.share, dots / (1024.0 * 16), 0.01);
  }
  // The same print mode by number; a print mode below 600 dpi gets its own
  // resolution as input resolution.
  EXPECT_EQ(0, RunTool({"--descriptor", "116", "--ramp", "16x2", dir.File("d")}));
  EXPECT_EQ(0, RunTool({"--descriptor", "4", "--ramp", "16x2", dir.File("e")}));
  Pbm k;
  ASSERT_TRUE(ReadPbm(dir.File("e") + "-K.pbm", k));
  EXPECT_EQ(16u, k.width);  // 300 dpi from 300
}

TEST(HalftoneTool, RefusedPrintModesAndBadArgumentsFail) {
  cvntest::TempDir dir("cvn-halftone-tool");
  EXPECT_EQ(1, RunTool({"-d", "1", "--ramp", "16x2", dir.File("x")}));  // no print mode
  // A factor of 4 the two-phase six-plane kernel cannot serve.
  EXPECT_EQ(1, RunTool({"-d", "129", "--alternate", "1", "-r", "300", "--ramp", "16x2", dir.File("x")}));
  EXPECT_EQ(1, RunTool({"--kernel", "K2_025", "--ramp", "16x2", dir.File("x")}));  // no print mode selects it
  EXPECT_EQ(1, RunTool({dir.File("missing.ppm"), dir.File("x")}));
  EXPECT_EQ(2, RunTool({"--ramp", "0x2", dir.File("x")}));
  EXPECT_EQ(2, RunTool({"-r", "0", "--ramp", "4x4", dir.File("x")}));
  EXPECT_EQ(2, RunTool({"--family", "zz99", "--ramp", "4x4", dir.File("x")}));
}

// The pb08/pc08 build: a grey ramp through K2QDSD_25 (descriptor 48, 1200
// dpi from 600) into the one PBM of its one output line.
TEST(HalftoneTool, ARampThroughTheDorminthElement) {
  cvntest::TempDir dir("cvn-halftone-tool");
  const std::string prefix = dir.File("ramp");
  ASSERT_EQ(0, RunTool({"-d", "48", "--ramp", "256x32", prefix}, "halftone-pc08"));
  Pbm k;
  ASSERT_TRUE(ReadPbm(prefix + "-K.pbm", k));
  EXPECT_EQ(512u, k.width);
  EXPECT_EQ(32u, k.height);
  // ShiftK 2: a quarter of a dot per pixel at full ink; four bands across.
  double previous = -1;
  for (uint32_t band = 0; band < 4; ++band) {
    const double share = BandShare(k, band * 128, 128);
    EXPECT_NEAR((band * 128 + 63.5) / 511.0 * 255 * 4 / 4080, share, 0.02) << "band " << band;
    EXPECT_GT(share, previous) << "band " << band;
    previous = share;
  }
  EXPECT_EQ(0, RunTool({"-d", "104", "-r", "300", "--ramp", "16x2", dir.File("x")}, "halftone-pc08"));
  EXPECT_EQ(1, RunTool({"-d", "104", "--ramp", "16x2", dir.File("x")}, "halftone-pc08"));  // 600 dpi: above 300
  EXPECT_EQ(1, RunTool({"-d", "48", "--dot-management", "DorminthDotManagement", "--ramp", "16x2", dir.File("x")},
                       "halftone-pc08"));  // no glossy layout for it
  EXPECT_EQ(1, RunTool({"-d", "9", "--ramp", "16x2", dir.File("x")}, "halftone-pc08"));   // no print mode
}

// Nine-plane ramps (every plane 0 to 255 across) of descriptors 108 and 109
// through the six-plane kernels and the dot management, each selector: one
// PBM per output plane, at the width the dot management sends it; each
// plane's dots grow across the ramp, and nothing is lost on the way (K too).
struct GlossyCase {
  const char* name;
  const char* descriptor;
  const char* alternate;
  uint32_t width[2];  // of planes C ... y, and of cd, md, K
  uint32_t height;
};

TEST(HalftoneTool, NinePlaneRampsThroughTheDotManagement) {
  const GlossyCase cases[] = {
      {"108 plain, no filter", "108", "0", {128, 128}, 8},  // 1200 dpi, lines passed through
      {"108 glossy", "108", "1", {128, 128}, 8},            // 600 dpi, doubled by the filter
      {"109 glossy", "109", "1", {256, 512}, 8},            // 1200, doubled, slot 2 doubled again
      {"109 same width", "109", "0", {256, 512}, 8},        // 2400, slot 2 expanded to 4800
  };
  const char* const planes[] = {"C", "c", "M", "m", "Y", "y", "cd", "md", "K"};
  for (const GlossyCase& c : cases) {
    SCOPED_TRACE(c.name);
    cvntest::TempDir dir("cvn-halftone-tool");
    const std::string prefix = dir.File("ramp");
    ASSERT_EQ(0, RunTool({"-d", c.descriptor, "--alternate", c.alternate, "--dot-management", "DorminthDotManagement",
                          "--ramp", "64x8", prefix},
                         "halftone-pc08"));
    for (size_t p = 0; p < 9; ++p) {
      Pbm pbm;
      ASSERT_TRUE(ReadPbm(prefix + "-" + planes[p] + ".pbm", pbm)) << planes[p];
      EXPECT_EQ(c.width[p >= 6], pbm.width) << planes[p];
      EXPECT_EQ(c.height, pbm.height) << planes[p];
      const uint32_t half = pbm.width / 2;
      EXPECT_LT(BandShare(pbm, 0, half), BandShare(pbm, half, half)) << planes[p];
      EXPECT_GT(BandShare(pbm, half, half), 0.0) << planes[p];
    }
  }
  // The element halftones the three-level mode of 108, but the dot
  // management sends its eighteen lines in no layout the tool knows.
  cvntest::TempDir dir("cvn-halftone-tool");
  EXPECT_EQ(1, RunTool({"-d", "108", "--alternate", "2", "--dot-management", "DorminthDotManagement", "--ramp",
                        "16x2", dir.File("x")},
                       "halftone-pc08"));
}

// A seven-plane ramp through the paired-line member with black (descriptor
// 34): each colour's line has the ramp's dots, the second line of its slot
// ("C-empty") none, and K its own line.
TEST(HalftoneTool, APairedLineRampNamesEveryLineByRole) {
  cvntest::TempDir dir("cvn-halftone-tool");
  const std::string prefix = dir.File("ramp");
  ASSERT_EQ(0, RunTool({"-d", "34", "--ramp", "256x8", prefix}, "halftone-pc08"));
  for (const char* role : {"C", "c", "M", "m", "Y", "y", "K"}) {
    SCOPED_TRACE(role);
    Pbm line, empty;
    ASSERT_TRUE(ReadPbm(prefix + "-" + role + ".pbm", line));
    ASSERT_GE(line.width, 256u);
    const uint32_t w = line.width, quarter = w / 4;
    EXPECT_NEAR(0.5 * 255 * 16 / 4080, BandShare(line, 0, w), 0.05);
    EXPECT_LT(BandShare(line, 0, quarter), BandShare(line, 3 * quarter, quarter));
    if (std::string(role) == "K") continue;
    ASSERT_TRUE(ReadPbm(prefix + "-" + role + "-empty.pbm", empty));
    ASSERT_EQ(w, empty.width);
    EXPECT_EQ(0.0, BandShare(empty, 0, w));
  }
}

// A nine-plane ramp through the three-level member of descriptor 111
// (ShiftK 5): cd, md and K each write a one-dot and a two-dot line. The
// two-dot line stays empty below level 128 and the one-dot line thins out
// where it fills; together they carry (v mod 128) / 127 + [v >= 128] dots
// a pixel, 1.0 on average across the ramp, and no pixel is in both.
TEST(HalftoneTool, AThreeLevelRampNamesTheOneDotAndTwoDotLines) {
  cvntest::TempDir dir("cvn-halftone-tool");
  const std::string prefix = dir.File("ramp");
  ASSERT_EQ(0, RunTool({"-d", "111", "--ramp", "512x8", prefix}, "halftone-pc08"));
  for (const char* role : {"C", "c", "M", "m", "Y", "y"}) {
    Pbm line;
    EXPECT_TRUE(ReadPbm(prefix + "-" + role + ".pbm", line)) << role;
  }
  for (const std::string role : {"cd", "md", "K"}) {
    SCOPED_TRACE(role);
    Pbm one, two;
    ASSERT_TRUE(ReadPbm(prefix + "-" + role + "-1dot.pbm", one));
    ASSERT_TRUE(ReadPbm(prefix + "-" + role + "-2dot.pbm", two));
    ASSERT_EQ(512u, one.width);
    ASSERT_EQ(one.width, two.width);
    const uint32_t half = one.width / 2;
    EXPECT_EQ(0.0, BandShare(two, 0, half));
    EXPECT_GT(BandShare(two, half, half), 0.2);
    EXPECT_GT(BandShare(one, 0, half), 0.2);
    EXPECT_NEAR(1.0, BandShare(one, 0, one.width) + 2 * BandShare(two, 0, two.width), 0.05);
    for (uint32_t y = 0; y < one.height; ++y)
      for (uint32_t x = 0; x < one.width; ++x) ASSERT_FALSE(one.Dot(x, y) && two.Dot(x, y)) << x << "," << y;
  }
}

}  // namespace
