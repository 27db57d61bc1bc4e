/*
 * Drives one EProcessedData directly, with no pipeline around it: a test passes items to
 * DataArrived with a pad number and reads the effect back through a getter or the Collect
 * callback. The fixture gives every test a newly initialized sink and an empty record of calls.
 * Print commands go to the callback, so it has to be set before they are accepted; the other items
 * change state that the getters report. An answer of 0 marks a refused print command here, while
 * ignored items still answer 1.
 */
#include <diz/eprocesseddata.h>
#include <diz/qobjects.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Both vectors grow by one entry per callback, so the same index in each describes the same call.
// The bytes are copied because the sender may change its buffer later; the addresses are kept only
// to be compared.
struct Received {
  std::vector<std::pair<std::vector<unsigned char>, uint64_t>> calls;
  std::vector<const unsigned char*> pointers;
};

// The user pointer must be the Received given to SetSendCommandDetails. A length of 0 makes an
// empty range and still records a call.
void Collect(void* user, unsigned char* bytes, uint64_t length) {
  auto* r = static_cast<Received*>(user);
  r->calls.push_back({std::vector<unsigned char>(bytes, bytes + length), length});
  r->pointers.push_back(bytes);
}

class SinkTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a sink that
  // failed to initialize.
  void SetUp() override { ASSERT_EQ(1, sink.Initialize()); }
  EProcessedData sink;
  Received received;
};

TEST_F(SinkTest, InitializeMakesOneSinkPadAndNoSource) {
  EXPECT_EQ(1, sink.GetSinkPadCount());
  EXPECT_EQ(0, sink.GetSourcePadCount());
  char type[32];
  sink.m_Properties.GetProperty("EObjectType", type, sizeof type, "", "Standard");
  EXPECT_STREQ("EProcessedData", type);
}

// A command with a buffer but no bytes goes on with length 0; a command
// without a buffer, or before a receiver is set, is refused.
TEST_F(SinkTest, PrintCommandsReachTheCallback) {
  // The last byte is 0, so a delivered length of 4 shows that the length field counts and not a
  // terminator.
  unsigned char bytes[4] = {0x1B, '*', 'b', 0};
  QPrintCommand cmd;
  cmd.m_pbCommand = bytes;
  cmd.m_b4CommandByteLength = 4;
  EXPECT_EQ(0, sink.DataArrived(&cmd, 0));  // no callback yet
  sink.SetSendCommandDetails(&Collect, &received);

  struct Case {
    unsigned char* pointer;
    uint32_t length;
    int answer;
  } cases[] = {{bytes, 4, 1}, {bytes, 0, 1}, {nullptr, 0, 0}, {nullptr, 3, 0}};
  for (const Case& c : cases) {
    cmd.m_pbCommand = c.pointer;
    cmd.m_b4CommandByteLength = c.length;
    EXPECT_EQ(c.answer, sink.DataArrived(&cmd, 0));
  }
  // Only the first two cases may leave a record. The assertion is fatal because the lines below
  // index both entries.
  ASSERT_EQ(2u, received.calls.size());
  EXPECT_EQ(4u, received.calls[0].second);
  EXPECT_EQ(bytes, received.pointers[0]);  // the sender's own buffer, no copy
  EXPECT_EQ(0u, received.calls[1].second);
  EXPECT_EQ(bytes, received.pointers[1]);
}

TEST_F(SinkTest, OtherPadsNullAndUnknownItemsAreIgnored) {
  // With a callback in place, an empty record at the end means the items were ignored, not refused
  // for want of a receiver.
  sink.SetSendCommandDetails(&Collect, &received);
  unsigned char b = 7;
  QPrintCommand cmd;
  cmd.m_pbCommand = &b;
  cmd.m_b4CommandByteLength = 1;
  // The same command on pad 0 would be delivered; only the pad number differs.
  EXPECT_EQ(1, sink.DataArrived(&cmd, 1));
  EXPECT_EQ(1, sink.DataArrived(nullptr, 0));
  QSwathSize size;  // type 13
  EXPECT_EQ(1, sink.DataArrived(&size, 0));
  QRGBContoneRaster raster;
  QSwath swath;
  QEndPage endPage;
  QEndDoc endDoc;
  for (ZYTA::QObject* q : std::initializer_list<ZYTA::QObject*>{&raster, &swath, &endPage, &endDoc})
    EXPECT_EQ(1, sink.DataArrived(q, 0));
  EXPECT_TRUE(received.calls.empty());
}

// Drop counts are summed, descriptive values are overwritten, and reading puts everything back to
// its defaults.
TEST_F(SinkTest, DropCountsAddUpUntilRead) {
  QDropCounts a, b;
  a.m_Properties.SetProperty("Slot1DropCount1", static_cast<int32_t>(5));
  a.m_Properties.SetProperty("Slot2CartridgeType", static_cast<int32_t>(4));
  a.m_Properties.SetProperty("Slot2ColorOrderDescriptor", static_cast<int32_t>(1));
  // The largest 32-bit value plus b's 2 is 4294967297, which leaves 1 modulo 2^32. Property names
  // count from 1 and the array from 0, so DropCount6 lands in element 5.
  a.m_Properties.SetProperty("Slot2DropCount6", 4294967295u);
  b.m_Properties.SetProperty("Slot1DropCount1", static_cast<int32_t>(7));
  b.m_Properties.SetProperty("Slot2CartridgeType", static_cast<int32_t>(5));
  b.m_Properties.SetProperty("Slot2DropCount6", static_cast<int32_t>(2));
  EXPECT_EQ(1, sink.DataArrived(&a, 0));
  EXPECT_EQ(1, sink.DataArrived(&b, 0));
  tagDropCounts c;
  EXPECT_EQ(1, sink.GetDropCounts(&c));
  EXPECT_EQ(12u, c.ab4Slot1DropCount[0]);
  EXPECT_EQ(5u, c.b4Slot2CartridgeType);           // replaced, not added
  EXPECT_EQ(0u, c.b4Slot2ColorOrderDescriptor);    // b's default replaced a's
  EXPECT_EQ(1u, c.ab4Slot2DropCount[5]);           // wraps
  // The second read sees the reset made by the first: cartridge types are back at 1, not 0, and
  // the counts at 0.
  EXPECT_EQ(1, sink.GetDropCounts(&c));
  EXPECT_EQ(1u, c.b4Slot1CartridgeType);
  EXPECT_EQ(1u, c.b4Slot2CartridgeType);
  EXPECT_EQ(0u, c.ab4Slot1DropCount[0]);
  EXPECT_EQ(0u, c.ab4Slot2DropCount[5]);
}

// Only the latest error is held: the second replaces the first, and reading it clears it.
TEST_F(SinkTest, LastErrorIsReportedOnce) {
  QError first, second, anonymous;
  first.m_Properties.SetProperty("ErrorID", static_cast<int32_t>(13));
  first.m_Properties.SetProperty("EObjectName", "EColorInline");
  second.m_Properties.SetProperty("ErrorID", static_cast<int32_t>(28));
  second.m_Properties.SetProperty("EObjectName", "EHalftone");
  // 700 characters don't fit the 550-byte buffer, which leaves 549 and the terminator.
  second.m_Properties.SetProperty("ErrorString", std::string(700, 'x').c_str());
  EXPECT_EQ(1, sink.DataArrived(&first, 0));
  EXPECT_EQ(1, sink.DataArrived(&second, 0));
  int32_t status = -1;
  char name[550], text[550];
  EXPECT_EQ(1, sink.GetErrorDetails(&status, name, sizeof name, text, sizeof text));
  EXPECT_EQ(28, status);
  EXPECT_STREQ("EHalftone", name);
  EXPECT_EQ(549u, std::strlen(text));
  // With nothing to report the call still answers 1 and leaves status alone, so the preset -1 is
  // what tells the two outcomes apart.
  status = -1;
  EXPECT_EQ(1, sink.GetErrorDetails(&status, name, sizeof name, text, sizeof text));
  EXPECT_EQ(-1, status);

  // This error has an ID but no EObjectName, and it isn't reported: status keeps its -1.
  anonymous.m_Properties.SetProperty("ErrorID", static_cast<int32_t>(8));
  EXPECT_EQ(1, sink.DataArrived(&anonymous, 0));
  EXPECT_EQ(1, sink.GetErrorDetails(&status, name, sizeof name, text, sizeof text));
  EXPECT_EQ(-1, status);

  // Small caller buffers are filled and terminated within their size.
  EXPECT_EQ(1, sink.DataArrived(&first, 0));
  // Four bytes hold three characters and the terminator, so "EColorInline" is cut to "ECo".
  char tiny[4];
  EXPECT_EQ(1, sink.GetErrorDetails(&status, tiny, sizeof tiny, text, sizeof text));
  EXPECT_STREQ("ECo", tiny);
}

// Pages are counted from each start-document item; the serial number is
// captured from the document's first page only.
TEST_F(SinkTest, PageStartsAfterStartDocCount) {
  QStartDoc doc;
  QStartPage first, later;
  first.m_Properties.SetProperty("PrinterSerialNumber", "SN123");
  later.m_Properties.SetProperty("PrinterSerialNumber", "SN999");
  EXPECT_EQ(1, sink.DataArrived(&doc, 0));
  EXPECT_EQ(0, sink.GetPageCount());
  EXPECT_EQ(1, sink.DataArrived(&first, 0));
  EXPECT_EQ(1, sink.DataArrived(&later, 0));
  EXPECT_EQ(2, sink.GetPageCount());
  EXPECT_STREQ("SN123", sink.GetPrinterSerialNumber());

  // The second document sets the count back to 0 and makes `later` a first page, so its SN999 now
  // replaces SN123.
  EXPECT_EQ(1, sink.DataArrived(&doc, 0));
  EXPECT_EQ(0, sink.GetPageCount());
  EXPECT_EQ(1, sink.DataArrived(&later, 0));
  EXPECT_EQ(1, sink.GetPageCount());
  EXPECT_STREQ("SN999", sink.GetPrinterSerialNumber());
}

// Deferred, commands are copied and kept (the sender may reuse its buffer
// at once); DeliverPending hands them over in order, one call each, and
// switching deferral off drops what was not handed over.
TEST_F(SinkTest, DeferredCommandsWaitForDeliverPending) {
  sink.SetSendCommandDetails(&Collect, &received);
  sink.DeferDelivery(true);
  unsigned char bytes[3] = {1, 2, 3};
  QPrintCommand cmd;
  cmd.m_pbCommand = bytes;
  const uint32_t lengths[] = {3, 0, 2};
  for (uint32_t length : lengths) {
    cmd.m_b4CommandByteLength = length;
    EXPECT_EQ(1, sink.DataArrived(&cmd, 0));
    // Changing the buffer after each send exposes a missing copy: the first byte is 1, 11 and 21
    // at the three sends, so the third command must arrive as {21, 2}.
    bytes[0] = static_cast<unsigned char>(bytes[0] + 10);
  }
  cmd.m_pbCommand = nullptr;
  EXPECT_EQ(0, sink.DataArrived(&cmd, 0));  // still refused without a buffer
  EXPECT_TRUE(received.calls.empty());

  sink.DeliverPending();
  ASSERT_EQ(3u, received.calls.size());
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3}), received.calls[0].first);
  EXPECT_EQ(0u, received.calls[1].second);
  EXPECT_EQ((std::vector<unsigned char>{21, 2}), received.calls[2].first);
  // Delivery empties the queue, so a repeat adds no calls.
  sink.DeliverPending();
  EXPECT_EQ(3u, received.calls.size());

  cmd.m_pbCommand = bytes;
  cmd.m_b4CommandByteLength = 1;
  EXPECT_EQ(1, sink.DataArrived(&cmd, 0));
  // The one-byte command queued just above is dropped here, and the count stays at 3 after
  // DeliverPending.
  sink.DeferDelivery(false);
  sink.DeliverPending();
  EXPECT_EQ(3u, received.calls.size());
  EXPECT_EQ(1, sink.DataArrived(&cmd, 0));  // straight to the callback again
  EXPECT_EQ(4u, received.calls.size());
}

}  // namespace
