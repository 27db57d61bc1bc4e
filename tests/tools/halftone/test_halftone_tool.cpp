// The halftone tool end to end: it loads the plug-in, halftones a ramp or
// an image and writes one PBM per output plane.
#include <fcntl.h>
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

// Runs the tool; its standard output goes to `output` when one is named.
int RunTool(std::vector<std::string> args, const char* name = "halftone", const std::string& output = "") {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  const std::string tool = std::string(stage ? stage : ".") + "/bin/" + name;
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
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

unsigned Dots(const Pbm& pbm) {
  unsigned dots = 0;
  for (uint8_t b : pbm.bits) dots += static_cast<unsigned>(__builtin_popcount(b));
  return dots;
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

// Flat images of one ink each (cyan, magenta, yellow, black) through print
// modes of both plug-in builds: the ink lands in its own plane and nowhere
// else. The pb08/pc08 kernels read C, c, M, m, Y, y, K (descriptor 20 each
// plane on its own line, 7 each dark ink merged with its light one), the
// family-6 kernels C, M, Y, K; black is what the three colours share.
TEST(HalftoneTool, EachInkOfAnImageLandsInItsOwnPlane) {
  struct Ink {
    const char* name;
    uint8_t rgb[3];
    char plane;
  };
  const Ink inks[] = {
      {"cyan", {0, 255, 255}, 'C'},
      {"magenta", {255, 0, 255}, 'M'},
      {"yellow", {255, 255, 0}, 'Y'},
      {"black", {0, 0, 0}, 'K'},
  };
  struct Mode {
    const char* tool;
    std::vector<std::string> args;
    const char* planes;  // the output planes, by file name
  };
  const Mode modes[] = {
      {"halftone-pc08", {"-d", "20"}, "CcMmYyK"},
      {"halftone-pc08", {"-d", "7", "-r", "300"}, "CMYK"},
      {"halftone-pd08", {"-d", "50"}, "CMYK"},
  };
  for (const Mode& mode : modes) {
    for (const Ink& ink : inks) {
      SCOPED_TRACE(std::string(mode.tool) + " " + mode.args[1] + " " + ink.name);
      cvntest::TempDir dir("cvn-halftone-tool");
      const std::string image = dir.File("flat.ppm"), prefix = dir.File("out");
      {
        std::ofstream out(image, std::ios::binary);
        out << "P6\n32 8\n255\n";
        for (int i = 0; i < 32 * 8; ++i) out.write(reinterpret_cast<const char*>(ink.rgb), 3);
      }
      std::vector<std::string> args = mode.args;
      args.insert(args.end(), {image, prefix});
      ASSERT_EQ(0, RunTool(args, mode.tool));
      for (const char* p = mode.planes; *p; ++p) {
        const std::string file(1, *p);
        Pbm pbm;
        ASSERT_TRUE(ReadPbm(prefix + "-" + file + ".pbm", pbm)) << file;
        if (*p == ink.plane)
          EXPECT_GT(BandShare(pbm, 0, pbm.width), 0.2) << file;
        else
          EXPECT_EQ(0u, Dots(pbm)) << file;
      }
    }
  }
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


// The family-6 build: a 256-pixel grey ramp (mean level 127.5) per Pellion
// descriptor. Each writes exactly its planes at the print mode's width, each
// about as dense as its ink weight asks (the draft kernel, two dots ORed per
// bit, denser than its level), prints each plane's dot count as its PBM
// holds it, and only the three-phase kernel's black tallies are nonzero,
// adding up to its black dots.
TEST(HalftoneTool, RampsThroughThePellionElement) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* planes;
    uint32_t width;
    int colourWeight, blackWeight;  // 0, 0: the draft
  } cases[] = {
      {"5 black at 300", {"-d", "5"}, "K", 256, 0, 16},
      {"6 colour at 300", {"-d", "6"}, "CMY", 256, 16, 0},
      {"7 draft", {"-d", "7"}, "CMYK", 256, 0, 0},
      {"49 split colour", {"-d", "49"}, "CMY", 512, 16, 0},
      {"50 four colour", {"-d", "50"}, "CMYK", 512, 16, 16},
      {"64 black 50", {"-d", "64"}, "K", 1024, 0, 8},
      {"143 split colour 50", {"-d", "143"}, "CMY", 1024, 8, 0},
      {"145 plain best", {"-d", "145", "--quality", "4"}, "CMYK", 1024, 8, 16},
      {"66 plain normal", {"-d", "66"}, "CMYK", 1024, 8, 8},
      {"131 plain: three phases", {"-d", "131"}, "CMYK", 512, 16, 16},
      {"131 glossy: two phases", {"-d", "131", "--media", "2"}, "CMYK", 512, 16, 16},
      {"132 black at 1200", {"-d", "132"}, "K", 512, 0, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cvntest::TempDir dir("cvn-halftone-tool");
    const std::string prefix = dir.File("ramp"), output = dir.File("out.txt");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--ramp", "256x16", prefix});
    ASSERT_EQ(0, RunTool(args, "halftone-pd08", output));
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    const std::string printed = text.str();
    const bool draft = c.colourWeight == 0 && c.blackWeight == 0;
    unsigned blackDots = 0;
    for (char plane : std::string("CMYK")) {
      const std::string file = prefix + "-" + plane + ".pbm";
      Pbm pbm;
      const bool written = ReadPbm(file, pbm);
      ASSERT_EQ(std::string(c.planes).find(plane) != std::string::npos, written) << plane;
      if (!written) continue;
      EXPECT_EQ(c.width, pbm.width) << plane;
      EXPECT_EQ(16u, pbm.height) << plane;
      const unsigned dots = Dots(pbm);
      if (plane == 'K') blackDots = dots;
      EXPECT_NE(std::string::npos, printed.find(file + ": plane " + plane + ", " + std::to_string(c.width) + " x 16, " +
                                                std::to_string(dots) + " dots"))
          << printed;
      const double share = dots / (16.0 * c.width);
      if (draft) {
        EXPECT_GT(share, 0.5) << plane;
      } else {
        EXPECT_NEAR((plane == 'K' ? c.blackWeight : c.colourWeight) * 127.5 / 4080, share, 0.02) << plane;
      }
      EXPECT_LT(BandShare(pbm, 0, c.width / 2), BandShare(pbm, c.width / 2, c.width / 2)) << plane;
    }
    unsigned long long t[3] = {};
    const size_t at = printed.find("tallies: ");
    ASSERT_NE(std::string::npos, at) << printed;
    ASSERT_EQ(3, std::sscanf(printed.c_str() + at, "tallies: %llu %llu %llu", &t[0], &t[1], &t[2]));
    if (std::string(c.name).find("three phases") != std::string::npos) {
      EXPECT_GT(t[0], 0u);
      EXPECT_GT(t[1], 0u);
      EXPECT_GT(t[2], 0u);  // the ramp's last column is level 255
      EXPECT_EQ(blackDots, t[0] + t[1] + t[2]);
    } else {
      EXPECT_EQ(0u, t[0] + t[1] + t[2]);
    }
  }
  // Refused: no such descriptor; a scale the kernel cannot take (4 for the
  // three-phase kernel, 2 for the draft); an input resolution above R.
  cvntest::TempDir dir("cvn-halftone-tool");
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"-d", "149"}, {"-d", "131", "-r", "300"}, {"-d", "7", "-r", "150"},
        {"-d", "5", "-r", "600"}}) {
    std::vector<std::string> args = refused;
    args.insert(args.end(), {"--ramp", "16x2", dir.File("x")});
    EXPECT_EQ(1, RunTool(args, "halftone-pd08")) << refused[1] << " " << (refused.size() > 2 ? refused[3] : "");
  }
}

}  // namespace
