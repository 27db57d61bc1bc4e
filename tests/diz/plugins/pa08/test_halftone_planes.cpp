// The plane classes: row layouts, all-or-nothing allocation, and the
// dot-count file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "failnew.h"
#include "halftonetest.h"
#include "pa08/halftone.h"

namespace {

// A plane class with nothing of a kernel, to look at its rows.
template <class R>
struct Bare final : R {
  int Convert(unsigned char*, unsigned char*, unsigned int, unsigned int, unsigned int) override { return 0; }
  int Initialize() override { return Halftone::kReady; }
};

// Two overloads cover the two signatures of AllocateErrorBuffers. The decltype in the return type
// removes the overload whose call would not compile for R, so a plane class must accept either (n,
// k) or (n) but not both, or the call becomes ambiguous.
template <class R>
auto Allocate(R& rows, uint32_t n, uint32_t k) -> decltype(rows.AllocateErrorBuffers(n, k)) {
  return rows.AllocateErrorBuffers(n, k);
}
// The second length is dropped here, so ExpectRows can pass the same (n, k) pairs to one-length
// and two-length classes alike.
template <class R>
auto Allocate(R& rows, uint32_t n, uint32_t) -> decltype(rows.AllocateErrorBuffers(n)) {
  return rows.AllocateErrorBuffers(n);
}

// Picks the length formula ExpectRows applies: one length for all planes, a second length from
// plane 3 on, or the quarter-length black row.
enum class Lengths { kOne, kColorAndFurther, kQuarter };

// Rows of plane p: n + 2 entries, k + 2 for the planes after C, M, Y, or
// ((n - 1) >> 2) + 3 for the quarter-length black rows; all zero.
template <class R>
void ExpectRows(const char* name, unsigned planes, unsigned rowsPerPlane, Lengths lengths) {
  SCOPED_TRACE(name);
  Bare<R> rows;
  EXPECT_EQ(planes, R::kPlanes);
  EXPECT_EQ(rowsPerPlane, R::kRowsPerPlane);
  // The same object is allocated again for each pair, so lengths both grow and shrink over rows it
  // already holds. The quarter formula gives 5, 2402, 5 and 3 entries for n = 10, 9600, 9 and 1.
  for (auto [n, k] : {std::pair<uint32_t, uint32_t>{10, 10}, {9600, 4800}, {9, 5}, {1, 1}}) {
    ASSERT_EQ(1, Allocate(rows, n, k)) << n << " " << k;
    for (unsigned p = 0; p < planes; ++p) {
      // For n = 9, k = 5 the planes below 3 need 11 entries, the later ones 7, and a
      // quarter-length row (8 >> 2) + 3 = 5.
      const uint32_t expected = lengths == Lengths::kQuarter ? ((n - 1) >> 2) + 3
                                : lengths == Lengths::kColorAndFurther && p >= 3 ? k + 2
                                                                                 : n + 2;
      EXPECT_EQ(expected, rows.RowEntries(p)) << "plane " << p << ", n " << n;
      for (unsigned r = 0; r < rowsPerPlane; ++r) {
        const int16_t* row = rows.Row(p, r);
        ASSERT_NE(nullptr, row);
        EXPECT_TRUE(std::all_of(row, row + expected, [](int16_t e) { return e == 0; }));
      }
    }
  }
}

TEST(HalftonePlanes, EveryClassAllocatesItsRowsZeroed) {
  using L = Lengths;
  ExpectRows<HalftoneK>("HalftoneK", 1, 1, L::kOne);
  ExpectRows<HalftoneK_Azurline_2>("HalftoneK_Azurline_2", 1, 4, L::kOne);
  ExpectRows<HalftoneK_Azurline_4>("HalftoneK_Azurline_4", 1, 8, L::kQuarter);
  ExpectRows<HalftoneCMY>("HalftoneCMY", 3, 1, L::kOne);
  ExpectRows<HalftoneCMY_Azurline_2>("HalftoneCMY_Azurline_2", 3, 2, L::kOne);
  ExpectRows<HalftoneCMY_Azurline_4>("HalftoneCMY_Azurline_4", 3, 4, L::kOne);
  ExpectRows<HalftoneCMY_Azurline_8>("HalftoneCMY_Azurline_8", 3, 8, L::kOne);
  ExpectRows<HalftoneCMY_Azurline_16>("HalftoneCMY_Azurline_16", 3, 16, L::kOne);
  ExpectRows<HalftoneCMYK>("HalftoneCMYK", 4, 1, L::kColorAndFurther);
  ExpectRows<HalftoneCMYK_Azurline_2>("HalftoneCMYK_Azurline_2", 4, 2, L::kColorAndFurther);
  ExpectRows<HalftoneCMYK_Azurline_4>("HalftoneCMYK_Azurline_4", 4, 4, L::kColorAndFurther);
  ExpectRows<HalftoneCMYK_Azurline_8>("HalftoneCMYK_Azurline_8", 4, 8, L::kColorAndFurther);
  ExpectRows<HalftoneCMYKcm>("HalftoneCMYKcm", 6, 1, L::kColorAndFurther);
  ExpectRows<HalftoneCMYKcm_Azurline_2>("HalftoneCMYKcm_Azurline_2", 6, 2, L::kColorAndFurther);
  ExpectRows<HalftoneCMYKcm_Azurline_4>("HalftoneCMYKcm_Azurline_4", 6, 4, L::kColorAndFurther);
  ExpectRows<HalftoneCMYKcm_Azurline_8>("HalftoneCMYKcm_Azurline_8", 6, 8, L::kColorAndFurther);
}

TEST(HalftonePlanes, AFailedAllocationLeavesNoRowAtAll) {
  // Six planes of eight rows make 48 rows, each with its own allocation and its own entry in
  // m_asb2Running.
  Bare<HalftoneCMYKcm_Azurline_8> rows;
  EXPECT_EQ(48u, HalftoneCMYKcm_Azurline_8::kRows);
  EXPECT_EQ(48u, sizeof rows.m_asb2Running / sizeof rows.m_asb2Running[0]);
  // The number is how many allocations succeed before one fails, so these cases hit the first, the
  // second, one in the middle and the last row.
  for (int failing : {0, 1, 23, 47}) {
    ASSERT_EQ(1, rows.AllocateErrorBuffers(8, 8));  // earlier rows must go too
    failnew::Arm(failing);
    EXPECT_EQ(0, rows.AllocateErrorBuffers(8, 8)) << failing;
    // Disarmed before the checks, so the failure stays confined to the one call under test.
    failnew::Disarm();
    for (int16_t* row : rows.m_apsb2Rows) EXPECT_EQ(nullptr, row) << failing;
    EXPECT_FALSE(rows.HasRows());
  }
  failnew::Arm(48);  // the 49th allocation is never made
  EXPECT_EQ(1, rows.AllocateErrorBuffers(8, 8));
  EXPECT_EQ(48, failnew::g_calls);
  failnew::Disarm();
}

TEST(HalftonePlanes, NoRowsForAZeroLengthAzurlineBlackRow) {
  // In 32-bit unsigned arithmetic 0 - 1 is 0xFFFFFFFF, and (0xFFFFFFFF >> 2) + 3 would ask for
  // 0x40000002 entries, so a zero length has to be refused before it is used.
  Bare<HalftoneK_Azurline_4> rows;
  // Rows are allocated first so that the refusal is seen to release them and to reset
  // m_b4RowLength, not merely to leave an empty object empty.
  ASSERT_EQ(1, rows.AllocateErrorBuffers(4));
  EXPECT_EQ(0, rows.AllocateErrorBuffers(0));  // its length would wrap
  EXPECT_FALSE(rows.HasRows());
  EXPECT_EQ(0u, rows.m_b4RowLength);
}

TEST(HalftonePlanes, KernelsRefuseToConvertWithoutRows) {
  for (const char* name : {"K2_100", "CMY2_100Coupled", "K2_050_Azurline_4", "CMY2_100_Azurline_2"}) {
    SCOPED_TRACE(name);
    const HalftoneKernelEntry* entry = FindHalftoneKernel(name);
    std::unique_ptr<Halftone> k(entry->make(ht::SetupFor(*entry, 2, 16)));
    // Armed only after the kernel is constructed, so the failure falls in Initialize. The object
    // stays usable afterwards, and Convert must cope with its missing rows.
    failnew::Arm(0);
    EXPECT_EQ(Halftone::kNoMemory, k->Initialize());
    failnew::Disarm();
    // The input is well inked and the output is filled with 0xEE, so a single byte written by
    // Convert, even a zero, would show.
    ht::Bytes in(entry->inputPlanes * 16, 200), out(k->m_b4BytesPerRaster, 0xEE);
    EXPECT_EQ(0, k->Convert(in.data(), out.data(), 1, 0, 16));
    EXPECT_EQ(ht::Bytes(k->m_b4BytesPerRaster, 0xEE), out);  // untouched
    EXPECT_EQ(2u, k->m_b4Scale);
  }
}

class HalftoneDotCountFile : public ::testing::Test {
 protected:
  ht::DebugDir debug;
};

TEST_F(HalftoneDotCountFile, HoldsTheCountersOfTheDotsPlaced) {
  std::unique_ptr<Halftone> k = ht::Build("K2_100", 1, 100);
  ASSERT_TRUE(k);
  // Set by hand because WriteDotCounts puts this value on the last line of the file.
  k->m_b4AlgorithmId = 1000;
  unsigned dots = 0;
  // The counter runs on across Convert calls, so the bits of all six lines are summed before
  // comparing.
  for (uint32_t line = 0; line < 6; ++line) {
    const ht::Bytes out = ht::Convert(*k, ht::Flat(100, {200}), line, 0, 100);
    dots += ht::CountBits(out, 0, out.size());
  }
  EXPECT_EQ(static_cast<int32_t>(dots), k->m_ab4DotCount[HT_PLANE_K]);
  // 600 pixels at level 200 of 255 come to about 470 dots. The bound of 400 leaves room for the
  // start of the page and still rules out a nearly empty output.
  EXPECT_GT(dots, 400u);
  ASSERT_EQ(1, k->WriteDotCounts());
  // A black kernel still gets a line for each of the six planes, with zeros for those it lacks.
  EXPECT_EQ("C = 0\nM = 0\nY = 0\nK = " + std::to_string(dots) + "\nc = 0\nm = 0\nAlgorithm = 1000\n",
            debug.Read("dotcounts.txt"));
}

TEST_F(HalftoneDotCountFile, AnUnwritableDirectoryWritesNothing) {
  // A plain file stands where the directory should be, so no file can be created beneath it,
  // whatever the user's permissions are.
  const std::string file = debug.File("plain-file");
  std::ofstream(file) << "x";
  // The final 1 replaces a value already in the environment; with 0 an existing directory would
  // stay in force and the write could succeed.
  setenv("CVN_DEBUG_DIR", file.c_str(), 1);
  Bare<HalftoneK> k;
  EXPECT_EQ(0, k.WriteDotCounts());
}

}  // namespace
