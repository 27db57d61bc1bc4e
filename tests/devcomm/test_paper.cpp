// The paper commands against the simulated printer: paper status (tray
// selector, the status table, events on the calling thread, short replies),
// page count, clear paper out.
#include <gtest/gtest.h>

#include "hostdevtest.h"
#include "papercommands.h"

namespace {

using hostdevtest::OpCase;
using hostdevtest::runCases;
using hostdevtest::TestHDC;

// Carries the status byte out of `paperCall`, whose return value is already taken by the result
// code. It is shared by all cases, so it has to be read before the next query overwrites it.
unsigned char gPaper = 0;

// The status query of tray 1; `gPaper` holds what it wrote (0x77: nothing).
HDCResult paperCall(TestHDC& d) {
  // No scripted reply below contains 0x77, so finding it afterwards means the query left the
  // output alone. Zero could not show that, because 0x00 is a status the printer really sends.
  gPaper = 0x77;
  return d.queryPaperStatus(gPaper, 1);
}

// One row: the scripted printer reply, then the result, the status byte and the event codes it
// must lead to. FC and FA share result 4 and event 0x2E3004, yet each must hand back its own byte.
struct PaperCase {
  const char* reply;
  HDCResult result;
  unsigned char byte;
  std::vector<unsigned> events;
};

TEST(HDC, QueryPaperStatus) {
  const PaperCase cases[] = {
      {"echo 11=FF", static_cast<HDCResult>(1), 0xFF, {0x2E3001}},
      {"echo 11=FE", static_cast<HDCResult>(2), 0xFE, {}},
      {"echo 11=FD", static_cast<HDCResult>(3), 0xFD, {0x2D3003}},
      {"echo 11=FC", static_cast<HDCResult>(4), 0xFC, {0x2E3004}},
      {"echo 11=FB", static_cast<HDCResult>(5), 0xFB, {ERROR_INSERT_PAPER_TRAY}},
      {"echo 11=FA", static_cast<HDCResult>(4), 0xFA, {0x2E3004}},
      {"echo 11=00", HDC_SUCCESS, 0x00, {PAPER_OUT_RESOLVED}},
      {"echo 11=42", HDC_SUCCESS, 0x42, {PAPER_OUT_RESOLVED}},
      // Too short for the status byte: no answer, the wait goes on.
      {"echo", HDC_WAITEXCEEDED, 0x77, {}},
      {"echo ; echo 11=FF", static_cast<HDCResult>(1), 0xFF, {0x2E3001}},
      {"busy", HDC_BUSY, 0x77, {ALERT_BUSY}},
      {"frame D4 06 01", HDC_COMMANDERROR, 0x77, {}},
      {"echo 7=01 11=00 ; echo 11=FB", static_cast<HDCResult>(5), 0xFB, {ERROR_INSERT_PAPER_TRAY}},
      {"silent", HDC_WAITEXCEEDED, 0x77, {}},
  };
  std::vector<OpCase> ops;
  std::vector<std::string> scenarios;
  // `ops` keeps `c_str()` pointers into these strings. Without the reserve, a growing vector would
  // move the strings and could leave earlier pointers dangling.
  scenarios.reserve(sizeof(cases) / sizeof(cases[0]));
  for (const PaperCase& c : cases) {
    scenarios.push_back(std::string("on 06 01\n  ") + c.reply + "\n");
    const PaperCase* pc = &c;
    ops.push_back({c.reply, scenarios.back().c_str(),
                   [pc](TestHDC& d) {
                     const HDCResult r = paperCall(d);
                     // Checked inside the operation, while `gPaper` still belongs to this case.
                     EXPECT_EQ(gPaper, pc->byte);
                     return r;
                   },
                   c.result, 1, {{9, {0x02}}}, c.events, nullptr});
  }
  runCases(ops);
}

TEST(HDC, PaperStatusTraySelector) {
  for (short tray : {0, 1, 2, 3}) {
    SCOPED_TRACE(tray);
    hostdevtest::Rig rig("on 06 01\n  echo 11=FE\n");
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    unsigned char status = 0;
    EXPECT_EQ(rig.device->queryPaperStatus(status, tray), 2);
    // Stops the test here if no request was recorded, since the next line indexes the first one.
    ASSERT_EQ(rig.requests().size(), 1u);
    // Tray 2 alone selects 0x03; 0, 1 and 3 all go out as 0x02.
    EXPECT_EQ(rig.requests()[0][9], tray == 2 ? 0x03 : 0x02);
  }
}

TEST(HDC, PageCountAndClearPaperOut) {
  // Captures by value, because the returned operation runs after this call has ended.
  auto pages = [](int n, int first) { return [n, first](TestHDC& d) { return d.setPageCount(n, first); }; };
  auto clear = [](TestHDC& d) { return d.clearPaperOut(); };
  // Both numbers travel as 16 bits, high byte first, from offset 9: 300 is 0x012C, so 01 2C, and
  // 0x12345 loses its top digit to become 23 45.
  runCases({
      {"300 pages from 2", "on 06 02\n  echo\n", pages(300, 2), HDC_SUCCESS, 1, {{9, {0x01, 0x2C, 0x00, 0x02}}}, {},
       "ENTER: HDC::setPageCount, pageCount=300 firstpagenum=2"},
      {"zeros", "on 06 02\n  echo\n", pages(0, 0), HDC_SUCCESS, 1, {{9, {0, 0, 0, 0}}}, {}, nullptr},
      {"low 16 bits only", "on 06 02\n  echo\n", pages(0x12345, 0x10001), HDC_SUCCESS, 1,
       {{9, {0x23, 0x45, 0x00, 0x01}}}, {}, nullptr},
      {"page count busy", "on 06 02\n  busy\n", pages(1, 1), HDC_BUSY, 1, {}, {ALERT_BUSY}, nullptr},
      {"page count unanswered", "default silent\n", pages(1, 1), HDC_WAITEXCEEDED, 1, {}, {},
       "wait exceeded call failed"},
      {"page count: other data is no answer", "on 06 02\n  echo 6=01\n", pages(1, 1), HDC_WAITEXCEEDED, 1, {}, {},
       "ignore response"},
      {"clear paper out", "on 06 03\n  echo\n", clear, HDC_SUCCESS, 1, {}, {}, "EXIT: HDC::clearPaperOut - returning 0"},
      {"clear paper out busy", "on 06 03\n  busy\n", clear, HDC_BUSY, 1, {}, {ALERT_BUSY}, nullptr},
      {"clear paper out rejected", "on 06 03\n  frame D0 06 03\n", clear, HDC_COMMANDERROR, 1, {}, {}, nullptr},
      {"clear paper out unanswered", "default silent\n", clear, HDC_WAITEXCEEDED, 1, {}, {}, "waiting exceeded"},
  });
}

TEST(NPAQueryPaperStatus, ShortReplyHasNoStatus) {
  // Eleven bytes cover offsets 0 to 10, one short of the status.
  NPA reply(static_cast<unsigned int>(11));  // ends before offset 11
  NPAQueryPaperStatus view(&reply);
  EXPECT_FALSE(view.hasPaperStatus());
  // Zero is also a real status, so only `hasPaperStatus` tells a missing byte from a 0x00 reply.
  EXPECT_EQ(view.getPaperStatus(), 0);
  EXPECT_EQ(view.getStatusByte(), 0);
  NPAQueryPaperStatus none(static_cast<const NPA*>(nullptr));
  EXPECT_FALSE(none.hasPaperStatus());
}

}  // namespace
