// Replies, property records, page markers, and the HBN3 reassembly.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devcomm/hbn3.h"
#include "scanlib/cresponse.h"
#include "scanlib/databuffer.h"
#include "scanlib/hbn3.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Least significant byte first, so 300 (0x12C) becomes 2C 01 00 00.
void Le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A resolution record is 9 bytes: two 32-bit numbers and the depth byte.
Bytes Resolution(uint32_t h, uint32_t v, unsigned char depth) {
  Bytes b;
  Le32(b, h);
  Le32(b, v);
  b.push_back(depth);
  return b;
}

// The fixed part is 2 + 3 x 4 + 1 = 15 bytes with the resolution count at index 14; the 9-byte
// resolution records follow it.
Bytes Source(unsigned char type, std::vector<Bytes> res) {
  Bytes b = {type, 7};
  Le32(b, 100);
  Le32(b, 2550);
  Le32(b, 3508);
  b.push_back(static_cast<unsigned char>(res.size()));
  for (const Bytes& r : res) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// The answer to get properties around a record; the length field may lie.
Bytes PropertiesReply(const Bytes& record, int lengthField = -1) {
  // A negative lengthField means the true record size; a value of 0 or more goes into the header
  // unchanged, so 0xFFFF can announce far more than follows.
  const int length = lengthField >= 0 ? lengthField : static_cast<int>(record.size());
  // Eight header bytes come before the record, with its length at indexes 4 and 5, low byte first.
  Bytes b = {0x1B, 0x53, 0x03, 0x00, static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
             0x80, 0x00};
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

// Seven fixed bytes, the last being the source count, then a flatbed of 15 + 3 x 9 = 42 bytes and
// a feeder of 15 + 9 = 24, which makes 73 in all.
Bytes TwoSourceRecord() {
  Bytes rec = {1, 0, 0, 1, 2, 3, 2};
  const Bytes flatbed = Source(1, {Resolution(300, 300, 3), Resolution(600, 600, 3), Resolution(1200, 600, 1)});
  const Bytes feeder = Source(2, {Resolution(300, 300, 3)});
  rec.insert(rec.end(), flatbed.begin(), flatbed.end());
  rec.insert(rec.end(), feeder.begin(), feeder.end());
  return rec;
}

// The id follows from the second and third bytes together: type 0x03 is 2 after 0x53 but 0 after
// 0x44. The last row repeats the pair that gives 3 behind a wrong first byte and gets 0.
TEST(Reply, IdsOfAnswers) {
  struct Case {
    Bytes bytes;
    int id;
  } cases[] = {
      {{0x1B, 0x53, 0x03, 0, 0, 0, 0, 0}, 2}, {{0x1B, 0x44, 0x04, 0, 0, 0, 0, 0}, 6},
      {{0x1B, 0x53, 0x0F, 0, 0, 0, 0, 0}, 0}, {{0x1B, 0x53, 0x09, 0, 0, 0, 0, 0}, 0},
      {{0x1B, 0x53, 0x04, 0, 0, 0, 0, 0}, 1}, {{0x1B, 0x53, 0x05, 0, 0, 0, 0, 0}, 3},
      {{0x1B, 0x53, 0x01, 0, 0, 0}, 4},       {{0x1B, 0x53, 0x06, 0, 0, 0, 0x80}, 5},
      {{0x1B, 0x53, 0x02, 0, 0, 0, 0, 0}, 7}, {{0x1B, 0x44, 0x03, 0, 0, 0, 0, 0}, 0},
      {{0x1C, 0x53, 0x05, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    CResponse r;
    // An answer with an unknown id is still accepted; only getReply tells it apart.
    ASSERT_EQ(r.setHeader(c.bytes.data(), static_cast<int>(c.bytes.size())), 0);
    EXPECT_EQ(r.getReply(), c.id) << std::hex << int(c.bytes[1]) << " " << int(c.bytes[2]);
  }
}

TEST(Reply, FieldsOnlyWithinTheReply) {
  CResponse r;
  const Bytes five = {0x1B, 0x53, 0x05, 0, 0};
  // A null pointer and a reply that is too short have different codes. Six bytes is the smallest
  // size accepted below.
  EXPECT_EQ(r.setHeader(nullptr, 8), 2);
  EXPECT_EQ(r.setHeader(five.data(), 5), 3);
  EXPECT_EQ(r.getReply(), 0);
  // Nothing has been stored yet, so the id reads 0 and the other fields read -1.
  EXPECT_EQ(r.getStatus(), -1);
  EXPECT_EQ(r.getSize(), -1);

  // Status, ADF status, record response and flip flag sit at indexes 6 to 9, so each added byte in
  // the cases makes one more field readable. A missing flip flag reads 0, not -1.
  const Bytes lock = {0x1B, 0x53, 0x05, 0, 0, 0, 0x88, 2, 9, 1};
  struct Case {
    int size, status, adf, record, flipped;
  } cases[] = {{6, -1, -1, -1, 0}, {7, 0x88, -1, -1, 0}, {8, 0x88, 2, -1, 0}, {9, 0x88, 2, 9, 0}, {10, 0x88, 2, 9, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(r.setHeader(lock.data(), c.size), 0);
    EXPECT_EQ(r.getStatus(), c.status) << c.size;
    EXPECT_EQ(r.getADFStatus(), c.adf) << c.size;
    EXPECT_EQ(r.getRecordResponse(), c.record) << c.size;
    EXPECT_EQ(r.isFlipped(), c.flipped) << c.size;
  }
  // A short reply keeps the earlier one.
  EXPECT_EQ(r.setHeader(five.data(), 5), 3);
  // Ten is the size of the last case in the loop, so the refused header has not replaced it.
  EXPECT_EQ(r.getSize(), 10);
  const Bytes wake = {0x1B, 0x44, 0x04, 0, 0, 0, 0x80, 0};
  // Byte 6 holds 0x80 here, yet the status must read -1 because the second byte is 0x44.
  r.setHeader(wake.data(), 8);
  EXPECT_EQ(r.getStatus(), -1);  // only 'S' replies carry a status here
}

TEST(Reply, PropertiesRecordWithTwoSources) {
  const Bytes rec = TwoSourceRecord();
  ASSERT_EQ(rec[49], 2);  // the second source: 7 + 15 + 3 x 9
  const Bytes reply = PropertiesReply(rec);
  CResponse r;
  ASSERT_EQ(r.setHeader(reply.data(), static_cast<int>(reply.size())), 0);
  CProps* props = r.getProperties();
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->getMajor(), 1);
  EXPECT_EQ(props->getCompression(), 1);
  EXPECT_EQ(props->getAlignmentGry(), 3);
  ASSERT_EQ(props->getSourceCount(), 2);
  // An index equal to the count gives null, as it does for the resolutions further down.
  EXPECT_EQ(props->getSource(2), nullptr);
  CSources* flatbed = props->getSource(0);
  CSources* feeder = props->getSource(1);
  EXPECT_EQ(flatbed->getType(), 1);
  EXPECT_EQ(flatbed->getBarId(), 7);
  EXPECT_EQ(feeder->getType(), 2);
  int offset = 0, width = 0, height = 0;
  // The number comes back through the pointer, and the return value 0 says that it was set.
  EXPECT_EQ(flatbed->getOrgOffset(&offset), 0);
  flatbed->getWidth(&width);
  flatbed->getHeight(&height);
  EXPECT_EQ(offset, 100);
  EXPECT_EQ(width, 2550);
  EXPECT_EQ(height, 3508);
  ASSERT_EQ(flatbed->getResCount(), 3);
  int hor = 0, ver = 0;
  flatbed->getScanRes(2)->getHorRes(&hor);
  flatbed->getScanRes(2)->getVerRes(&ver);
  EXPECT_EQ(hor, 1200);
  EXPECT_EQ(ver, 600);
  // The third resolution is 1200 by 600, the one in this source whose two values differ.
  EXPECT_EQ(flatbed->getScanRes(2)->isEqual(), 0);
  EXPECT_EQ(flatbed->getScanRes(3), nullptr);
}

TEST(Reply, ResolutionRecord) {
  const Bytes rec = {0x2C, 0x01, 0, 0, 0x2C, 0x01, 0, 0, 0x03};
  CScanRes res;
  // Bytes 2C 01 00 00 read as 0x12C = 300 in both directions, so isEqual gives 1.
  ASSERT_EQ(res.setData(rec.data(), 9), 0);
  int hor = 0, ver = 0;
  EXPECT_EQ(res.getHorRes(&hor), 0);
  EXPECT_EQ(res.getVerRes(&ver), 0);
  EXPECT_EQ(hor, 300);
  EXPECT_EQ(ver, 300);
  EXPECT_EQ(res.getColorDepth(), 3);
  EXPECT_EQ(res.isEqual(), 1);
  CScanRes empty;
  // Without data the getters return -1, so a caller has to look at the result before using hor.
  EXPECT_EQ(empty.getHorRes(&hor), -1);
  EXPECT_EQ(empty.getColorDepth(), -1);
}

// Lengths and counts that point past the received bytes build only the
// records that fit.
TEST(Reply, RecordsPastTheReceivedBytes) {
  // A source counts only when its full 42 or 24 bytes lie within both the length field and the
  // received bytes. One byte less drops the feeder; a length of 40 leaves 33 after the fixed part,
  // so the flatbed is dropped too, although two of its resolutions would fit.
  const Bytes rec = TwoSourceRecord();
  struct Case {
    const char* name;
    size_t received;  // bytes of the record that arrived
    int lengthField;
    int sources;
    int firstSourceRes;
  } cases[] = {
      {"whole", rec.size(), -1, 2, 3},
      {"length_field_past_the_end", rec.size(), 0xFFFF, 2, 3},
      {"second_source_cut", rec.size() - 1, 0xFFFF, 1, 3},
      {"length_field_cuts_the_first_source", rec.size(), 40, 0, 0},
      {"only_the_fixed_part", 7, 0xFFFF, 0, 0},
      {"three_bytes", 3, 0xFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes reply = PropertiesReply(Bytes(rec.begin(), rec.begin() + static_cast<long>(c.received)), c.lengthField);
    CResponse r;
    ASSERT_EQ(r.setHeader(reply.data(), static_cast<int>(reply.size())), 0) << c.name;
    // Even three bytes, fewer than the fixed part, give a properties object; it just has no
    // sources.
    ASSERT_NE(r.getProperties(), nullptr) << c.name;
    EXPECT_EQ(r.getProperties()->getSourceCount(), c.sources) << c.name;
    if (c.sources) {
      EXPECT_EQ(r.getProperties()->getSource(0)->getResCount(), c.firstSourceRes) << c.name;
    }
  }
  // A source whose resolution count passes its bytes keeps the whole ones.
  Bytes source = Source(1, {Resolution(300, 300, 3), Resolution(600, 600, 3)});
  // Index 14 is the resolution count, which now claims five where two were written.
  source[14] = 5;
  CSources s;
  // The source is 33 bytes long; 29 are passed, which leaves 14 after the fixed part: one whole
  // 9-byte record and 5 bytes over. getNumOfRes keeps the claimed count, getResCount the number
  // built.
  ASSERT_EQ(s.setData(source.data(), static_cast<int>(source.size()) - 4), 0);
  EXPECT_EQ(s.getNumOfRes(), 5);
  EXPECT_EQ(s.getResCount(), 1);
}

// The marker is 31 bytes long, and index 4 holds 23, the bytes after the first eight. Width and
// height fill indexes 11 to 18, so they need 19 bytes; the last interleave number ends at index 30
// and needs all 31.
TEST(PageMarker, FieldsOnlyWhenTheBlockHoldsThem) {
  Bytes marker = {0x1B, 0x53, 0x02, 0, 23, 0, 0, 0, 9, 0, 1};
  Le32(marker, 640);
  Le32(marker, 480);
  Le32(marker, 12);
  Le32(marker, 3);
  Le32(marker, 4);
  struct Case {
    int size;
    bool hasSize, hasInterleave;
  } cases[] = {{31, true, true}, {30, true, false}, {19, true, false}, {18, false, false}, {9, false, false}};
  for (const Case& c : cases) {
    const PageMarker m = ReadPageMarker(marker.data(), c.size);
    EXPECT_EQ(m.hasSize, c.hasSize) << c.size;
    EXPECT_EQ(m.hasInterleave, c.hasInterleave) << c.size;
    // A fresh image for each case, so a field the marker does not set still reads 0.
    ImageData image;
    CResponse log;
    // The result is the byte at index 8, which even the shortest block of 9 bytes contains.
    EXPECT_EQ(ApplyStatusRecord(log, marker.data(), c.size, &image), 9) << c.size;
    EXPECT_EQ(image.GetScanActualWidth(), c.hasSize ? 640 : 0) << c.size;
    EXPECT_EQ(image.GetInterleave(), c.hasInterleave ? 1 : 0) << c.size;
  }
  ImageData image;
  CResponse log;
  ApplyStatusRecord(log, marker.data(), 31, &image);
  // The marker holds 640 once, as the page width, so the interleave width is taken from there.
  EXPECT_EQ(image.GetInterleaveWidth(), 640);
  EXPECT_EQ(image.GetInterleaveOffsetX(), 12);
  EXPECT_EQ(image.GetInterleaveTrim(), 4);
  marker[10] = 0;  // not interleaved: only the size
  ImageData plain;
  ApplyStatusRecord(log, marker.data(), 31, &plain);
  EXPECT_EQ(plain.GetScanActualHeight(), 480);
  EXPECT_EQ(plain.GetInterleave(), 0);
  // Eight bytes end just before index 8, so the block is no status record.
  EXPECT_FALSE(IsStatusRecord(marker.data(), 8));
}

// ---- HBN3 ----

Bytes Message(const Bytes& payload) {
  Bytes b(HBN3_HEADER_SIZE);
  hbn3WriteHeader(b.data(), static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// The step of 7 is odd, so the pattern repeats only after 256 bytes and a lost or shifted byte
// shows up; the seed tells messages apart.
Bytes Payload(size_t n, unsigned char seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 7);
  return b;
}

// Appends, then hands out until nothing is left; the result of the last
// getHBNData.
int Feed(HBN3& h, const Bytes& bytes, Bytes& out) {
  // An empty append is skipped, because setHBNData answers it with HBN3_NO_DATA and that would
  // look like a refusal here.
  if (!bytes.empty() && h.setHBNData(bytes.data(), static_cast<int>(bytes.size())) != 0) return -1;
  static Bytes area(HBN3::kBufferSize);
  int result = 0, size = 0;
  // One call may stop at the end of a message while more is buffered, so the loop runs until a
  // call hands out nothing.
  do {
    result = h.getHBNData(area.data(), &size);
    out.insert(out.end(), area.begin(), area.begin() + size);
  } while (size > 0 && result != HBN3::HBN3_STREAM_ERROR);
  return result;
}

TEST(Hbn3, HeaderAndTickle) {
  HBN3 h;
  // A result of 0 means a header was found; eight of its nine bytes are not enough.
  EXPECT_EQ(h.CheckHeader(HBN3_TICKLE_SCAN, 8), 1);
  EXPECT_EQ(h.CheckHeader(HBN3_TICKLE_SCAN, 9), 0);
  // The length is in the last four bytes, high byte first: 00 01 38 80 is 80000.
  const unsigned char size80000[] = {0x48, 0x42, 0x4E, 0x33, 0x00, 0x00, 0x01, 0x38, 0x80};
  EXPECT_EQ(h.getHBNSize(size80000, 9), 80000);
  EXPECT_EQ(h.getHBNSize(size80000, 8), -1);
  const unsigned char huge[] = {0x48, 0x42, 0x4E, 0x33, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // The largest length must stay positive, which keeps it apart from the -1 for a short header.
  EXPECT_EQ(h.getHBNSize(huge, 9), 0xFFFFFFFFLL);
  unsigned char* tickle = nullptr;
  int len = 0;
  // The tickle comes in an array that the caller frees with delete[].
  ASSERT_EQ(h.getTickleData(&tickle, &len), 0);
  EXPECT_EQ(Bytes(tickle, tickle + len), Bytes({0x48, 0x42, 0x4E, 0x33, 0, 0, 0, 0, 2}));
  delete[] tickle;
  EXPECT_EQ(HBN3_TICKLE_PRINT[8], 0x01);
}

TEST(Hbn3, Messages) {
  const Bytes p100 = Payload(100, 1);
  {
    HBN3 h;
    Bytes out;
    Feed(h, Message(p100), out);
    EXPECT_EQ(out, p100);
    EXPECT_EQ(h.getHeldSize(), 0);
  }
  {
    HBN3 h;
    const Bytes m = Message(p100);
    Bytes out;
    // Nine header bytes and 50 of the payload: these 50 come out at once, and the pending size
    // counts the 50 still to arrive.
    Feed(h, Bytes(m.begin(), m.begin() + 59), out);
    EXPECT_EQ(out, Bytes(p100.begin(), p100.begin() + 50));
    EXPECT_EQ(h.getPendingSize(), 50);
    Feed(h, Bytes(m.begin() + 59, m.end()), out);
    EXPECT_EQ(out, p100);
    EXPECT_EQ(h.getPendingSize(), 0);
  }
  {
    // A zero-length message goes with its header; two in one append.
    HBN3 h;
    Bytes both = Message({});
    const Bytes a = Message(Payload(30, 2)), b = Message(Payload(40, 3));
    both.insert(both.end(), a.begin(), a.end());
    both.insert(both.end(), b.begin(), b.end());
    ASSERT_EQ(h.setHBNData(both.data(), static_cast<int>(both.size())), 0);
    Bytes area(HBN3::kBufferSize);
    int size = 0;
    // One call passes over the empty message and stops at the end of the next. The 40 pending
    // bytes show that the third header has been read by then.
    EXPECT_EQ(h.getHBNData(area.data(), &size), 0);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + size), Payload(30, 2));
    EXPECT_EQ(h.getPendingSize(), 40);
    EXPECT_EQ(h.getHBNData(area.data(), &size), 0);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + size), Payload(40, 3));
    EXPECT_EQ(h.getHBNData(area.data(), &size), HBN3::HBN3_NO_DATA);
  }
}

TEST(Hbn3, EdgesOfTheStream) {
  Bytes area(HBN3::kBufferSize);
  int size = 0;
  {
    // A last single byte comes out.
    HBN3 h;
    const Bytes m = Message(Payload(5, 9));
    Bytes out;
    Feed(h, Bytes(m.begin(), m.end() - 1), out);
    Feed(h, Bytes(m.end() - 1, m.end()), out);
    EXPECT_EQ(out, Payload(5, 9));
  }
  {
    // Payload that spells "HBN3" at the front of the buffer stays data.
    HBN3 h;
    Bytes inner = Message(Payload(3, 4));
    Bytes payload = inner;
    payload.insert(payload.end(), 20, 0x55);
    const Bytes m = Message(payload);
    Bytes out;
    // The outer header goes in alone, so the next append puts the inner header at the very front
    // of the buffer. Only the pending count marks it as payload.
    Feed(h, Bytes(m.begin(), m.begin() + 9), out);
    Feed(h, Bytes(m.begin() + 9, m.end()), out);
    EXPECT_EQ(out, payload);
  }
  // One above the longest message of 80000, then two lengths that would be negative in a signed
  // 32-bit integer.
  for (uint32_t length : {80001u, 0x80000000u, 0xFFFFFFFFu}) {
    HBN3 h;
    Bytes m(9);
    hbn3WriteHeader(m.data(), length);
    m.push_back(1);
    ASSERT_EQ(h.setHBNData(m.data(), static_cast<int>(m.size())), 0);
    EXPECT_EQ(h.getHBNData(area.data(), &size), HBN3::HBN3_STREAM_ERROR) << length;
    EXPECT_EQ(size, 0);
    // The same object is used again after the error; destroyBuffer clears what was left of the bad
    // stream.
    h.destroyBuffer();
    const Bytes ok = Message(Payload(4, 1));
    Bytes out;
    Feed(h, ok, out);
    EXPECT_EQ(out, Payload(4, 1)) << "a closed connection starts afresh";
  }
  {
    // Not a header: nothing comes out, the bytes stay; a full buffer refuses.
    HBN3 h;
    const Bytes junk(70000, 0x20);
    ASSERT_EQ(h.setHBNData(junk.data(), static_cast<int>(junk.size())), 0);
    EXPECT_EQ(h.getHBNData(area.data(), &size), HBN3::HBN3_NO_DATA);
    // 70000 + 10001 is one byte over 80000. The append is refused as a whole, since the 10000
    // bytes that follow still fit.
    EXPECT_EQ(h.setHBNData(junk.data(), 10001), HBN3::HBN3_FAILED);
    EXPECT_EQ(h.setHBNData(junk.data(), 10000), 0);
    EXPECT_EQ(h.setHBNData(junk.data(), 0), HBN3::HBN3_NO_DATA);
  }
}

// Random messages in random TCP segments: the payloads come out whole and in
// order, whatever they hold.
TEST(Hbn3, RandomSegmentationGivesThePayloads) {
  // The fixed seed gives the same messages and segments in each run, so a failing round can be
  // repeated.
  std::mt19937 rng(3636);
  for (int round = 0; round < 8; ++round) {
    Bytes stream, expected;
    for (int m = 0; m < 40; ++m) {
      const uint32_t pick = rng() % 6;
      // Empty, single-byte and longest messages are each drawn about once in six; the rest stay
      // below 20000 bytes.
      const size_t n = pick == 0 ? 0 : pick == 1 ? 1 : pick == 2 ? 80000 : rng() % 20000;
      Bytes payload(n);
      for (auto& b : payload) b = static_cast<unsigned char>(rng());
      // Headers are strewn through the payload after the random fill, which would otherwise
      // overwrite them. The bound keeps the nine bytes inside, and payloads under nine bytes get
      // none.
      for (size_t at = 0; at + 9 <= n; at += 1 + rng() % 3000) std::memcpy(&payload[at], HBN3_TICKLE_SCAN, 9);
      const Bytes msg = Message(payload);
      stream.insert(stream.end(), msg.begin(), msg.end());
      expected.insert(expected.end(), payload.begin(), payload.end());
    }
    HBN3 h;
    Bytes out;
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 65536, stream.size() - at);
      ASSERT_NE(Feed(h, Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)), out),
                HBN3::HBN3_STREAM_ERROR);
      at += n;
    }
    // The sizes are compared first, so lost bytes, including those of a refused append, show as
    // two numbers.
    ASSERT_EQ(out.size(), expected.size()) << round;
    ASSERT_EQ(out, expected) << round;
  }
}

}  // namespace
