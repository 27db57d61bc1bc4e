// Whole pages of the real engines on one thread and with their chains cut
// into stages (CVN_THREADS): tools/hpedriver prints the synthetic page
// (text, ramps, patches, gradient, photo grain) once per thread cap, and
// every stream must be the first one's, byte for byte. The modes cover each
// family's draft, normal and best pages, swaths and the raster stream, and
// the cartridge sets that choose other kernels.
//
// The ThreadSanitizer configuration (scripts/test.sh) runs this test too;
// there only the libraries it built are present, and the modes of the others
// are skipped.
#include <gtest/gtest.h>

#include <cvntest/enginepage.h>
#include <cvntest/syntheticpage.h>
#include <cvntest/tempdir.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 400, kHeight = 300;

struct Mode {
  const char* name;
  const char* family;  // library prefix: pa08, pc08, pb08; pd08 is the one-library engine
  unsigned printer;
  const char* slot1;
  const char* slot2;
  unsigned quality, media;
  bool swaths;  // pa08: "BuildSwaths" in the configuration
};

const Mode kModes[] = {
    {"Pa08Draft", "pa08", 255, "colour", "black", 1, 1, false},
    {"Pa08Normal", "pa08", 255, "colour", "black", 2, 1, false},
    {"Pa08NormalSwaths", "pa08", 255, "colour", "black", 2, 1, true},
    {"Pa08BestSwaths", "pa08", 255, "colour", "black", 4, 1, true},
    {"Pa08BestGlossyPhoto", "pa08", 255, "colour", "photo", 4, 3, false},
    {"Pa08NormalBlack", "pa08", 255, "none", "black", 2, 1, false},
    {"Pc08Draft", "pc08", 310, "colour", "black", 1, 1, false},
    {"Pc08Normal", "pc08", 310, "colour", "black", 2, 1, false},
    {"Pc08Best", "pc08", 310, "colour", "black", 4, 1, false},
    {"Pc08BestGlossyPhoto", "pc08", 319, "colour", "photo", 4, 3, false},
    {"Pb08Normal", "pb08", 310, "colour", "black", 2, 1, false},
    {"Family6Draft", "pd08", 69, "colour", "black", 1, 1, false},
    {"Family6Normal", "pd08", 69, "colour", "black", 2, 1, false},
    {"Family6Best", "pd08", 69, "colour", "black", 4, 1, false},
};

// The colour table each family's queue hands its engine.
std::string ColorTable(const std::string& family) {
  return cvntest::StageDir() + "/share/cvn/color/cvn" + (family == "pc08" ? "pb08" : family) + ".lut";
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class ThreadedPages : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    const Mode& m = GetParam();
    const std::string family = m.family;
    const std::string lib = cvntest::StageDir() + "/lib/libcvn" + family;
    prefix_ = dir_.File("lib" + family);
    const bool oneLibrary = family == "pd08";
    const std::vector<std::string> parts = oneLibrary ? std::vector<std::string>{"hpec"}
                                                      : std::vector<std::string>{"flib", "hpec", "hpeh", "hpep"};
    for (const std::string& part : parts) {
      if (!Exists(lib + part + ".so")) GTEST_SKIP() << lib << part << ".so is not built here";
      ASSERT_EQ(0, symlink((lib + part + ".so").c_str(), (prefix_ + part).c_str())) << part;
    }
    if (m.swaths) std::ofstream(prefix_ + "cfg.ini") << "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\n";
    image_ = dir_.File("page.ppm");
    ASSERT_TRUE(cvntest::WritePpm(image_, kWidth, kHeight, cvntest::SyntheticPage(kWidth, kHeight)));
  }

  // The stream of the page printed with the thread cap `threads`.
  std::string Print(unsigned threads) {
    const Mode& m = GetParam();
    const std::string output = dir_.File("page-" + std::to_string(threads) + ".prn");
    const std::string errors = dir_.File("errors-" + std::to_string(threads) + ".txt");
    std::vector<std::string> args = {cvntest::StageDir() + "/bin/hpedriver", "--library", prefix_ + "hpec",
                                     "--prefix", prefix_, "--input", image_, "--output", output,
                                     "--printer-id", std::to_string(m.printer), "--slot1", m.slot1, "--slot2",
                                     m.slot2, "--quality", std::to_string(m.quality), "--media",
                                     std::to_string(m.media), "--dpi", m.quality == 1 ? "300" : "600",
                                     "--color-table", ColorTable(m.family)};
    if (std::string(m.family) == "pd08") {
      for (const char* more : {"--document-name", "page.pdf", "--physical-height", "6600"}) args.push_back(more);
    }
    setenv("CVN_THREADS", std::to_string(threads).c_str(), 1);
    const int status = cvntest::RunWithErrors(args, errors);
    unsetenv("CVN_THREADS");
    EXPECT_EQ(0, status) << threads << " threads: " << cvntest::ReadFile(errors);
    return cvntest::ReadFile(output);
  }

  cvntest::TempDir dir_{"cvn-threadedpages"};
  std::string prefix_, image_;
};

TEST_P(ThreadedPages, EveryThreadCapPrintsTheSameBytes) {
  const std::string one = Print(1);
  ASSERT_FALSE(one.empty());
  // 2 and 3: the chain's stages; 5: two threads more for the halftoning,
  // which then converts a band of lines in line chains or plane parts.
  for (unsigned threads : {2u, 3u, 5u}) {
    const std::string many = Print(threads);
    EXPECT_TRUE(one == many) << GetParam().name << ": " << threads << " threads give " << many.size()
                             << " bytes, one thread " << one.size();
  }
}

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

INSTANTIATE_TEST_SUITE_P(Modes, ThreadedPages, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
