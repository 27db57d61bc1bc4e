/*
 * Copies setup values into the halftone base, writes its dot counts to a debug text file and
 * manages the kernels' error rows. The row helpers differ only in the lengths they compute;
 * AllocateRows drops the old rows, then either provides zeroed ones for every plane or leaves
 * none. Failure is reported by returning 0.
 */
#include "pa08/halftone.h"

#include <cvn/debugfile.h>

#include <cstdio>
#include <cstring>
#include <new>

#ifndef CVN_MONOLITHIC
namespace {

// The dot-count file keeps the name it always had; the debug-file helper
// puts its last component ("dotcounts.txt") into the debug directory.
const char kDotCountFile[] = "c:\\dotcounts.txt";

}  // namespace
#endif

void Halftone::SetUp(const HalftoneSetup& setup) {
  m_b4BytesPerRaster = setup.bytesPerRaster;
  m_b4Scale = setup.scale;
  m_b4Width = setup.width;
  m_b4AlgorithmId = setup.algorithmId;
  m_ab4PlaneBytes[0] = setup.planeBytes[0];
  m_ab4PlaneBytes[1] = setup.planeBytes[1];
}

#ifdef CVN_MONOLITHIC
int Halftone::WriteDotCounts(unsigned short mode) {
  // The family-6 file: mode 2 collects one line per page, any other mode
  // keeps the last page only.
  FILE* file = cvn::open_debug_file("dotcounts.txt", mode == 2 ? "a" : "w");
  if (!file) return 0;
  const int values[7] = {m_ab4DotCount[0], m_ab4DotCount[1], m_ab4DotCount[2], m_ab4DotCount[3],
                         m_ab4DotCount[4], m_ab4DotCount[5], static_cast<int>(m_b4AlgorithmId)};
  static const char* const kLabels[7] = {"C", "M", "Y", "K", "c", "m", "Algorithm"};
  bool ok = true;
  if (mode == 2) {
    ok = std::fprintf(file, "%15d%15d%15d%15d%15d%15d%15d\n", values[0], values[1], values[2], values[3], values[4],
                      values[5], values[6]) > 0;
  } else {
    // The fprintf stands before ok, so a failed line does not keep the later ones from being
    // written.
    for (unsigned i = 0; i < 7; ++i) ok = std::fprintf(file, "%15s%15d\n", kLabels[i], values[i]) > 0 && ok;
  }
  // The file is closed even after a failed write, and an error that shows only when the buffer is
  // flushed also gives 0.
  return std::fclose(file) == 0 && ok ? 1 : 0;
}
#else
int Halftone::WriteDotCounts() {
  FILE* file = cvn::open_debug_file(kDotCountFile, "w");
  if (!file) return 0;
  static const char* const kLines[HT_PLANE_COUNT] = {"C = %d\n", "M = %d\n", "Y = %d\n",
                                                      "K = %d\n", "c = %d\n", "m = %d\n"};
  bool ok = true;
  for (unsigned plane = 0; plane < HT_PLANE_COUNT; ++plane)
    ok = std::fprintf(file, kLines[plane], static_cast<int>(m_ab4DotCount[plane])) > 0 && ok;
  ok = std::fprintf(file, "Algorithm = %d\n", static_cast<int>(m_b4AlgorithmId)) > 0 && ok;
  return std::fclose(file) == 0 && ok ? 1 : 0;
}
#endif

template <unsigned Planes, unsigned Rows>
int HalftoneErrorRows<Planes, Rows>::AllocateRows(const uint64_t (&entries)[Planes]) {
  ReleaseRows();
  // All lengths are checked before anything is allocated, so a bad one for the last plane costs no
  // work.
  for (unsigned plane = 0; plane < Planes; ++plane)
    if (entries[plane] == 0 || entries[plane] > UINT32_MAX) return 0;
  for (unsigned plane = 0; plane < Planes; ++plane) {
    for (unsigned row = 0; row < Rows; ++row) {
      const size_t count = static_cast<size_t>(entries[plane]);
      int16_t* data = new (std::nothrow) int16_t[count];
      if (!data) {
        // Frees the rows made so far; the others are still null, and deleting null does nothing.
        ReleaseRows();
        return 0;
      }
      std::memset(data, 0, count * sizeof(int16_t));
      m_apsb2Rows[plane * Rows + row] = data;
    }
    m_ab4RowEntries[plane] = static_cast<uint32_t>(entries[plane]);
  }
  return 1;
}

template <unsigned Planes, unsigned Rows>
int HalftoneErrorRows<Planes, Rows>::AllocatePlain(uint32_t n) {
  uint64_t entries[Planes];
  // The sum is made in 64 bits: n = 4294967295 gives 4294967297, which AllocateRows refuses, where
  // 32 bits would wrap to 1.
  for (uint64_t& e : entries) e = static_cast<uint64_t>(n) + 2;
  return AllocateRows(entries);
}

template <unsigned Planes, unsigned Rows>
int HalftoneErrorRows<Planes, Rows>::AllocateColorAndFurther(uint32_t n, uint32_t k) {
  uint64_t entries[Planes];
  // Planes 0-2 take n and later ones k: n = 100 and k = 200 give 102 and 202 entries.
  for (unsigned plane = 0; plane < Planes; ++plane) entries[plane] = static_cast<uint64_t>(plane < 3 ? n : k) + 2;
  return AllocateRows(entries);
}

// Leaves null pointers and zero lengths, so calling it again has no effect.
template <unsigned Planes, unsigned Rows>
void HalftoneErrorRows<Planes, Rows>::ReleaseRows() {
  for (int16_t*& row : m_apsb2Rows) {
    delete[] row;
    row = nullptr;
  }
  for (uint32_t& entries : m_ab4RowEntries) entries = 0;
}

// The member templates are defined only here, so a kernel with another pair of planes and rows
// needs its own line in this list to link.
template class HalftoneErrorRows<1, 1>;
template class HalftoneErrorRows<1, 4>;
template class HalftoneErrorRows<1, 8>;
template class HalftoneErrorRows<3, 1>;
template class HalftoneErrorRows<3, 2>;
template class HalftoneErrorRows<3, 4>;
template class HalftoneErrorRows<3, 8>;
template class HalftoneErrorRows<3, 16>;
template class HalftoneErrorRows<4, 1>;
template class HalftoneErrorRows<4, 2>;
template class HalftoneErrorRows<4, 3>;
template class HalftoneErrorRows<4, 4>;
template class HalftoneErrorRows<4, 8>;
template class HalftoneErrorRows<6, 1>;
template class HalftoneErrorRows<6, 2>;
template class HalftoneErrorRows<6, 4>;
template class HalftoneErrorRows<6, 8>;

int HalftoneK_Azurline_4::AllocateErrorBuffers(uint32_t n) {
  // One entry per four output columns plus margins; n = 0 would make the
  // length wrap, so it is refused like a failed allocation.
  m_b4RowLength = 0;
  if (n == 0) {
    // Rows from an earlier call go too, so that a row length of 0 always means no rows.
    ReleaseRows();
    return 0;
  }
  // Rounds n / 4 up and adds two: n = 4 gives 3, n = 5 gives 4. Subtracting first, rather than
  // adding 3 to n, keeps large n from overflowing.
  const uint32_t length = ((n - 1) >> 2) + 3;
  const uint64_t entries[kPlanes] = {length};
  if (!AllocateRows(entries)) return 0;
  m_b4RowLength = length;
  return 1;
}
