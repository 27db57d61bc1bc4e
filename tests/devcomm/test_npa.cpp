#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "devcomm/devproto.h"
#include "devcomm/npa.h"

// Frames and frame objects take their memory from npalib_allocate. This
// program's own definition comes first: it forwards to the stand-in's, but
// a test can make one of the next calls fail (1 = the next call).
int gFailCall = 0;

extern "C" void* npalib_allocate(unsigned int size) {
  if (gFailCall > 0 && --gFailCall == 0) return nullptr;
  using Allocate = void* (*)(unsigned int);
  static Allocate standIn = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "npalib_allocate"));
  return standIn ? standIn(size) : nullptr;
}

namespace {

using Bytes = std::vector<unsigned char>;

// Frame bytes in a heap block of exactly their size, so a read past the
// end is caught by the address sanitizer.
class Exact {
 public:
  explicit Exact(const Bytes& b) : n_(b.size()), p_(static_cast<unsigned char*>(std::malloc(b.empty() ? 1 : n_))) {
    if (n_) std::memcpy(p_, b.data(), n_);
  }
  ~Exact() { std::free(p_); }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
  unsigned char* get() const { return p_; }
  unsigned size() const { return static_cast<unsigned>(n_); }

 private:
  size_t n_;
  unsigned char* p_;
};

// A frame with its length field filled from the byte count.
Bytes frameOf(Bytes afterLength) {
  Bytes f{0xA5, static_cast<unsigned char>(afterLength.size() >> 8), static_cast<unsigned char>(afterLength.size())};
  f.insert(f.end(), afterLength.begin(), afterLength.end());
  return f;
}

struct T {
  int id;
  Bytes value;
};

Bytes tripletBytes(const std::vector<T>& ts) {
  Bytes out;
  for (const T& t : ts) {
    out.push_back(static_cast<unsigned char>(t.id >> 8));
    out.push_back(static_cast<unsigned char>(t.id));
    out.push_back(static_cast<unsigned char>(t.value.size()));
    out.insert(out.end(), t.value.begin(), t.value.end());
  }
  return out;
}

// A reply: flag 0x40, command, sub-command, two data bytes, the count, the
// triplets.
Bytes listReply(const std::vector<T>& ts, int count = -1) {
  if (count < 0) count = static_cast<int>(ts.size());
  Bytes body{0x40, 0x03, 0x01, 0x00, 0x00, static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
  Bytes t = tripletBytes(ts);
  body.insert(body.end(), t.begin(), t.end());
  return frameOf(body);
}

// A page-eject alert: count at offsets 15..16, triplets from offset 26.
Bytes pageEject(const std::vector<T>& ts) {
  Bytes f(26, 0);
  f[0] = 0xA5;
  f[3] = 0x40;
  f[4] = 0xF0;
  f[5] = 0x73;
  f[15] = static_cast<unsigned char>(ts.size() >> 8);
  f[16] = static_cast<unsigned char>(ts.size());
  Bytes t = tripletBytes(ts);
  f.insert(f.end(), t.begin(), t.end());
  f[1] = static_cast<unsigned char>((f.size() - 3) >> 8);
  f[2] = static_cast<unsigned char>(f.size() - 3);
  return f;
}

Bytes be(unsigned v, int n) {
  Bytes b;
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  return b;
}

// A reply object viewing someone else's frame, as the device object's
// command classes do.
class Reply : public NPACommandwithTriplets {
 public:
  Reply(unsigned char* f, unsigned size) { setFrame(f, size, false); }
  explicit Reply(const Exact& e) : Reply(e.get(), e.size()) {}
};

// ---- frames -------------------------------------------------------------

TEST(NPAFrame, SizeConstructor) {
  NPA nine(9u);
  ASSERT_TRUE(nine.isNPASupported());
  EXPECT_EQ(Bytes(nine.getNPAFrame(), nine.getNPAFrame() + 9), (Bytes{0xA5, 0, 6, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(nine.getLengthField(), 6);
  EXPECT_EQ(nine.getDataSize(), 3);
  EXPECT_EQ(nine.getFrameSize(), 9u);

  NPA none(0u);
  EXPECT_FALSE(none.isNPASupported());
  EXPECT_EQ(none.getLengthField(), 0);
  EXPECT_EQ(none.getFlag(), 0);
  EXPECT_EQ(none.getCommand(), 0);
  EXPECT_EQ(none.getData(), nullptr);
  EXPECT_FALSE(none.isResponseBusy());
  EXPECT_FALSE(none.isPaperOutAlert());

  // Too small for a length field: only the start byte is written.
  NPA tiny(2u);
  ASSERT_TRUE(tiny.isNPASupported());
  EXPECT_EQ(tiny.getNPAFrame()[0], 0xA5);
  EXPECT_EQ(tiny.getLengthField(), 0);
  EXPECT_EQ(tiny.getFlag(), 0);
  tiny.setFlag(0x40);
}

// An allocator that fails, for the frame bytes or for the object itself:
// never a crash, never a read of the missing frame.
TEST(NPAFrame, FailingAllocator) {
  gFailCall = 1;
  NPA frameless(9u);
  EXPECT_FALSE(frameless.isNPASupported());
  EXPECT_EQ(frameless.getFrameSize(), 0u);
  EXPECT_EQ(frameless.getDataSize(), 0);
  EXPECT_EQ(frameless.getLengthField(), 0);
  EXPECT_EQ(frameless.getData(), nullptr);
  EXPECT_FALSE(frameless.isResponseBusy());
  EXPECT_FALSE(frameless.isPaperOutAlert());
  frameless.setFlag(0x40);

  gFailCall = 1;  // the object's storage
  EXPECT_EQ(new NPA(9u), nullptr);
  gFailCall = 1;
  EXPECT_EQ(new NPACommandwithTriplets(), nullptr);

  gFailCall = 2;  // the object is made, its frame is not
  NPA* shared = new NPA(9u);
  ASSERT_NE(shared, nullptr);
  EXPECT_FALSE(shared->isNPASupported());
  shared->clone();
  shared->release();
  EXPECT_EQ(shared->getRefCount(), 1);
  shared->release();
  EXPECT_EQ(gFailCall, 0);
}

TEST(NPAFrame, HeaderFieldsAndFlags) {
  Exact e(frameOf({0xD4, 0x12, 0x34, 0x56, 0x78}));
  NPA f(e.get());
  EXPECT_EQ(f.getLengthField(), 5);
  EXPECT_EQ(f.getFlag(), 0xD4);
  EXPECT_EQ(f.getCommand(), 0x12);
  EXPECT_EQ(f.getSubCommand(), 0x34);
  EXPECT_EQ(f.getData(), e.get() + 6);
  EXPECT_EQ(f.getDataSize(), 2);
  EXPECT_TRUE(f.isCommandContainedErrors());
  EXPECT_FALSE(f.isCommandRejectedByPrinter());
  f.setFlag(0xD0);
  EXPECT_TRUE(f.isCommandRejectedByPrinter());
  f.setFlag(0xD8);
  EXPECT_TRUE(f.isCommandNotSupported());

  // A header cut short: fields past the end read as 0.
  Exact shortFrame(Bytes{0xA5, 0x00, 0x01, 0x40});
  NPA s(shortFrame.get(), shortFrame.size());
  EXPECT_EQ(s.getFlag(), 0x40);
  EXPECT_EQ(s.getCommand(), 0);
  EXPECT_EQ(s.getSubCommand(), 0);
}

TEST(NPAFrame, Equality) {
  Exact a(frameOf({0x40, 0x01, 0x02, 0x05, 0x06}));
  Exact b(frameOf({0x00, 0x01, 0x02, 0x05, 0x07}));
  Exact c(frameOf({0x00, 0x01, 0x03, 0x05, 0x06}));
  Exact shortOne(frameOf({0x00, 0x01, 0x02}));
  NPA fa(a.get()), fb(b.get()), fc(c.get()), fs(shortOne.get());
  EXPECT_TRUE(fa.isEquals(fb));
  EXPECT_FALSE(fa.isDeepEquals(fb));
  EXPECT_TRUE(fa.isDeepEquals(fa));
  EXPECT_FALSE(fa.isEquals(fc));
  EXPECT_TRUE(fa.isEquals(fs));
  EXPECT_FALSE(fa.isDeepEquals(fs));  // no data bytes to compare
}

struct Fixed {
  const char* name;
  Bytes frame;
  bool (NPA::*test)() const;
  std::vector<size_t> significant;  // offsets whose change must break the match
};

// Every fixed frame matches byte for byte, and changing any one significant
// byte breaks the match.
TEST(NPAFrame, FixedFramesByteForByte) {
  const Bytes clear = frameOf({0x40, 0xF0, 0x73, 0x01, 0x01, 0x10, 0x01, 0x10, 0x00, 0x0B, 0x00,
                               0x01, 0x00, 0x11, 0x01, 0x00, 0x00, 0x12, 0x02, 0x00, 0x00});
  const Bytes paperOut = frameOf({0x40, 0xF0, 0x73, 0x01, 0x01, 0x10, 0x01, 0x10, 0x00, 0x0B, 0x00,
                                  0x01, 0x00, 0x11, 0x01, 0x02, 0x00, 0x12, 0x02, 0x80, 0x01});
  const Bytes cancelAck = frameOf({0x40, 0xF0, 0x73, 0x01, 0x01, 0x08, 0x01, 0x08, 0x00});
  const Bytes busy = frameOf({0x40, 0xFF, 0x80, 0x00, 0x00});
  auto range = [](size_t from, size_t to) {
    std::vector<size_t> v;
    for (size_t i = from; i <= to; ++i) v.push_back(i);
    return v;
  };
  std::vector<size_t> clearSig = range(1, 23);
  std::vector<size_t> cancelSig = range(1, 11);
  const Fixed cases[] = {
      {"busy", busy, &NPA::isResponseBusy, range(3, 7)},
      {"clear alert", clear, &NPA::isClearAlert, clearSig},
      {"paper out", paperOut, &NPA::isPaperOutAlert, range(4, 23)},
      {"cancel ack", cancelAck, &NPA::isCancelPrintAck, cancelSig},
  };
  for (const Fixed& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Exact e(c.frame);
      NPA f(e.get(), e.size());
      EXPECT_TRUE((f.*c.test)());
      for (const Fixed& other : cases) {
        if (&other != &c) {
          EXPECT_FALSE((f.*other.test)()) << other.name;
        }
      }
    }
    for (size_t off : c.significant) {
      Bytes changed = c.frame;
      changed[off] ^= 0x01;
      Exact e(changed);
      NPA f(e.get(), e.size());
      EXPECT_FALSE((f.*c.test)()) << "offset " << off;
    }
  }
  // The paper-out alert ignores flag and length, but needs 24 bytes.
  Bytes po = paperOut;
  po[3] = 0x00;
  po.push_back(0x99);
  po[2] = static_cast<unsigned char>(po.size() - 3);
  {
    Exact e(po);
    EXPECT_TRUE(NPA(e.get(), e.size()).isPaperOutAlert());
  }
  {
    Exact e(Bytes(paperOut.begin(), paperOut.end() - 1));
    EXPECT_FALSE(NPA(e.get(), e.size()).isPaperOutAlert());
  }
  // Busy bytes in a 7-byte frame are no busy reply; in an 8-byte one they are.
  {
    Exact e(frameOf({0x40, 0xFF, 0x80, 0x00}));
    EXPECT_FALSE(NPA(e.get(), e.size()).isResponseBusy());
  }
  {
    Exact e(frameOf({0x40, 0xFF, 0x80, 0x00, 0x00, 0x33}));
    EXPECT_TRUE(NPA(e.get(), e.size()).isResponseBusy());
  }
}

// ---- shared frames ------------------------------------------------------

TEST(NPAFrame, SharedFrameLivesUntilTheLastRelease) {
  NPA* reply = new NPA(12u);
  ASSERT_NE(reply, nullptr);
  reply->getNPAFrame()[4] = 0x42;
  reply->clone();  // a second receiver
  EXPECT_EQ(reply->getRefCount(), 2);
  reply->release();  // the first receiver is done
  EXPECT_EQ(reply->getRefCount(), 1);
  EXPECT_EQ(reply->getCommand(), 0x42);  // bytes and object still there
  reply->release();  // the last one frees both (the sanitizer checks)
}

// The reader thread and a waiting command drop references at the same time.
TEST(NPAFrame, ConcurrentReleasesFreeOnce) {
  for (int round = 0; round < 50; ++round) {
    NPA* reply = new NPA(9u);
    ASSERT_NE(reply, nullptr);
    for (int i = 0; i < 3; ++i) reply->clone();
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i) holders.emplace_back([reply] { reply->release(); });
    for (auto& t : holders) t.join();
  }
}

TEST(NPAFrame, ObjectWithoutStorageIsNull) {
  // npalib_allocate answers null for 0 bytes; new then yields null instead
  // of constructing anything.
  void* p = NPA::operator new(0);
  EXPECT_EQ(p, nullptr);
}

// ---- triplets -----------------------------------------------------------

TEST(Triplets, ParseAndReplace) {
  Exact e(listReply({{0x400, {0x01}}, {0x414, {0x00, 0x64}}, {0x400, {0x02, 0x03}}}));
  Reply r(e);
  r.processTriplets(r.getData());
  EXPECT_EQ(r.getTripletCount(), 2u);
  Triplet* t = r.getTriplet(0x400);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getTripletSize(), 2);  // the later one replaced the earlier
  EXPECT_EQ(t->getTripletData()[0], 0x02);
  EXPECT_EQ(r.getTriplet(0x999), nullptr);

  Exact zero(listReply({{0x400, {0x01}}}, 0));
  Reply z(zero);
  z.processTriplets(z.getData());
  EXPECT_EQ(z.getTripletCount(), 0u);

  Triplet empty(nullptr);
  EXPECT_EQ(empty.getTripletId(), 0);
  EXPECT_EQ(empty.getTripletSize(), 0);
  EXPECT_EQ(empty.getTripletData(), nullptr);
}

// Counts and sizes that claim more than the frame holds: nothing past the
// frame is read (frames sit in exact-size blocks), complete triplets before
// the break are kept.
TEST(Triplets, ListsRunningPastTheFrame) {
  struct Case {
    const char* name;
    Bytes frame;
    size_t kept;
  };
  Bytes sizePastEnd = listReply({{0x401, {0x05}}, {0x402, {0x01, 0x02}}});
  sizePastEnd[sizePastEnd.size() - 3] = 0xFF;  // second triplet claims 255 bytes
  Bytes cutHead = listReply({{0x401, {0x05}}});
  cutHead.push_back(0x04);  // one byte of a next triplet's head
  cutHead[2] = static_cast<unsigned char>(cutHead.size() - 3);
  const Case cases[] = {
      {"count larger than the list", listReply({{0x401, {0x05}}, {0x402, {0x06}}}, 0xFFFF), 2},
      {"size past the end", sizePastEnd, 1},
      {"head cut short", cutHead, 1},
      {"no count field", frameOf({0x40, 0x03, 0x01, 0x00}), 0},
      {"count field cut", frameOf({0x40, 0x03, 0x01, 0x00, 0x00, 0x00}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exact e(c.frame);
    Reply r(e);
    r.processTriplets(r.getData());
    EXPECT_EQ(r.getTripletCount(), c.kept);
    Reply single(e);
    single.processIndividual(single.getData());
    EXPECT_LE(single.getTripletCount(), 1u);
  }

  // A length field claiming more than the buffer: the buffer bounds reads.
  Bytes lying = listReply({{0x401, {0x05}}}, 3);
  lying[1] = 0x10;
  Exact e(lying);
  Reply r(e);
  r.processTriplets(r.getData());
  EXPECT_EQ(r.getTripletCount(), 1u);
  EXPECT_EQ(r.getDataSize(), static_cast<int>(e.size()) - 6);
  EXPECT_GT(r.getLengthField() + 3, static_cast<int>(e.size()));
  // Without a known buffer size the length field bounds the frame.
  Bytes padded = listReply({{0x401, {0x05}}}, 3);
  size_t realEnd = padded.size();
  padded.resize(realEnd + 10, 0x04);
  Exact p(padded);
  NPA view(p.get());
  EXPECT_EQ(view.getFrameSize(), realEnd);

  // A pointer outside the frame adds nothing.
  Exact other(listReply({{0x401, {0x05}}}));
  Reply r2(e);
  r2.processTriplets(other.get() + 6);
  EXPECT_EQ(r2.getTripletCount(), 0u);
}

TEST(Triplets, SingleTriplet) {
  Bytes f = frameOf({0x40, 0x03, 0x02, 0x00, 0x00});
  Bytes t = tripletBytes({{0x0321, {0xAA, 0xBB}}});
  f.insert(f.end(), t.begin(), t.end());
  f[2] = static_cast<unsigned char>(f.size() - 3);
  Exact e(f);
  Reply r(e);
  r.processIndividual(r.getData());
  ASSERT_NE(r.getTriplet(0x321), nullptr);
  EXPECT_EQ(Triplet::CharToShortInt(r.getTriplet(0x321)->getTripletData()), 0xAABB);
}

TEST(Triplets, PageEjectList) {
  Exact e(pageEject({{0x427, {0x01, 0x2C}}, {0x428, {50}}}));
  Reply r(e);
  EXPECT_EQ(r.getNumOfPageEjectTriplets(), 0);
  r.processPageEjectTriplets();
  EXPECT_EQ(r.getNumOfPageEjectTriplets(), 2);
  EXPECT_NE(r.getTriplet(0x428), nullptr);

  Exact shortFrame(frameOf({0x40, 0xF0, 0x73}));
  Reply s(shortFrame);
  s.processPageEjectTriplets();
  EXPECT_EQ(s.getNumOfPageEjectTriplets(), 0);
  EXPECT_EQ(s.getTripletCount(), 0u);

  // The count says 8 but the frame ends after its head.
  Bytes claims = pageEject({});
  claims[16] = 8;
  Exact c(claims);
  Reply rc(c);
  rc.processPageEjectTriplets();
  EXPECT_EQ(rc.getNumOfPageEjectTriplets(), 8);
  EXPECT_EQ(rc.getTripletCount(), 0u);
  EXPECT_EQ(rc.getBlackInkLevelValue(), 255);  // nothing to read
}

TEST(Triplets, ValueConversions) {
  const unsigned char b[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(Triplet::CharToIntWithSize(b, 3), 0x10203);
  EXPECT_EQ(Triplet::CharToIntWithSize(b, 1), 1);
  EXPECT_EQ(Triplet::CharToIntWithSize(b, 0), 1);
  EXPECT_EQ(Triplet::CharToIntWithSize(b, 5), 0x02030405);  // kept to 32 bits
  EXPECT_EQ(Triplet::CharToShortInt(b), 0x0102);
  EXPECT_EQ(Triplet::CharToInt(b), 0x01020304);
}

// ---- ink levels ---------------------------------------------------------

TEST(InkLevel, Calculation) {
  struct Case {
    unsigned capacity, dots;
    int percent;
  } cases[] = {{0, 5, 255}, {100, 150, 0}, {100, 100, 0}, {1000, 250, 75},
               {10, 1, 89},  // single-precision quotient, not 90
               {3, 1, 66},  {100, 0, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(NPACommandwithTriplets::calculateInkLevel(c.capacity, c.dots), c.percent) << c.capacity << "/" << c.dots;
  EXPECT_EQ(NPACommandwithTriplets::checkBounds(101), 100);
  EXPECT_EQ(NPACommandwithTriplets::checkBounds(-1), 0);
  EXPECT_EQ(NPACommandwithTriplets::checkBounds(42), 42);
}

TEST(InkLevel, FromReplyTriplets) {
  struct Case {
    const char* name;
    std::vector<T> triplets;
    int black, cyan, magenta, yellow;
  };
  const Case cases[] = {
      {"primary dot counts",
       {{0x400, be(250, 2)}, {0x414, be(1000, 2)}, {0x401, be(1, 1)}, {0x415, be(10, 1)},
        {0x402, be(500, 4)}, {0x418, be(1000, 4)}, {0x403, be(0, 1)}, {0x419, be(3, 1)}},
       75, 89, 50, 100},
      {"fallback identifiers",
       {{0x404, be(100, 2)}, {0x414, be(400, 2)}, {0x407, be(1, 1)}, {0x415, be(3, 1)},
        {0x406, be(3, 1)}, {0x418, be(4, 1)}, {0x409, be(200, 2)}, {0x419, be(100, 2)}},
       75, 66, 25, 0},
      {"capacity under the wrong identifiers",
       {{0x400, be(1, 1)}, {0x402, be(1, 1)}, {0x416, be(10, 1)}, {0x403, be(1, 1)}, {0x417, be(10, 1)}},
       255, 255, 255, 255},
      {"zero capacity", {{0x400, be(1, 1)}, {0x414, be(0, 1)}}, 255, 255, 255, 255},
      {"value without bytes", {{0x400, {}}, {0x414, be(10, 1)}}, 255, 255, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exact e(listReply(c.triplets));
    Reply r(e);
    r.processTriplets(r.getData());
    EXPECT_EQ(r.getBlackInkLevelValue(), c.black);
    EXPECT_EQ(r.getCyanInkLevelValue(), c.cyan);
    EXPECT_EQ(r.getMagentaInkLevelValue(), c.magenta);
    EXPECT_EQ(r.getYellowInkLevelValue(), c.yellow);
  }
}

TEST(InkLevel, PageEjectReportsThePrintersValue) {
  std::vector<T> ts = {{0x427, be(300, 2)}, {0x428, be(40, 1)}, {0x429, be(0, 1)}, {0x42A, be(99, 1)},
                       {0x400, be(1, 1)},   {0x414, be(2, 1)},  {0x500, {}},        {0x501, {}}};
  Exact e(pageEject(ts));
  Reply r(e);
  r.processPageEjectTriplets();
  ASSERT_EQ(r.getNumOfPageEjectTriplets(), 8);
  EXPECT_EQ(r.getBlackInkLevelValue(), 300);  // not bounded
  EXPECT_EQ(r.getCyanInkLevelValue(), 40);
  EXPECT_EQ(r.getMagentaInkLevelValue(), 0);
  EXPECT_EQ(r.getYellowInkLevelValue(), 99);

  // With another count the levels are computed from dot counts.
  ts.pop_back();
  Exact e7(pageEject(ts));
  Reply r7(e7);
  r7.processPageEjectTriplets();
  EXPECT_EQ(r7.getBlackInkLevelValue(), 50);
}

}  // namespace
