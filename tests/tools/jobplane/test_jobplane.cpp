// jobplane prints a page through the destination and the spool: its bytes
// equal hpedriver's for the same page and engine (the core library with the
// test command generator, and the pa08 engine with its own plug-ins when
// hpedriver is given the settings the job engine always makes), the
// recording engine's bytes arrive whole, and
// through libhostdev the simulated printer, whose own cartridges the
// destination sets, receives the same page, a block it asked for again
// included.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"
#include "ptyprinter.h"

namespace {

std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : ".";
}

using cvntest::ReadFile;
using cvntest::RunProgram;

// An install tree of the pa08 core library with the test command generator
// as its plug-ins (or the family's own), and a page of w x h pixels whose
// middle row is white.
struct Tree {
  Tree(unsigned w, unsigned h, bool realPlugins = false) {
    const std::string lib = Stage() + "/lib/";
    const char* const hpeh = realPlugins ? "libcvnpa08hpeh.so" : "libcvntestpa08hpep.so";
    const char* const hpep = realPlugins ? "libcvnpa08hpep.so" : "libcvntestpa08hpep.so";
    prefix = dir.File("libtest");
    for (const auto& link : {std::make_pair("libcvnpa08flib.so", "flib"), std::make_pair("libcvnpa08hpec.so", "hpec"),
                             std::make_pair(hpeh, "hpeh"), std::make_pair(hpep, "hpep")})
      EXPECT_EQ(0, symlink((lib + link.first).c_str(), (prefix + link.second).c_str()));
    image = dir.File("page.ppm");
    std::ofstream out(image, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) {
        const bool white = y == h / 2;
        out.put(static_cast<char>(white ? 255 : (x * 7 + y) & 0xFF));
        out.put(static_cast<char>(white ? 255 : (y * 3) & 0xFF));
        out.put(static_cast<char>(white ? 255 : (x ^ y) & 0xFF));
      }
  }
  std::vector<std::string> Jobplane(const std::string& library, const std::string& output) const {
    return {Stage() + "/bin/jobplane", "--library", library, "--prefix", prefix, "--input", image, "--output", output};
  }

  cvntest::TempDir dir{"cvn-jobplane"};
  std::string prefix, image;
};

TEST(Jobplane, BytesEqualHpedriversForTheSamePage) {
  const std::string table = Stage() + "/share/cvn/color/cvnpa08.lut";
  // The pa08 engine: printer 255, colour and black cartridges (jobplane's),
  // photo intent and sharpening level 1, which the job engine sets on every
  // page but a draft and hpedriver only when told.
  const struct {
    const char* name;
    bool realPlugins;
    std::vector<std::string> hpedriver, jobplane;
    size_t minimumBytes;
  } pages[] = {
      {"test command generator", false, {}, {}, 6u * 32692},
      {"pa08 plug-ins", true,
       {"--printer-id", "255", "--slot1", "colour", "--slot2", "black", "--page-intent", "photo", "--sharpening", "1",
        "--color-table", table},
       {"--printer-id", "255", "--color-table", table}, 3u * 32692},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    if (page.realPlugins && access((Stage() + "/lib/libcvnpa08hpep.so").c_str(), F_OK) != 0) continue;
    // 600 x 120 pixels: several blocks, the last one short.
    Tree tree(600, 120, page.realPlugins);
    const std::string expected = tree.dir.File("hpedriver.out"), got = tree.dir.File("jobplane.out");
    std::vector<std::string> hpedriver = {Stage() + "/bin/hpedriver", "--library", tree.prefix + "hpec", "--prefix",
                                          tree.prefix, "--input", tree.image, "--output", expected};
    hpedriver.insert(hpedriver.end(), page.hpedriver.begin(), page.hpedriver.end());
    ASSERT_EQ(0, RunProgram(hpedriver, tree.dir.File("hpedriver.log")));
    std::vector<std::string> jobplane = tree.Jobplane(tree.prefix + "hpec", got);
    jobplane.insert(jobplane.end(), page.jobplane.begin(), page.jobplane.end());
    ASSERT_EQ(0, RunProgram(jobplane, tree.dir.File("jobplane.log"))) << ReadFile(tree.dir.File("jobplane.log"));
    const std::string bytes = ReadFile(expected);
    EXPECT_GT(bytes.size(), page.minimumBytes);
    EXPECT_TRUE(bytes == ReadFile(got));
    const std::string log = ReadFile(tree.dir.File("jobplane.log"));
    EXPECT_NE(std::string::npos, log.find("block 1: 32692 bytes\n")) << log;
    EXPECT_NE(std::string::npos, log.find("sendBand: 120 lines ok\n")) << log;
  }
}

TEST(Jobplane, TheRecordingEngineThroughTheSpool) {
  Tree tree(5, 3);
  const std::string got = tree.dir.File("jobplane.out");
  ASSERT_EQ(0, RunProgram(tree.Jobplane(Stage() + "/lib/libcvnrecorder.so", got), tree.dir.File("jobplane.log")));
  const std::string bytes = ReadFile(got);
  EXPECT_EQ(0u, bytes.find("RECDOC 1\nRECPAGE 1\nB")) << bytes;
  const std::string end = "RECENDPAGE 0\nRECENDDOC 0\n";
  // Three bands of a 9-byte header and 15 pixel bytes each in between.
  EXPECT_EQ(19u + 3 * (9 + 15) + end.size(), bytes.size());
  EXPECT_EQ(bytes.size() - end.size(), bytes.rfind(end));
}

TEST(Jobplane, ThroughLibhostdevToTheSimulatedPrinter) {
  Tree tree(600, 120);
  const std::string file = tree.dir.File("file.out"), printed = tree.dir.File("printer.out");
  ASSERT_EQ(0, RunProgram(tree.Jobplane(tree.prefix + "hpec", file), tree.dir.File("file.log")));
  // The printer reports its cartridges and asks for the second block again
  // once.
  std::vector<std::string> args = tree.Jobplane(tree.prefix + "hpec", printed);
  args.insert(args.end(), {"--printer", "--printer-properties", "--scenario",
                           std::string(CVN_SOURCE_DIR) + "/tools/jobplane/printer.sim"});
  ASSERT_EQ(0, RunProgram(args, tree.dir.File("printer.log")));
  const std::string log = ReadFile(tree.dir.File("printer.log"));
  EXPECT_NE(std::string::npos,
            log.find("getDeviceProperties: HDC_SUCCESS\n  slot 1: type 0x5F, status 0\n  slot 2: type 0x35, status 0\n"))
      << log;
  EXPECT_NE(std::string::npos, log.find("send 2: 32692 bytes -> HDC_REQUERY\nsend 3: 32692 bytes -> HDC_SUCCESS"))
      << log;
  EXPECT_TRUE(ReadFile(file) == ReadFile(printed));
}

// A printer that reports colour-correction data for its black cartridge as
// well as for its colour one: the engine takes the colour data, leaves the
// black data out, and the page prints.
TEST(Jobplane, BlackCartridgeCorrectionDataDoesNotStopThePage) {
  Tree tree(600, 120);
  const std::string file = tree.dir.File("file.out"), printed = tree.dir.File("printer.out");
  ASSERT_EQ(0, RunProgram(tree.Jobplane(tree.prefix + "hpec", file), tree.dir.File("file.log")));
  std::vector<std::string> args = tree.Jobplane(tree.prefix + "hpec", printed);
  args.insert(args.end(), {"--printer", "--printer-properties", "--scenario",
                           std::string(CVN_SOURCE_DIR) + "/testing/printersim/scenarios/blackcoco.sim"});
  ASSERT_EQ(0, RunProgram(args, tree.dir.File("printer.log"))) << ReadFile(tree.dir.File("printer.log"));
  const std::string log = ReadFile(tree.dir.File("printer.log"));
  EXPECT_NE(std::string::npos, log.find("  slot 2: type 0x35, status 0\n")) << log;
  EXPECT_NE(std::string::npos, log.find("startDoc: ok\n")) << log;
  EXPECT_NE(std::string::npos, log.find("sendBand: 120 lines ok\n")) << log;
  // The test command generator's page does not depend on the correction.
  EXPECT_TRUE(ReadFile(file) == ReadFile(printed));
}

// The printer reached as the print filter reaches one: behind a device
// node, and as a program started like a CUPS backend. It receives the page
// the file device received.
TEST(Jobplane, ReachesPrintersTheWaysTheFilterDoes) {
  Tree tree(600, 120);
  const std::string file = tree.dir.File("file.out");
  ASSERT_EQ(0, RunProgram(tree.Jobplane(tree.prefix + "hpec", file), tree.dir.File("file.log")));
  const std::string scenario = std::string(CVN_SOURCE_DIR) + "/tools/jobplane/printer.sim";
  const std::string printersim = Stage() + "/bin/printersim";

  printersim::PtyPrinter node(printersim, scenario);
  ASSERT_FALSE(node.node().empty()) << node.transcript();
  std::vector<std::string> args = tree.Jobplane(tree.prefix + "hpec", "");
  args.resize(args.size() - 2);  // no --output: the printer keeps its payload
  std::vector<std::string> viaNode = args;
  viaNode.insert(viaNode.end(), {"--device", node.node(), "--printer-properties"});
  ASSERT_EQ(0, RunProgram(viaNode, tree.dir.File("node.log"))) << ReadFile(tree.dir.File("node.log"));
  EXPECT_EQ(node.finish(), 0);
  EXPECT_NE(std::string::npos, ReadFile(tree.dir.File("node.log")).find("send 2: 32692 bytes -> HDC_REQUERY"));
  EXPECT_TRUE(node.payload() == ReadFile(file));

  const std::string payload = tree.dir.File("backend.payload");
  std::vector<std::string> viaBackend = args;
  viaBackend.insert(viaBackend.end(), {"--printer-properties", "--", printersim, scenario, "--stdio", "--payload",
                                       payload});
  ASSERT_EQ(0, RunProgram(viaBackend, tree.dir.File("backend.log"))) << ReadFile(tree.dir.File("backend.log"));
  EXPECT_NE(std::string::npos,
            ReadFile(tree.dir.File("backend.log")).find("  slot 1: type 0x5F, status 0\n  slot 2: type 0x35"));
  EXPECT_TRUE(ReadFile(payload) == ReadFile(file));
}

}  // namespace
