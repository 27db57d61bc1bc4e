// The line kernel of the three-dimensional conversion gives exactly the
// bytes of the interpolation formula, for every one of the 2^24 RGB values
// and for a table of each plane count. Built without the sanitizers (see
// CMakeLists.txt): the kernel is plain arithmetic on fixed tables, and the
// sanitized conversion tests cover its memory use.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dizcolor/tetrakernel.h"

namespace {

using dizcolor::PixelLayout;

template <unsigned N>
void EveryRgbValue(unsigned seed) {
  std::vector<uint8_t> bin(N * dizcolor::kCubeBytes);
  std::mt19937 rng(seed);
  for (auto& v : bin) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> table(dizcolor::NodeTableBytes<N>());
  dizcolor::BuildNodeTable<N>(bin.data(), table.data());
  const uint8_t* nodes[1] = {table.data()};

  // One line per red value: green and blue run through all 65,536 pairs.
  constexpr unsigned kLine = 65536;
  std::vector<uint8_t> line(3 * kLine), out(N * kLine);
  for (unsigned r = 0; r < 256; ++r) {
    for (unsigned i = 0; i < kLine; ++i) {
      line[3 * i] = static_cast<uint8_t>(r);
      line[3 * i + 1] = static_cast<uint8_t>(i >> 8);
      line[3 * i + 2] = static_cast<uint8_t>(i);
    }
    dizcolor::ConvertLine3D<PixelLayout::kRGB, N>(line.data(), kLine, out.data(), kLine, nodes);
    uint8_t expect[N];
    for (unsigned i = 0; i < kLine; ++i) {
      dizcolor::Tetrahedral<N>(bin.data(), r, i >> 8, i & 255, expect);
      for (unsigned p = 0; p < N; ++p)
        ASSERT_EQ(out[p * kLine + i], expect[p]) << "rgb " << r << "," << (i >> 8) << "," << (i & 255) << " plane " << p;
    }
  }
}

TEST(ColorKernelIdentity, OnePlane) { EveryRgbValue<1>(11); }
TEST(ColorKernelIdentity, ThreePlanes) { EveryRgbValue<3>(13); }
TEST(ColorKernelIdentity, FourPlanes) { EveryRgbValue<4>(17); }
TEST(ColorKernelIdentity, SixPlanes) { EveryRgbValue<6>(19); }
TEST(ColorKernelIdentity, SevenPlanes) { EveryRgbValue<7>(23); }
TEST(ColorKernelIdentity, NinePlanes) { EveryRgbValue<9>(29); }

}  // namespace
