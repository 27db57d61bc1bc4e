// swathdump run from the staging tree on small pages: its checks hold, the
// rebuilt page it writes equals the input, its dump holds every swath.
#include <cvntest/process.h>
#include <cvntest/tempdir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the tool with standard output into `out`; answers its exit status.
int RunTool(std::vector<std::string> args, const std::string& out) {
  // Without CVN_STAGE_DIR the tool is looked for under the current directory.
  const char* stage = std::getenv("CVN_STAGE_DIR");
  args.insert(args.begin(), std::string(stage ? stage : ".") + "/bin/swathdump");
  return cvntest::RunProgram(std::move(args), out);
}

using cvntest::ReadFile;

// A PPM of noise with white rows [gapFrom, gapTo): every pixel either a dot
// (0) or white (255) in each channel.
std::string NoisePpm(uint32_t w, uint32_t h, uint32_t gapFrom, uint32_t gapTo) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  // The fixed seed gives the same page on each run, so a failure can be repeated.
  uint32_t s = 3;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < w * 3; ++i) {
      // The unsigned product wraps modulo 2^32 by definition. Bit 16 is used below because the
      // lowest bits of such a generator repeat after a few steps.
      s = s * 1103515245u + 12345u;
      // The generator also steps inside the gap, so moving the gap does not change the noise in
      // the other rows.
      ppm.push_back((y >= gapFrom && y < gapTo) || (s >> 16) % 2 ? '\xFF' : '\0');
    }
  return ppm;
}

// One set of options and whether the summary must mention a skip before a swath.
struct DumpCase {
  const char* name;
  std::vector<std::string> options;
  bool expectSkip;
};

class SwathDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(SwathDumpTest, RebuildsThePageAndDumpsEverySwath) {
  cvntest::TempDir dir("cvn-swathdump");
  const std::string input = dir.File("page.ppm");
  // Rows 30 to 89 are white, 60 of the 120, which gives the tool blank paper to skip between two
  // inked parts. A width of 45 dots does not fill whole bytes at 8 dots each.
  const std::string page = NoisePpm(45, 120, 30, 90);
  std::ofstream(input, std::ios::binary) << page;
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--output", dir.path(), input});
  // Stops the test on failure, as the files read below would not be the result of a finished run.
  ASSERT_EQ(0, RunTool(args, dir.File("stdout.txt")));
  const std::string summary = ReadFile(dir.File("stdout.txt"));
  EXPECT_NE(std::string::npos, summary.find("rebuilt page equals input: yes")) << summary;
  EXPECT_NE(std::string::npos, summary.find("dots fired twice: 0")) << summary;
  EXPECT_NE(std::string::npos, summary.find("drop counts equal dots: yes")) << summary;
  // Compares both ways: a skip that is reported but not expected fails as well.
  EXPECT_EQ(GetParam().expectSkip, summary.find("skip before swath") != std::string::npos) << summary;
  // A byte-for-byte comparison, so the tool must also write the header just as NoisePpm does.
  EXPECT_EQ(page, ReadFile(dir.File("rebuilt.ppm")));
  const std::string dump = ReadFile(dir.File("swaths.txt"));
  EXPECT_NE(std::string::npos, dump.find("swath 0\nm_b2Resolution=600\n"));
  EXPECT_NE(std::string::npos, dump.find("m_b4SwathByteSize="));
  EXPECT_NE(std::string::npos, dump.find("bytes 0 "));
}

// The lambda supplies the test name suffixes, which gtest accepts only without spaces or dashes;
// hence names like OnePass.
INSTANTIATE_TEST_SUITE_P(Modes, SwathDumpTest,
                         ::testing::Values(DumpCase{"OnePass", {}, true},
                                           DumpCase{"TwoPasses", {"--passes", "2", "--nozzles", "24"}, true}),
                         [](const ::testing::TestParamInfo<DumpCase>& info) { return std::string(info.param.name); });

// Bad arguments, a missing input and a damaged one must each end with status 2.
TEST(SwathDump, RefusesBadArgumentsAndInput) {
  cvntest::TempDir dir("cvn-swathdump");
  const std::string out = dir.File("stdout.txt");
  EXPECT_EQ(2, RunTool({}, out));
  EXPECT_EQ(2, RunTool({"--passes", "3", "--output", dir.path(), "x.ppm"}, out));
  EXPECT_EQ(2, RunTool({"--output", dir.path(), dir.File("missing.ppm")}, out));
  // The header promises 4 x 4 x 3 = 48 sample bytes and none follow.
  std::ofstream(dir.File("bad.ppm")) << "P6\n4 4\n255\n";
  EXPECT_EQ(2, RunTool({"--output", dir.path(), dir.File("bad.ppm")}, out));
}

}  // namespace
