// The engine with its chain cut into stages on threads of their own (the
// thread cap CVN_THREADS above 1): the same commands as on one thread, the
// callback only ever on the caller's thread, a refusal behind a hand-off
// reaching the caller at a later band or at the page's end, and a document
// torn down with lines still under way.
#include "enginefixture.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stand-ins named like the elements the engine cuts the chain in front of,
// then the test command element.
const char kThreadedPipe[] =
    "element EPassthrough\nproperty Name EColorInline\n"
    "element EPassthrough\nproperty Name EHalftoneModule\n"
    "element EPassthrough\nproperty Name EDotManagement\n"
    "element EStubCommandGenerator\nproperty Name Gen\n"
    "connect EColorInline 0 EHalftoneModule 0\n"
    "connect EHalftoneModule 0 EDotManagement 0\n"
    "connect EDotManagement 0 Gen 0\n"
    "sink EColorInline\nsource Gen\n";

constexpr uint32_t kWidth = 8;  // pixels of four bytes

class ThreadCap {
 public:
  explicit ThreadCap(unsigned threads) { setenv("CVN_THREADS", std::to_string(threads).c_str(), 1); }
  ~ThreadCap() { unsetenv("CVN_THREADS"); }
};

// What reached the callback, and whether any call came on another thread.
struct Delivered {
  std::string bytes;
  int calls = 0;
  bool elsewhere = false;
  std::thread::id caller = std::this_thread::get_id();
  static void Callback(void* user, unsigned char* data, uint64_t length) {
    Delivered* d = static_cast<Delivered*>(user);
    d->bytes.append(reinterpret_cast<const char*>(data), length);
    ++d->calls;
    d->elsewhere |= std::this_thread::get_id() != d->caller;
  }
};

std::vector<unsigned char> Band(uint32_t y, uint32_t lines) {
  std::vector<unsigned char> band(size_t{lines} * kWidth * 4);
  for (size_t i = 0; i < band.size(); ++i) band[i] = static_cast<unsigned char>(i * 5 + y * 3);
  return band;
}

class ThreadedEngine : public EngineHarness {
 public:
  explicit ThreadedEngine(const std::string& config = "") {
    tree.Write("pipe.dbg", kThreadedPipe);
    tree.Write("cfg.ini", "[Configuration]\nUseDebugSettings=1\n" + config);
    Start();
  }
  void Begin() {
    ASSERT_EQ(0u, Initialize());
    char table[] = "colortable";
    ASSERT_EQ(0u, api().DIZStartDoc(h, Delivered::Callback, table, nullptr, 0, 1, &delivered));
    ASSERT_EQ(0u, Configure(kWidth));
    ASSERT_EQ(0u, api().SetDIZRasterFormat(h, RF_CMYKCONTONE_CMYKCMYKCMYK));
  }
  unsigned Send(uint32_t y, uint32_t lines) {
    std::vector<unsigned char> band = Band(y, lines);
    return api().DIZSendBand(h, 0, y, lines, kWidth, kWidth * 4, band.data());
  }
  Delivered delivered;
};

// Two pages, the first a line per band, the second in bands of seven.
Delivered Document(unsigned threads) {
  ThreadCap cap(threads);
  ThreadedEngine e;
  e.Begin();
  EXPECT_EQ(0u, e.api().DIZStartPage(e.h));
  for (uint32_t y = 0; y < 60; ++y) EXPECT_EQ(0u, e.Send(y, 1)) << y;
  EXPECT_EQ(0u, e.api().DIZEndPage(e.h, 0));
  EXPECT_EQ(0u, e.api().DIZStartPage(e.h));
  for (uint32_t y = 0; y < 63; y += 7) EXPECT_EQ(0u, e.Send(y, 7)) << y;
  EXPECT_EQ(0u, e.api().DIZEndPage(e.h, 0));
  EXPECT_EQ(0u, e.api().DIZEndDoc(e.h, 0));
  return e.delivered;
}

}  // namespace

TEST(EngineThreads, EveryThreadCapGivesTheSameCommandsOnTheCallersThread) {
  const Delivered one = Document(1);
  ASSERT_EQ(0, one.bytes.rfind("STUBDOC\n", 0));
  EXPECT_NE(std::string::npos, one.bytes.find(StubRasterCommand(59, Band(59, 1).data(), kWidth * 4)));
  for (unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    const Delivered many = Document(threads);
    EXPECT_EQ(one.bytes, many.bytes);
    EXPECT_EQ(one.calls, many.calls) << "one callback call per command";
    EXPECT_FALSE(many.elsewhere);
  }
}

// The command element refuses row `refused` with error 33. On one thread
// that row's band answers 33; behind a hand-off, a later band or the end of
// the page does, once. Either way the rows after the refused one never reach
// the command element, so the output is the same.
TEST(EngineThreads, ARefusalBehindAHandOffReachesTheCallerOnce) {
  const struct {
    unsigned threads;
    uint32_t refused;
  } cases[] = {{1, 12}, {3, 12}, {2, 12}, {1, 39}, {3, 39}, {3, 0}};
  std::string expected[40];
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, row " << c.refused);
    ThreadCap cap(c.threads);
    ThreadedEngine e("\n[EStubCommandGenerator]\nFailAtRow=" + std::to_string(c.refused) + "\nFailErrorID=33\n");
    e.Begin();
    ASSERT_EQ(0u, e.api().DIZStartPage(e.h));
    uint32_t failedAt = 40;  // the row whose band answered 33; 40: the end of the page
    for (uint32_t y = 0; y < 40 && failedAt == 40; ++y) {
      const unsigned status = e.Send(y, 1);
      if (status == 0) continue;
      EXPECT_EQ(33u, status);
      failedAt = y;
    }
    const unsigned endPage = e.api().DIZEndPage(e.h, failedAt < 40 ? 1 : 0);
    EXPECT_EQ(failedAt < 40 ? 0u : 33u, endPage);
    if (c.threads == 1) {
      EXPECT_EQ(c.refused, failedAt);
    } else {
      EXPECT_GT(failedAt, c.refused) << "a row cannot fail its own band";
    }
    EXPECT_EQ(0u, e.api().DIZEndDoc(e.h, 0));
    if (expected[c.refused].empty()) expected[c.refused] = e.delivered.bytes;
    EXPECT_EQ(expected[c.refused], e.delivered.bytes);
    EXPECT_EQ(std::string::npos, e.delivered.bytes.find(StubRasterCommand(c.refused, Band(c.refused, 1).data(),
                                                                             kWidth * 4)));
  }
}

TEST(EngineThreads, ADocumentTornDownMidPageEndsItsThreads) {
  ThreadCap cap(3);
  ThreadedEngine e;
  e.Begin();
  ASSERT_EQ(0u, e.api().DIZStartPage(e.h));
  for (uint32_t y = 0; y < 50; ++y) ASSERT_EQ(0u, e.Send(y, 1));
  e.Stop();  // no end of page or document
  EXPECT_FALSE(e.delivered.elsewhere);
}
