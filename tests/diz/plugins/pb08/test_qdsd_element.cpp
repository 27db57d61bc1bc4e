// The pb08/pc08 halftone element: kernel selection for every descriptor,
// "UseAlternateModes" and resolution, the buffers of each descriptor, the
// routing of items, lines through the page's kernel, two pages in a row,
// the kernel log and the dot-count file, and the pages and lines it refuses.
#include <gtest/gtest.h>

#include <diz/qenddoc.h>
#include <diz/qendpage.h>
#include <diz/qerror.h>
#include <diz/qraster.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <diz/qswath.h>
#include <zyta/qobject.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "cvntest/tempdir.h"
#include "dorminth/ehalftonemodule.h"
#include "dorminth/qdsdselection.h"
#include "dorminth/qdsdtables.h"
#include "qdsdreference.h"

// The element's allocations (the non-throwing array form it uses): their
// sizes are kept, and once armed the n-th one fails.
namespace allocs {
// Counts down to the failing allocation and disarms itself. With 1, the first call lowers it to 0
// and succeeds, the second fails and leaves -1, and later calls succeed again.
int g_failAt = -1;  // allocations left before the failing one; -1: none fails
// Collects sizes from the whole process, so a test clears it just before the step it measures. The
// allocation made to fail is not recorded.
std::vector<size_t> g_sizes;
}  // namespace allocs

// Replaces this form of new for the whole test program, which is how the element's allocations are
// reached without a hook in it.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (allocs::g_failAt >= 0 && allocs::g_failAt-- == 0) return nullptr;
  allocs::g_sizes.push_back(size);
  try {
    // The memory comes from the ordinary array form, so the usual delete[] matches it. That form
    // throws on failure, and the exception must become null because this function is noexcept.
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kAll = 0xF;  // every "UseAlternateModes" 0 ... 3

// ---------------------------------------------------------------------------
// What each descriptor selects, as the printer's modes are documented; a
// dash (-1) keeps the shift of the page before.
struct Expected {
  int32_t descriptor;
  // 0x9 sets bits 0 and 3, so the row holds for the values 0 and 3. Rows sharing a descriptor
  // divide the four values: 0x9, 0x2 and 0x4 of descriptor 52 together give 0xF.
  uint32_t alternates;  // bit a: "UseAlternateModes" a
  const char* kernel;
  // NumPix is this number divided by the input resolution, as integers: 1200 at 600 gives 2, while
  // 600 at 1200 gives 0 and the page is refused.
  uint32_t numerator;
  int shiftCMY, shiftcmy, shiftK;
  uint16_t twoPass;
  uint32_t format;
  const char* log;  // mode text(s) of the log, one per line
  // Counted in lines of B bytes, where B is the output width in pixels rounded up to whole bytes.
  unsigned lines;   // output line buffer in B
  const char* rows;  // error rows by plane name; after a "+": of 2W + 4 entries
};

// The selection and buffer tests both walk this table, and its descriptors also serve as the
// complete list of known ones, so a new mode has to be entered here.
const Expected kExpected[] = {
    {5, kAll, "K2QDSD_100", 300, -1, -1, 4, 0, 11, "K_300x600_1Pass", 1, "K"},
    {6, kAll, "CMY22QDSD_100", 300, 4, 4, 4, 0, 12, "CMY_300x600_1Pass", 4, "C M Y K"},
    {7, kAll, "CMYK22QDSD_100_100", 300, 4, 4, 4, 0, 13, "CMYK_300x600_1Pass", 4, "C M Y K"},
    {8, kAll, "K2QDSD_100", 600, -1, -1, 4, 0, 11, "K_600x600_1Pass,K_600x600_2Pass", 1, "K"},
    {14, kAll, "K2QDSD_100", 600, -1, -1, 4, 0, 11, "K_600x600_1Pass,K_600x600_2Pass", 1, "K"},
    {19, kAll, "CcMmYy22QDSD_100_50", 600, 4, 3, 4, 0, 17, "CcMmYy_600x600_2Pass", 7, "C c M m Y y K"},
    {20, kAll, "CcMmYyK22QDSD_50_50_100", 600, 3, 3, 4, 0, 18, "CcMmYyK_600x600_2Pass", 7, "C c M m Y y K"},
    {33, kAll, "CcMmYy32QDSD_100_100", 600, 4, 4, 4, 0, 19, "CCccMMmmYYyy_600x600_4Pass", 13, "K + C c M m Y y"},
    {34, kAll, "CcMmYyK32QDSD_100_100_100", 600, 4, 4, 4, 0, 20, "CCccMMmmYYyyK_600x600_4Pass", 13, "K + C c M m Y y"},
    {41, kAll, "K2QDSD_25", 1200, -1, -1, 2, 1, 11, "K_1200x600_4Pass", 1, "K"},
    {48, kAll, "K2QDSD_25", 1200, -1, -1, 2, 0, 11, "K_1200x1200_4Pass", 1, "K"},
    {51, kAll, "CcMmYy22QDSD_25_25", 1200, 2, 2, 3, 0, 17, "CcMmYyK_1200x1200_4Pass", 7, "C c M m Y y K"},
    {52, 0x9, "CcMmYy22QDSD_25_25", 1200, 2, 2, 2, 0, 17, "CcMmYyK_1200x1200_8Pass", 7, "C c M m Y y K"},
    {52, 0x2, "CcMmYy22QDSD_50_50_1x2", 600, 3, 3, 3, 0, 17, "CcMmYyK_1200x1200_8Pass", 7, "C c M m Y y K"},
    {52, 0x4, "CcMmYy32QDSD_100_100", 600, 4, 4, 4, 0, 19, "CcMmYyK_1200x1200_8Pass", 13, "C c M m Y y K"},
    {53, kAll, "CcMmYyK22QDSD_25_25_50", 1200, 2, 2, 3, 0, 18, "CcMmYyK_1200x1200_4Pass", 7, "C c M m Y y K"},
    {54, 0x9, "CcMmYyK22QDSD_25_25_25", 1200, 2, 2, 2, 0, 18, "CcMmYyK_1200x1200_8Pass", 7, "C c M m Y y K"},
    {54, 0x2, "CcMmYyK22QDSD_50_50_50_1x2", 600, 3, 3, 3, 0, 18, "CcMmYyK_1200x1200_8Pass", 7, "C c M m Y y K"},
    {54, 0x4, "CcMmYyK32QDSD_100_100_100", 600, 4, 4, 4, 0, 20, "CcMmYyK_1200x1200_8Pass", 13, "C c M m Y y K"},
    {79, kAll, "K2QDSD_6_25", 2400, -1, -1, 0, 1, 11, "K_4800x1200_16Pass", 1, "K"},
    {83, 0xD, "CcMmYy22QDSD_25_50_Coupled", 1200, 2, 3, 2, 0, 17, "CcMmYyK_4800x1200_16Pass", 7, "C c M m Y y K"},
    {83, 0x2, "CcMmYy22QDSD_12_5_25_Coupled", 2400, 1, 2, 1, 0, 17, "CcMmYyK_4800x1200_16Pass", 7, "C c M m Y y K"},
    {104, kAll, "CMYKcm22QDSD_100_100", 300, 4, 4, 4, 0, 16, "CMYcmK_300x600_1Pass", 6, "C c M m Y K"},
    {106, kAll, "CCccMMmmYYyyKKccmm33QDSD_100_100_200", 600, 4, 4, 5, 0, 23, "CCccMMmmYYyycmK_600x600_4Pass", 18,
     "C c M m Y y K cd md"},
    {108, 0x9, "CcMmYyKcm22QDSD_25_25_50", 1200, 2, 2, 3, 0, 24, "CcMmYycmK_1200x1200_8Pass", 9, "C c M m Y y K cd md"},
    {108, 0x2, "CcMmYyKcm22QDSD_50_50_100_1x2", 600, 3, 3, 4, 0, 24, "CcMmYycmK_1200x1200_8Pass", 9, "C c M m Y y K cd md"},
    {108, 0x4, "CCccMMmmYYyyKKccmm33QDSD_100_100_200", 600, 4, 4, 5, 0, 26, "CcMmYycmK_1200x1200_8Pass", 18,
     "C c M m Y y K cd md"},
    {109, 0x2, "CcMmYyKcm22QDSD_25_50_100_Coupled", 1200, 2, 3, 4, 0, 24, "CcMmYycmK_4800x1200_16Pass", 9,
     "C c M m Y y K cd md"},
    {109, 0xD, "CcMmYyKcm22QDSD_6_25_12_5_25_Coupled", 2400, 0, 1, 2, 1, 24, "CcMmYycmK_4800x1200_16Pass", 9,
     "C c M m Y y K cd md"},
    {111, kAll, "CcMmYyKKccmm23QDSD_50_50_200", 600, 3, 3, 5, 0, 25, "CcMmYyccmmKK_600x600_2Pass", 12, "C c M m Y y K cd md"},
    {112, kAll, "K2QDSD_50_Fast", 600, -1, -1, 3, 0, 11, "K_600x600_1Pass,K_600x600_2Pass", 1, "K"},
    {113, kAll, "CcMmYy22QDSD_25_25_Fast", 600, 2, 2, 3, 0, 17, "CcMmYy_600x600_2Pass", 7, "C c M m Y y K"},
    {114, kAll, "CcMmYyK22QDSD_25_25_50_Fast", 600, 2, 2, 3, 0, 18, "CcMmYyK_600x600_2Pass", 7, "C c M m Y y K"},
    {115, kAll, "CcMmYyKKccmm23QDSD_25_25_50_Fast", 600, 2, 2, 3, 0, 25, "CcMmYyccmmKK_600x600_2Pass", 12,
     "C c M m Y y K cd md"},
};

// Slots of the plane names in a rows text; `longOnly`: those after "+".
std::set<int> Slots(const std::string& names, bool longOnly) {
  // The order is that of the slots in the kernel state, since the index found here is used for its
  // rows.
  static const char* const kNames[qdsd::kSlots] = {"C", "c", "M", "m", "Y", "y", "K", "cd", "md"};
  std::set<int> slots;
  std::istringstream words(names);
  bool isLong = false;
  for (std::string w; words >> w;) {
    // Names before the sign have rows of the short length. "K + C c M m Y y" gives slots 0 to 6,
    // or 0 to 5 when longOnly is set, because K stands before the sign.
    if (w == "+") isLong = true;
    for (int slot = 0; slot < qdsd::kSlots; ++slot)
      if (w == kNames[slot] && (isLong || !longOnly)) slots.insert(slot);
  }
  return slots;
}

// A file that cannot be opened reads as an empty string, so comparing with "" does not tell a
// missing file from an empty one; DebugDir::Exists does.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A private debug directory while the object lives.
class DebugDir {
 public:
  // The variable belongs to the whole process. The directory member is built before this body runs
  // and destroyed after the destructor's body, so the variable is set only while the member
  // exists.
  DebugDir() { setenv("CVN_DEBUG_DIR", dir_.path().c_str(), 1); }
  ~DebugDir() { unsetenv("CVN_DEBUG_DIR"); }
  // The qualified name reaches the free function; a plain Read would find this member instead.
  std::string Read(const std::string& name) const { return ::Read(dir_.File(name)); }
  bool Exists(const std::string& name) const { return std::ifstream(dir_.File(name)).good(); }

 private:
  cvntest::TempDir dir_{"cvn-pb08ht"};
};

// The defaults make a line of 3 + 50 + 5 = 58 pixels. Descriptor 8 at 600 gives NumPix 1, so the
// output line takes 8 bytes. Many tests rely on these numbers.
struct Page {
  int32_t descriptor = 8;
  uint32_t width = 50;
  uint16_t left = 3, right = 5;
  uint32_t resolution = 600;
  uint32_t alternate = 0;
  uint32_t dotCounts = 0;
};

class Element : public ::testing::Test {
 protected:
  // From here on, what the element sends lands in capture.items in order of arrival, and
  // capture.answer is what the element gets back.
  void SetUp() override { Join(element, capture); }
  int StartPage(const Page& s) {
    QStartPage page;
    auto& p = page.m_Properties;
    p.SetProperty("PrintableWidth", s.width, "Standard");
    p.SetProperty("LeftOverSprayPixels", s.left, "Standard");
    p.SetProperty("RightOverSprayPixels", s.right, "Standard");
    p.SetProperty("HorizontalInputResolution", s.resolution, "Standard");
    p.SetProperty("UseAlternateModes", s.alternate, "Standard");
    p.SetProperty("DotCounts", s.dotCounts, "Standard");
    // The descriptor travels in a property set of its own, apart from the page's other properties.
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", s.descriptor, "Standard");
    return element.DataArrived(&page, 0);
  }
  int Line(uint32_t y, const Bytes& data, uint32_t first, uint32_t end, uint32_t xStart = 0) {
    // The bytes are kept in the fixture, not in the caller's temporary, because the raster holds a
    // pointer to them. They stay valid until the next Line call. Empty data is passed as a null
    // pointer.
    buffer = data;
    FillRaster(raster, RF_CMYKCONTONE_CCCMMMYYYKKK, y, buffer.empty() ? nullptr : buffer.data(),
               static_cast<uint32_t>(buffer.size()), 0, first, end);
    raster.m_b4XStart = xStart;
    return element.DataArrived(&raster, 0);
  }
  int EndPage() {
    QEndPage end;
    return element.DataArrived(&end, 0);
  }
  std::vector<unsigned short> Types() const {
    std::vector<unsigned short> types;
    for (const Captured& c : capture.items) types.push_back(c.type);
    return types;
  }
  // The page start was refused with this error and passed on after it.
  void ExpectRefused(int answer, int32_t id) {
    EXPECT_EQ(0, answer);
    // An assertion here leaves only this helper, not the calling test, and it guards the index
    // below. Callers must clear the captured items first, or older ones break the comparison.
    ASSERT_EQ((std::vector<unsigned short>{QT_ERROR, QT_START_PAGE}), Types());
    EXPECT_EQ(id, capture.items[0].errorId);
    EXPECT_FALSE(element.PageReady());
    // Although the page start is passed on, the element must hold no output line and no error row
    // for a refused page.
    EXPECT_EQ(nullptr, element.KernelState().out);
    for (int16_t* row : element.KernelState().rows) EXPECT_EQ(nullptr, row);
  }

  EHalftoneModule element;
  Capture capture;
  QCMYKContoneRaster raster;
  Bytes buffer;
};

// ---------------------------------------------------------------------------
// Selection.

// Every row at every "UseAlternateModes" 0 ... 3 and input resolution, each
// after a page that set the shifts 1, 2, 1 (descriptor 83, value 1), so
// that a kept shift shows.
TEST_F(Element, SelectionOfEveryDescriptor) {
  for (const Expected& e : kExpected)
    for (uint32_t a = 0; a < 4; ++a) {
      if (!(e.alternates & (1u << a))) continue;
      for (uint32_t resolution : {300u, 600u, 1200u, 2400u}) {
        SCOPED_TRACE(std::to_string(e.descriptor) + " A " + std::to_string(a) + " at " + std::to_string(resolution));
        Page before;
        // At 600 this page sets NumPix 4 and the shifts 1, 2, 1, so a value left over from it can
        // be recognised below.
        before.descriptor = 83, before.alternate = 1;
        StartPage(before);
        capture.items.clear();
        Page page;
        page.descriptor = e.descriptor, page.alternate = a, page.resolution = resolution;
        const int answer = StartPage(page);
        const qdsd::State& s = element.KernelState();
        // Selection is checked even where the page is refused: numerator 300 at resolution 600
        // must leave NumPix 0, with the shifts, two-pass flag and format already those of the new
        // descriptor.
        EXPECT_EQ(e.numerator / resolution, s.numPix);
        // A dash in the table must show the shift of the preceding page: 1 here and 2 for the
        // light colours.
        EXPECT_EQ(e.shiftCMY < 0 ? 1 : e.shiftCMY, s.shiftCMY);
        EXPECT_EQ(e.shiftcmy < 0 ? 2 : e.shiftcmy, s.shiftcmy);
        EXPECT_EQ(e.shiftK, s.shiftK);
        EXPECT_EQ(e.twoPass, s.twoPass);
        EXPECT_EQ(e.format, static_cast<uint32_t>(element.OutputItem().m_eDIZRasterFormatType));
        const QdsdSelection* row = SelectQdsd(e.descriptor, static_cast<uint16_t>(a));
        ASSERT_NE(nullptr, row);
        EXPECT_STREQ(e.kernel, QdsdKernel(row->kernel).name);
        const qdsd::Member* member = QdsdKernel(row->kernel).member;
        ASSERT_NE(nullptr, member);
        // The same condition as NumPix being 0. A resolution equal to the numerator is accepted
        // with NumPix 1.
        if (resolution > e.numerator) {
          ExpectRefused(answer, DIZ_INVALID_HORIZONTAL_RESOLUTION);
        } else {
          EXPECT_EQ(1, answer);
          EXPECT_EQ(member, element.PageKernel());
          EXPECT_STREQ(e.kernel, member->name);
          EXPECT_EQ((std::vector<unsigned short>{QT_START_PAGE}), Types());
        }
        EndPage();
      }
    }
}

// Unknown descriptors change nothing and refuse the page; an alternate
// value other than 1 and 2 is 0.
TEST_F(Element, UnknownDescriptorsAreRefusedAndChangeNothing) {
  // Takes in the gaps between known descriptors, the first values past the last one, and -108, the
  // negative of a known one.
  std::vector<int32_t> unknown = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 15, 116, 117, 200, 1000, -1, -108};
  std::set<int32_t> known;
  for (const Expected& e : kExpected) known.insert(e.descriptor);
  // Checks both directions: a descriptor in the table has a selection, and any other value below
  // 300 has none.
  for (int32_t d = 0; d < 300; ++d)
    EXPECT_EQ(known.count(d) == 1, SelectQdsd(d, 0) != nullptr) << d;
  for (int32_t d : unknown) {
    SCOPED_TRACE(d);
    Page before;
    before.descriptor = 83, before.alternate = 1;  // 2400 / 600: NumPix 4, shifts 1, 2, 1
    // This page is not ended, so the refused start arrives while its buffers are in use, and
    // ExpectRefused then requires them to be gone.
    StartPage(before);
    capture.items.clear();
    Page page;
    page.descriptor = d;
    ExpectRefused(StartPage(page), DIZ_INVALID_HALFTONE_ALGORITHM);
    EXPECT_EQ("This print mode is not supported yet.", capture.items[0].errorString);
    const qdsd::State& s = element.KernelState();
    EXPECT_EQ(4u, s.numPix);
    EXPECT_EQ(1, s.shiftCMY);
    EXPECT_EQ(2, s.shiftcmy);
    EXPECT_EQ(1, s.shiftK);
  }
  // Pointers are compared, so 0, 3 and 0xFFFF must lead to the very same row, not merely to an
  // equal one.
  EXPECT_EQ(SelectQdsd(52, 0), SelectQdsd(52, 3));
  EXPECT_EQ(SelectQdsd(52, 0), SelectQdsd(52, 0xFFFF));
  EXPECT_NE(SelectQdsd(52, 0), SelectQdsd(52, 1));
  EXPECT_NE(SelectQdsd(52, 1), SelectQdsd(52, 2));
}

// ---------------------------------------------------------------------------
// Buffers.

// Every descriptor's output line and error rows, of their exact sizes.
TEST_F(Element, BuffersOfEveryDescriptor) {
  for (const Expected& e : kExpected)
    for (uint32_t a = 0; a < 3; ++a) {
      // Value 3 is left out of the loop because it selects the same row as 0.
      if (!(e.alternates & (1u << a))) continue;
      SCOPED_TRACE(std::to_string(e.descriptor) + " A " + std::to_string(a));
      Page page;
      // At 300, the lowest numerator in the table, NumPix is at least 1 for each descriptor, so
      // none of these pages is refused for its resolution.
      page.descriptor = e.descriptor, page.alternate = a, page.resolution = 300;
      page.width = 90, page.left = 0, page.right = 0;
      StartPage(page);
      // The page start has already allocated; clearing the sizes leaves those of the direct call
      // below.
      allocs::g_sizes.clear();
      ASSERT_EQ(1u, element.HalftoneAllocateMemory(static_cast<uint16_t>(a)));
      // Numerator 300 gives W = 90 and B = 12, the last byte partly used; 1200 gives W = 360 and B
      // = 45.
      const uint32_t W = e.numerator / 300 * 90, B = (W + 7) / 8;
      const std::set<int> all = Slots(e.rows, false), longRows = Slots(e.rows, true);
      // A multiset, because several rows have the same size and the order of allocation is left
      // open. Descriptor 33 has W = 180 and B = 23: one buffer of 13 * 23 = 299 bytes, one row of
      // 364 and six of 728.
      std::multiset<size_t> expected = {size_t{e.lines} * B};
      for (int slot : all) expected.insert((longRows.count(slot) ? 2 * W + 4 : W + 2) * sizeof(int16_t));
      EXPECT_EQ(expected, std::multiset<size_t>(allocs::g_sizes.begin(), allocs::g_sizes.end()));
      // A reference to the live state, so the checks after the release see the pointers cleared.
      const qdsd::State& s = element.KernelState();
      EXPECT_NE(nullptr, s.out);
      for (int slot = 0; slot < qdsd::kSlots; ++slot) EXPECT_EQ(all.count(slot) == 1, s.rows[slot] != nullptr) << slot;
      EXPECT_EQ(1u, element.HalftoneDeAllocateMemory());
      EXPECT_EQ(nullptr, s.out);
      for (int16_t* row : s.rows) EXPECT_EQ(nullptr, row);
      EndPage();
    }
}

// A failing allocation refuses the page with error 8 and keeps nothing;
// the page's lines are dropped; the next page is halftoned.
TEST_F(Element, AllocationFailureRefusesThePage) {
  // Descriptor 8 needs two buffers, the output line and the black error row. Failing the second
  // shows that the one already obtained is given up again.
  for (int failing : {0, 1}) {
    SCOPED_TRACE(failing);
    capture.items.clear();
    allocs::g_failAt = failing;
    const int answer = StartPage(Page());
    // Disarmed before anything is checked, so that a count that was not used up cannot fail a
    // later allocation.
    allocs::g_failAt = -1;
    ExpectRefused(answer, DIZ_INSUFFICIENT_MEMORY);
    EXPECT_EQ("Can not create Halftone Buffer.", capture.items[0].errorString);
    EXPECT_EQ(0, Line(1, Bytes(58, 200), 0, 58));
    // Still just the error and the page start: the dropped line sent neither a raster nor a
    // further error.
    EXPECT_EQ(2u, capture.items.size());
    // Called directly, past the item routing, the conversion must itself notice that there are no
    // buffers and return 0.
    EXPECT_EQ(0u, element.HalftoneConvert(buffer.data(), 1, 0, 58));
    EXPECT_EQ(1, EndPage());
  }
  capture.items.clear();
  ASSERT_EQ(1, StartPage(Page()));
  EXPECT_EQ(1, Line(1, Bytes(58, 200), 0, 58));
  EXPECT_EQ(1u, capture.Of(QT_CMYK_BINARY_RASTER).size());
}

// ---------------------------------------------------------------------------
// Items and lines.

TEST_F(Element, RoutesEveryItem) {
  capture.answer = 0;  // the next element refuses everything
  QStartDoc startDoc;
  QEndDoc endDoc;
  QSwath swath;
  QError error;
  QCMYKBinaryRaster binary;
  ZYTA::QEOF eof;
  EXPECT_EQ(0, element.DataArrived(&startDoc, 0));
  EXPECT_EQ(0, element.DataArrived(&endDoc, 0));
  EXPECT_EQ(0, element.DataArrived(&eof, 0));
  // With the next element answering 0, a result of 1 shows that its answer is ignored for this
  // item and the two after it, while the document items and the end of file hand it back.
  EXPECT_EQ(1, element.DataArrived(&swath, 0));
  EXPECT_EQ(1, element.DataArrived(&error, 0));
  EXPECT_EQ(1, element.DataArrived(&binary, 0));
  // A null item is answered with 1 and not passed on: the list below has six types for seven
  // calls.
  EXPECT_EQ(1, element.DataArrived(nullptr, 0));
  EXPECT_EQ((std::vector<unsigned short>{QT_START_DOC, QT_END_DOC, eof.GetType(), QT_SWATH, QT_ERROR,
                                         QT_CMYK_BINARY_RASTER}),
            Types());
  capture.items.clear();
  // The page start has to succeed before the line and page end can show that they return the next
  // element's 0.
  capture.answer = 1;
  ASSERT_EQ(1, StartPage(Page()));
  capture.answer = 0;
  EXPECT_EQ(0, Line(1, Bytes(58, 9), 0, 58));  // the send's answer
  EXPECT_EQ(0, EndPage());
  EXPECT_EQ((std::vector<unsigned short>{QT_START_PAGE, QT_CMYK_BINARY_RASTER, QT_END_PAGE}), Types());
}

// A line's item at NumPix 1 (descriptor 8) and 2 (descriptor 41, two
// passes) against the plain reference kernel run on the same line.
TEST_F(Element, ALineBecomesItsBinaryRaster) {
  struct LineCase {
    int32_t descriptor;
    uint32_t numPix;
    const int32_t* startup;
    const int32_t* banks;
    const ref::Switch* weights;
    bool halve;
    int shiftK;
  } cases[] = {{8, 1, Startup100_1x1, Random100, &ref::S100(), false, 4},
               {41, 2, Startup25_1x1, Random25, &ref::S25(), true, 2}};
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.descriptor);
    capture.items.clear();
    Page page;
    page.descriptor = c.descriptor;
    ASSERT_EQ(1, StartPage(page));
    // The dot counters run on from page to page, so the second case has to compare the growth
    // since its own start.
    const uint32_t countBefore = element.KernelState().count[qdsd::kK];
    // For descriptor 41, W = 2 * 58 = 116 and B = 15; for descriptor 8, they are 58 and 8.
    const uint32_t width = 58, W = c.numPix * width, B = (W + 7) / 8;
    ref::State r;
    r.numPix = c.numPix, r.width = width, r.shift[2] = c.shiftK, r.twoPass = c.descriptor == 41;
    r.rows[qdsd::kK].assign(W + 2, 0);
    r.out.assign(B, 0);
    const ref::Member m = ref::Black(c.startup, c.banks, 0, *c.weights, c.halve, false);
    // The reference state lives across the three lines, so an error carried down wrongly shows in
    // a later line even if the first one agrees.
    for (uint32_t y = 7; y < 10; ++y) {
      Bytes in(width);
      for (uint32_t i = 0; i < width; ++i) in[i] = static_cast<uint8_t>((i * 37 + y * 11) % 256);
      ASSERT_EQ(1, Line(y, in, 3, 51, 12));
      // The starting noise depends on the line number. The cast to unsigned before the remainder
      // keeps it within 0 ... 1023.
      r.noise = static_cast<uint32_t>(rand_nos[y]) % 1024;
      ref::Run(m, r, in.data(), y, 3, 51);
      const Captured item = capture.Of(QT_CMYK_BINARY_RASTER).back();
      EXPECT_EQ(11u, item.format);
      EXPECT_EQ(12u, item.xStart);
      EXPECT_EQ(y, item.yStart);
      // The span is scaled to output pixels, the start position is not: with NumPix 2, the span 3
      // to 51 becomes 6 to 102 while xStart stays 12.
      EXPECT_EQ(3 * c.numPix, item.xStartOffset);
      EXPECT_EQ(51 * c.numPix, item.xEndOffset);
      EXPECT_EQ(W, item.pixels);
      EXPECT_EQ(B, item.bytes);
      // The item points at the element's own line buffer, not at a copy, so a receiver must take
      // the bytes while that buffer is still valid.
      EXPECT_EQ(element.KernelState().out, item.address);
      EXPECT_EQ(r.out, item.data);
    }
    EXPECT_EQ(r.count[qdsd::kK], element.KernelState().count[qdsd::kK] - countBefore);
    EXPECT_EQ(1, EndPage());
  }
}

// Lines that do not fit the page give error 13 and no output; the page
// goes on.
TEST_F(Element, LinesThatDoNotFitAreRefused) {
  ASSERT_EQ(1, StartPage(Page()));  // 58 pixels
  // In the fourth case first is below end, so a check of their order alone would let it through.
  // In the last one the span of 10 pixels fits, but the data must still cover the whole line of
  // 58.
  struct Misfit {
    const char* what;
    Bytes data;
    uint32_t first, end;
  } misfits[] = {{"no data", Bytes(), 0, 58},
                 {"first after end", Bytes(58, 1), 30, 29},
                 {"end beyond the line", Bytes(58, 1), 0, 59},
                 {"offsets far beyond", Bytes(58, 1), 0xFFFFFFF0u, 0xFFFFFFFFu},
                 {"fewer bytes than the line", Bytes(57, 1), 0, 10}};
  for (const Misfit& m : misfits) {
    SCOPED_TRACE(m.what);
    capture.items.clear();
    EXPECT_EQ(0, Line(1, m.data, m.first, m.end));
    ASSERT_EQ((std::vector<unsigned short>{QT_ERROR}), Types());
    EXPECT_EQ(DIZ_INVALID_VALUE, capture.items[0].errorId);
  }
  capture.items.clear();
  EXPECT_EQ(1, Line(1, Bytes(58, 255), 0, 58));
  EXPECT_EQ(1, Line(2, Bytes(58, 255), 29, 29));  // an empty span is a line
  const auto rasters = capture.Of(QT_CMYK_BINARY_RASTER);
  ASSERT_EQ(2u, rasters.size());
  EXPECT_EQ(Bytes(8, 0), rasters[1].data);
}

// Pages the element cannot halftone are refused at their start; their lines
// are dropped until the next good page.
TEST_F(Element, PagesThatCannotBeHalftonedAreRefused) {
  struct Refusal {
    const char* what;
    Page page;
    int32_t id;
  };
  std::vector<Refusal> refusals;
  // Changes one default page per case, so that the refusal comes from the named property.
  auto add = [&](const char* what, auto change, int32_t id) {
    Page p;
    change(p);
    refusals.push_back({what, p, id});
  };
  add("resolution 0", [](Page& p) { p.resolution = 0; }, DIZ_INVALID_HORIZONTAL_RESOLUTION);
  add("resolution above the numerator", [](Page& p) { p.resolution = 1200; }, DIZ_INVALID_HORIZONTAL_RESOLUTION);
  // A zero width is reported with the memory error, not with one about the width.
  add("line width 0", [](Page& p) { p.width = 0, p.left = 0, p.right = 0; }, DIZ_INSUFFICIENT_MEMORY);
  // 0xFFFFFFF0 + 0x20 + 5 would wrap to 21 in 32 bits and pass for a small line.
  add("line width beyond 32 bits", [](Page& p) { p.width = 0xFFFFFFF0u, p.left = 0x20; }, DIZ_INSUFFICIENT_MEMORY);
  // Here the line width itself fits, but NumPix is 2, and doubling 0x90000008 passes 32 bits.
  add("W beyond 32 bits", [](Page& p) { p.descriptor = 41, p.width = 0x90000000u; }, DIZ_INSUFFICIENT_MEMORY);
  // W fits as well in this case, but W + 2 entries of two bytes make 0x100000004, which would wrap
  // to 4.
  add("error row beyond 32 bits", [](Page& p) { p.width = 0x80000000u, p.left = 0, p.right = 0; },
      DIZ_INSUFFICIENT_MEMORY);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    capture.items.clear();
    allocs::g_sizes.clear();
    ExpectRefused(StartPage(r.page), r.id);
    // The sizes are judged before any buffer is requested, so a refusal leaves no allocation
    // behind.
    EXPECT_TRUE(allocs::g_sizes.empty());
    EXPECT_EQ(0, Line(1, Bytes(58, 200), 0, 58));
    // On a refused page a line is dropped silently; a misfit on an open page sends an error
    // instead.
    EXPECT_EQ(2u, capture.items.size());
    EXPECT_EQ(1, EndPage());
  }
}

// Two pages in a row: the carries start at zero again and the same lines
// give the same output; the counters add up, and the dot-count file holds
// the totals at each page end.
TEST_F(Element, TwoPagesInARow) {
  DebugDir dir;
  Page page;
  page.dotCounts = 1;
  std::vector<Bytes> outputs[2];
  uint32_t counts[2] = {};
  for (int p = 0; p < 2; ++p) {
    capture.items.clear();
    ASSERT_EQ(1, StartPage(page));
    EXPECT_EQ(0, element.KernelState().carry[qdsd::kK]);
    for (uint32_t y = 0; y < 6; ++y) {
      // Flat lines of rising value, from 40 to 190, identical on both pages.
      ASSERT_EQ(1, Line(y, Bytes(58, static_cast<uint8_t>(40 + 30 * y)), 0, 58));
      outputs[p].push_back(capture.Of(QT_CMYK_BINARY_RASTER).back().data);
    }
    // The carry must have moved by the end of the page; otherwise finding it at zero on the next
    // page would prove nothing.
    EXPECT_NE(0, element.KernelState().carry[qdsd::kK]);
    counts[p] = element.KernelState().count[qdsd::kK];
    ASSERT_EQ(1, EndPage());
    EXPECT_EQ(nullptr, element.KernelState().out);
    // Descriptor 8 prints black alone, so the other counters stay 0. The second comparison also
    // shows that the file is replaced, not appended to.
    EXPECT_EQ("Ccount=0\nccount=0\nMcount=0\nmcount=0\nYcount=0\nycount=0\nKcount=" + std::to_string(counts[p]) +
                  "\ncdcount=0\nmdcount=0\n",
              dir.Read("dotcounts.txt"));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_GT(counts[0], 0u);
  // Equal output adds the same number of dots again, so the running total doubles.
  EXPECT_EQ(2 * counts[0], counts[1]);
}

// Without "DotCounts" no file is written.
TEST_F(Element, NoDotCountFileUnlessAsked) {
  // Gives the element a debug directory, so that the missing files are due to the settings and not
  // to a missing place to write them.
  DebugDir dir;
  ASSERT_EQ(1, StartPage(Page()));
  ASSERT_EQ(1, Line(1, Bytes(58, 100), 0, 58));
  ASSERT_EQ(1, EndPage());
  EXPECT_FALSE(dir.Exists("dotcounts.txt"));
  EXPECT_FALSE(dir.Exists("HTLog.txt"));
}

// ---------------------------------------------------------------------------
// The kernel log.

class LoggingElement : public Element {
 protected:
  void SetUp() override {
    // Turns the log on before the first page arrives; the plain fixture leaves it unset, and there
    // no HTLog.txt appears.
    element.GetProperties()->SetProperty("WriteToFile", 1u, "EHalftoneModule");
    Element::SetUp();
  }
  // Belongs to the derived fixture, so it is built after the element and destroyed before it.
  DebugDir dir;
};

// A black page before any colour page logs the colour shifts 0; a black
// page after a colour page logs the colour page's; the log is rewritten at
// each page start and complete at page end.
TEST_F(LoggingElement, LogsEachSelection) {
  ASSERT_EQ(1, StartPage(Page()));
  ASSERT_EQ(1, EndPage());
  EXPECT_EQ(
      "BinaryDescriptor = K_600x600_1Pass\nBinaryDescriptor = K_600x600_2Pass\n"
      "NumPix   = 1\nShiftCMY = 0\nShiftcmy = 0\nShiftK   = 4\n",
      dir.Read("HTLog.txt"));

  Page colour;
  colour.descriptor = 51;  // its mode text names black although its kernel has none
  StartPage(colour);
  // Read while the page is still open, so the text must already have reached the file at the page
  // start.
  EXPECT_EQ(
      "BinaryDescriptor = CcMmYyK_1200x1200_4Pass\n"
      "NumPix   = 2\nShiftCMY = 2\nShiftcmy = 2\nShiftK   = 3\n",
      dir.Read("HTLog.txt"));
  EndPage();

  Page black;
  // The black kernel leaves both colour shifts alone, so the 2 and 2 of descriptor 51 appear
  // again; 300 / 300 gives NumPix 1.
  black.descriptor = 5, black.resolution = 300;
  ASSERT_EQ(1, StartPage(black));
  ASSERT_EQ(1, EndPage());
  EXPECT_EQ(
      "BinaryDescriptor = K_300x600_1Pass\n"
      "NumPix   = 1\nShiftCMY = 2\nShiftcmy = 2\nShiftK   = 4\n",
      dir.Read("HTLog.txt"));

  // An unknown descriptor logs nothing; the element ends with its log open.
  Page unknown;
  unknown.descriptor = 9;
  EXPECT_EQ(0, StartPage(unknown));
  // The earlier page's text must be gone even though this page was refused.
  EXPECT_EQ("", dir.Read("HTLog.txt"));
  // No page end follows, so the fixture is torn down in the middle of a page.
  StartPage(Page());
}

}  // namespace
