// The line kernels of the three-dimensional conversion give exactly the
// bytes of the interpolation formula, for every one of the 2^24 RGB values
// and a table of each plane count, and for every RGB-plus-tag and gray
// value; on processors with AVX2 both kernels are checked. Built without the
// sanitizers (see CMakeLists.txt): the kernels are plain arithmetic on fixed
// tables, and the sanitized conversion tests cover their memory use.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dizcolor/tetrakernel.h"

namespace {

using dizcolor::PixelLayout;

template <PixelLayout L, unsigned N>
using Kernel = void (*)(const uint8_t*, unsigned, uint8_t*, size_t, const uint8_t* const*);

// The kernels of this processor for a layout and plane count.
template <PixelLayout L, unsigned N>
std::vector<Kernel<L, N>> Kernels() {
  std::vector<Kernel<L, N>> kernels = {&dizcolor::ConvertLine3D<L, N>};
#if defined(DIZCOLOR_AVX2)
  if (dizcolor::CpuHasAvx2()) kernels.push_back(&dizcolor::ConvertLine3DAvx2<L, N>);
#endif
  return kernels;
}

template <unsigned N>
struct Table {
  explicit Table(unsigned seed) : bin(N * dizcolor::kCubeBytes), nodes(dizcolor::NodeTableBytes<N>()) {
    std::mt19937 rng(seed);
    for (auto& v : bin) v = static_cast<uint8_t>(rng());
    dizcolor::BuildNodeTable<N>(bin.data(), nodes.data());
  }
  std::vector<uint8_t> bin, nodes;
};

template <unsigned N>
void EveryRgbValue(unsigned seed) {
  const Table<N> table(seed);
  const uint8_t* nodes[1] = {table.nodes.data()};
  const auto kernels = Kernels<PixelLayout::kRGB, N>();
  // One line per red value: green and blue run through all 65,536 pairs.
  constexpr unsigned kLine = 65536;
  std::vector<uint8_t> line(3 * kLine), expect(N * kLine), out(N * kLine);
  for (unsigned r = 0; r < 256; ++r) {
    for (unsigned i = 0; i < kLine; ++i) {
      line[3 * i] = static_cast<uint8_t>(r);
      line[3 * i + 1] = static_cast<uint8_t>(i >> 8);
      line[3 * i + 2] = static_cast<uint8_t>(i);
      uint8_t bytes[N];
      dizcolor::Tetrahedral<N>(table.bin.data(), r, i >> 8, i & 255, bytes);
      for (unsigned p = 0; p < N; ++p) expect[p * kLine + i] = bytes[p];
    }
    for (auto kernel : kernels) {
      kernel(line.data(), kLine, out.data(), kLine, nodes);
      if (out != expect) {
        for (unsigned i = 0; i < N * kLine; ++i)
          ASSERT_EQ(out[i], expect[i]) << "red " << r << ", pixel " << i % kLine << ", plane " << i / kLine;
      }
    }
  }
}

TEST(ColorKernelIdentity, OnePlane) { EveryRgbValue<1>(11); }
TEST(ColorKernelIdentity, ThreePlanes) { EveryRgbValue<3>(13); }
TEST(ColorKernelIdentity, FourPlanes) { EveryRgbValue<4>(17); }
TEST(ColorKernelIdentity, SixPlanes) { EveryRgbValue<6>(19); }
TEST(ColorKernelIdentity, SevenPlanes) { EveryRgbValue<7>(23); }
TEST(ColorKernelIdentity, NinePlanes) { EveryRgbValue<9>(29); }

TEST(ColorKernelIdentity, TaggedAndGrayPixels) {
  // Every RGB value once with a tag that cycles through a photo table, a
  // graphic table and a tag without a table (0 in every plane).
  const Table<4> photo(31), graphic(37);
  std::vector<const uint8_t*> nodes(256, graphic.nodes.data());
  nodes[0] = nodes[1] = photo.nodes.data();
  nodes[7] = nullptr;
  const uint8_t tags[] = {0, 9, 1, 7, 200};
  constexpr unsigned kLine = 65536;
  std::vector<uint8_t> line(4 * kLine), out(4 * kLine);
  for (auto kernel : Kernels<PixelLayout::kRGBM, 4>()) {
    for (unsigned r = 0; r < 256; ++r) {
      for (unsigned i = 0; i < kLine; ++i) {
        line[4 * i] = static_cast<uint8_t>(r);
        line[4 * i + 1] = static_cast<uint8_t>(i >> 8);
        line[4 * i + 2] = static_cast<uint8_t>(i);
        line[4 * i + 3] = tags[(i + r) % 5];
      }
      kernel(line.data(), kLine, out.data(), kLine, nodes.data());
      uint8_t expect[4];
      for (unsigned i = 0; i < kLine; ++i) {
        const uint8_t tag = line[4 * i + 3];
        if (tag == 7) {
          for (uint8_t& e : expect) e = 0;
        } else {
          dizcolor::Tetrahedral<4>((tag < 2 ? photo : graphic).bin.data(), r, i >> 8, i & 255, expect);
        }
        for (unsigned p = 0; p < 4; ++p) ASSERT_EQ(out[p * kLine + i], expect[p]) << "tag " << int(tag);
      }
    }
  }
  // Gray: each value in runs of 1 to 40 pixels.
  const uint8_t* grayNodes[1] = {graphic.nodes.data()};
  std::vector<uint8_t> gray;
  for (unsigned v = 0; v < 256; ++v) gray.insert(gray.end(), 1 + v % 40, static_cast<uint8_t>(v));
  const unsigned count = static_cast<unsigned>(gray.size());
  std::vector<uint8_t> grayOut(4 * count);
  for (auto kernel : Kernels<PixelLayout::kGray, 4>()) {
    kernel(gray.data(), count, grayOut.data(), count, grayNodes);
    uint8_t expect[4];
    for (unsigned i = 0; i < count; ++i) {
      dizcolor::Tetrahedral<4>(graphic.bin.data(), gray[i], gray[i], gray[i], expect);
      for (unsigned p = 0; p < 4; ++p) ASSERT_EQ(grayOut[p * count + i], expect[p]) << "gray " << int(gray[i]);
    }
  }
}

}  // namespace
