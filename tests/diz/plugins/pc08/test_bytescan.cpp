// The coders' word-at-a-time scans: the count of equal neighbours, with and
// without the POPCNT instruction, against a byte loop; and the engine
// libraries built from the coders count bits without the compiler library's
// bit loop (the build assumes no POPCNT, so a bare builtin calls it).
#include <gtest/gtest.h>

#include <cvn/cpufeatures.h>
#include <cvntest/dynamicsymbols.h>
#include <cvntest/enginepage.h>

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "bytescan.h"

namespace {

size_t ByteLoop(const std::vector<unsigned char>& b, size_t n) {
  size_t equal = 0;
  for (size_t i = 1; i < n; ++i) equal += b[i] == b[i - 1];
  return equal;
}

TEST(ByteScan, EqualNeighboursCountsEveryEqualPair) {
  // Runs, alternations, words whose only equal pair straddles two words,
  // bytes that differ only in bit 7 or only in bit 0.
  std::vector<std::vector<unsigned char>> rows = {
      std::vector<unsigned char>(40, 0), std::vector<unsigned char>(40, 0xFF), {}, {}, {}, {}};
  for (unsigned i = 0; i < 40; ++i) {
    rows[2].push_back(static_cast<unsigned char>(i % 2 ? 0x80 : 0x00));
    rows[3].push_back(static_cast<unsigned char>(i % 2 ? 0x01 : 0x00));
    rows[4].push_back(static_cast<unsigned char>(i == 7 || i == 8 ? 0x55 : i));
    rows[5].push_back(static_cast<unsigned char>((i * 37u) % 5));
  }
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t n = 0; n <= rows[r].size(); ++n) {
      SCOPED_TRACE("row " + std::to_string(r) + ", " + std::to_string(n) + " bytes");
      const size_t expected = ByteLoop(rows[r], n);
      EXPECT_EQ(expected, pcg::EqualNeighbours(rows[r].data(), n));
      EXPECT_EQ(expected, pcg::EqualNeighboursPlain(rows[r].data(), n));
#if defined(CVN_CPU_DISPATCH)
      if (cvn::CpuHasPopcnt()) {
        EXPECT_EQ(expected, pcg::EqualNeighboursPopcnt(rows[r].data(), n));
      }
#endif
    }
}

TEST(ByteScan, EngineLibrariesImportNoLibraryBitCount) {
  const char* const libraries[] = {"libcvnpa08hpep.so", "libcvnpb08hpep.so", "libcvnpc08hpep.so",
                                   "libcvnpd08hpec.so", "libcvnpe08hpec.so"};
  unsigned checked = 0;
  for (const char* name : libraries) {
    const std::string path = cvntest::StageDir() + "/lib/" + name;
    if (access(path.c_str(), F_OK) != 0) continue;
    std::set<std::string> imported;
    ASSERT_TRUE(cvntest::ImportedSymbols(path, imported)) << path;
    for (const char* loop : {"__popcountdi2", "__popcountsi2"}) EXPECT_EQ(0u, imported.count(loop)) << name;
    ++checked;
  }
  EXPECT_GT(checked, 0u) << "no engine library staged";
}

}  // namespace
