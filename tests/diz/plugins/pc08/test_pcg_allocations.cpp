// Swaths and rasters pass the element and the Marrowen object without a
// single allocation: the swath record is rebuilt on the stack and every
// command buffer is the page's. Counted through the global allocation
// functions of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "pcgtest.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<size_t> gAllocations{0};

void* Allocate(size_t size) {
  if (gCounting) ++gAllocations;
  return std::malloc(size ? size : 1);
}
}  // namespace

// The replacements below pair malloc with free themselves; the compiler
// cannot see that through the inlined operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(Allocations, NoneForSwathsAndRasters) {
  pcgtest::ElementChain chain(CVN_PCG_STUB);
  ASSERT_TRUE(chain.ready);
  EPrintCommandGenerator& element = chain.element;
  // The commands go to a receiver that keeps nothing.
  pcgtest::CountingReceiver receiver;
  ASSERT_TRUE(receiver.Initialize() && pcgstub::ConnectPads(&element, &receiver));
  ASSERT_EQ(1, chain.StartDocument("MarrowenPrinterCommand"));
  QStartPage swathPage;
  swathPage.m_Properties.SetProperty("BuildSwaths", 1);
  ASSERT_EQ(1, element.DataArrived(&swathPage, 0));
  QSwathSize size;
  size.m_Properties.SetProperty("SwathByteSize", 4096u);
  ASSERT_EQ(1, element.DataArrived(&size, 0));
  // Black-head swaths of 40 fire groups with a few dots, unit coded:
  // parked, sent, compressed and copied in the page's buffers.
  QSwath swath;
  unsigned char swathBytes[4096] = {};
  for (size_t i = 0; i < sizeof swathBytes; i += 37) swathBytes[i] = static_cast<unsigned char>(i | 1);
  swath.m_pbSwathData = swath.m_pbSwathStart = swathBytes;
  swath.m_b4SwathByteSize = sizeof swathBytes;
  swath.m_ePrintHead = CT_K;
  swath.m_bBytesPerFireGroup = 80;
  swath.m_b2FiregroupCount = 40;
  swath.m_eCompression = 3;
  swath.m_b4VertMoveBeforePrint = 8;

  gAllocations = 0;
  gCounting = true;
  int answers = 0;
  for (int i = 0; i < 1000; ++i) answers += element.DataArrived(&swath, 0);
  gCounting = false;
  EXPECT_EQ(1000, answers);
  EXPECT_EQ(0u, gAllocations.load());
  EXPECT_GT(receiver.items, 4000u);  // header, segment and its data, end of print

  QEndPage end;
  ASSERT_EQ(1, element.DataArrived(&end, 0));
  // Lines of 1,200 pixels in four planes, with gaps, coded in plane blocks.
  QStartPage rasterPage;
  rasterPage.m_Properties.SetProperty("BuildSwaths", 0);
  rasterPage.m_Properties.SetProperty("PrintableWidth", 1200u);
  rasterPage.m_BinaryDescriptorProperties.SetProperty("Slot1NumberOfPlanes", 3);
  rasterPage.m_BinaryDescriptorProperties.SetProperty("Slot2NumberOfPlanes", 1);
  ASSERT_EQ(1, element.DataArrived(&rasterPage, 0));
  QCMYKBinaryRaster line;
  unsigned char lineBytes[600] = {};
  for (size_t i = 0; i < sizeof lineBytes; i += 11) lineBytes[i] = 0x81;
  line.m_pbRasterData = lineBytes;
  line.m_b4BytesPerRaster = sizeof lineBytes;
  line.m_b4PixelsPerRaster = 1200;

  gAllocations = 0;
  gCounting = true;
  answers = 0;
  for (uint32_t y = 0; y < 1000; ++y) {
    line.m_b4YStart = y + y / 10;
    answers += element.DataArrived(&line, 0);
  }
  gCounting = false;
  EXPECT_EQ(1000, answers);
  EXPECT_EQ(0u, gAllocations.load());
  ASSERT_EQ(1, element.DataArrived(&end, 0));
  QEndDoc endDoc;
  ASSERT_EQ(1, element.DataArrived(&endDoc, 0));
}

}  // namespace
