// The event handler's walks over its open events, the dialogs they show and
// dismiss, the current state they leave, the ink routing and the status
// lines it writes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devcomm/deviceproperties.h"
#include "events/eventhandler.h"
#include "events/statuslines.h"
#include "jobrig.h"

namespace {

struct Handler {
  Handler() {
    scripted::CartSpec black;
    black.type = 0x30;
    black.printheadId = 7;
    black.tanks = {{55, CartPropertiesIF::TANK_BLACK}};
    scripted::CartSpec color;
    color.type = 0x50;
    color.printheadId = 2;
    color.tanks = {{80, CartPropertiesIF::TANK_TRICOLOR}};
    properties.setCart(0, black);
    properties.setCart(1, color);
    events.reset(new EventHandler(&job, &properties, new jobrig::Dialogs(dialogs), std::chrono::milliseconds(0)));
  }
  void send(std::initializer_list<unsigned> codes) {
    for (unsigned c : codes) events->receive(HDCEvent(c, 0));
  }
  size_t callsStartingWith(const std::string& prefix) {
    size_t n = 0;
    for (const auto& c : dialogs->calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  jobrig::Job job;
  scripted::DeviceProperties properties;
  std::shared_ptr<jobrig::DialogLog> dialogs = std::make_shared<jobrig::DialogLog>();
  std::unique_ptr<EventHandler> events;
};

struct WalkCase {
  const char* name;
  std::function<void(Handler&)> events;
  int state;
  std::vector<unsigned> open;  // codes left open
  size_t dialogsShown;
  size_t dismissed;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }


class Walks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walks, LeaveTheirState) {
  Handler h;
  ::testing::internal::CaptureStderr();
  GetParam().events(h);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.events->getCurrentEventState(), GetParam().state);
  std::vector<unsigned> open;
  for (const auto& e : h.events->openEvents()) open.push_back(e.first);
  EXPECT_EQ(open, GetParam().open);
  EXPECT_EQ(h.callsStartingWith("showError"), GetParam().dialogsShown) << ::testing::PrintToString(h.dialogs->calls);
  EXPECT_EQ(h.callsStartingWith("dismiss"), GetParam().dismissed);
}

INSTANTIATE_TEST_SUITE_P(
    EventHandler, Walks,
    ::testing::Values(
        WalkCase{"NewRecoverable", [](Handler& h) { h.send({0x2E3001}); }, STATE_RECOVERABLE, {0x2E3001}, 1, 0},
        WalkCase{"SameCodeWhileShowing", [](Handler& h) { h.send({0x2E3001, 0x2E3001}); }, STATE_RECOVERABLE,
                 {0x2E3001}, 1, 0},
        WalkCase{"StartEndWithoutReport", [](Handler& h) { h.send({0x2E3001, ERROR_START, ERROR_END}); },
                 STATE_NORMAL, {}, 1, 1},
        WalkCase{"StartReportEnd", [](Handler& h) { h.send({0x2E3001, ERROR_START, 0x2E3001, ERROR_END}); },
                 STATE_RECOVERABLE, {0x2E3001}, 1, 0},
        WalkCase{"WarningThenFatal", [](Handler& h) { h.send({0x2D1234, 0x2F9501}); }, STATE_FATAL, {0x2F9501}, 2,
                 1},
        WalkCase{"ClearAlertKeepsFatal", [](Handler& h) { h.send({0x2F9501, 0x2E3001, CLEAR_ALERT}); }, STATE_FATAL,
                 {0x2F9501}, 2, 1},
        WalkCase{"PaperOutResolved", [](Handler& h) { h.send({0x2E3004, PAPER_OUT_RESOLVED}); }, STATE_UPDATE, {}, 1,
                 1},
        WalkCase{"PaperOutResolvedWithAWarningLeft", [](Handler& h) { h.send({0x2D1234, 0x2E3004, PAPER_OUT_RESOLVED}); },
                 STATE_WARNING, {0x2D1234}, 2, 1},
        WalkCase{"CancelledDialogReportedAgain",
                 [](Handler& h) {
                   h.send({0x2E3001});
                   h.dialogs->ticketStatus[1] = CLOSED_CANCEL;
                   h.send({0x2E3001});
                 },
                 STATE_FATAL, {0x2E3001}, 1, 0},
        WalkCase{"ClosedRecoverableShowsAgain",
                 [](Handler& h) {
                   h.send({0x2E3001});
                   h.dialogs->ticketStatus[1] = CLOSED;
                   h.send({0x2E3001});
                 },
                 STATE_RECOVERABLE, {0x2E3001}, 2, 0},
        WalkCase{"PrintJobCancelledAtThePrinter", [](Handler& h) { h.send({0x2E3001, ALERT_CANCEL_PRINTJOB}); },
                 STATE_FATAL, {}, 1, 1},
        WalkCase{"InkStatusTouchesNoEntry", [](Handler& h) { h.events->receive(HDCEvent(ALERT_MAGENTA_STATUS, 40)); },
                 STATE_NORMAL, {}, 0, 0}),
    [](const ::testing::TestParamInfo<WalkCase>& i) { return std::string(i.param.name); });

// A repeated code reads its own entry's dialog, not the record made last,
// which would turn the other entry fatal.
TEST(EventHandler, ARepeatedCodesCancelTurnsOnlyItsOwnEntryFatal) {
  Handler h;
  ::testing::internal::CaptureStderr();
  h.send({0x2E3001, 0x2E9004});
  h.dialogs->ticketStatus[1] = CLOSED_CANCEL;
  h.send({0x2E3001});
  ::testing::internal::GetCapturedStderr();
  const auto open = h.events->openEvents();
  EXPECT_EQ(open.at(0x2E3001).getEventState(), STATE_FATAL);
  EXPECT_EQ(open.at(0x2E9004).getEventState(), STATE_RECOVERABLE);
  EXPECT_EQ(h.events->getCurrentEventState(), STATE_FATAL);
}

TEST(EventHandler, PageCountReminderOnlyAtThousandsFromSevenThousand) {
  const struct {
    int before;
    size_t reminders;
  } cases[] = {{6999, 0}, {7000, 1}, {7500, 0}, {9000, 1}};
  for (const auto& c : cases) {
    Handler h;
    h.job.setTotalPagesPrinted(c.before);
    ::testing::internal::CaptureStderr();
    h.send({ALERT_PAGE_EJECT});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.job.getTotalPagesPrinted(), c.before + 1);
    EXPECT_EQ(h.events->openEvents().count(PAGE_COUNT_REMINDER), c.reminders) << c.before;
    EXPECT_EQ(h.callsStartingWith("showError 0x3C0440"), c.reminders);
  }
}

TEST(EventHandler, InkLevelsPerCartridge) {
  Handler h;
  // A photo cartridge reports like a black one; a cartridge without tanks
  // reports nothing (not the previous cartridge's level).
  scripted::CartSpec photo;
  photo.type = 0x71;
  photo.printheadId = 9;
  photo.tanks = {{33, CartPropertiesIF::TANK_BLACK}};
  scripted::CartSpec empty;
  empty.type = 0xB0;
  empty.printheadId = 4;
  h.properties.setCart(0, photo);
  h.properties.setCart(2, empty);
  ::testing::internal::CaptureStderr();
  h.events->getInkLevels();
  const std::string err = ::testing::internal::GetCapturedStderr();
  const InkLevels ink = h.events->inkLevels();
  EXPECT_EQ(ink.getBlackInkLevel(), 33u);
  EXPECT_EQ(ink.getCyanInkLevel(), 80u);
  EXPECT_EQ(ink.getMagentaInkLevel(), 80u);
  EXPECT_EQ(ink.getYellowInkLevel(), 80u);
  EXPECT_EQ(err, "ATTR: marker-names=Black,Cyan,Magenta,Yellow\nATTR: marker-levels=33,80,80,80\n");
  // The tank update of an ink event reaches the next reading.
  h.events->receive(HDCEvent(ALERT_TRICOLOR_STATUS, 255));
  ::testing::internal::CaptureStderr();
  h.events->getInkLevels();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ATTR: marker-names=Black,Cyan,Magenta,Yellow\nATTR: marker-levels=33,-1,-1,-1\n");
}

TEST(EventHandler, ErrorLinesStayOneLine) {
  const struct {
    const char* message;
    std::string line;
  } cases[] = {
      {"Out of paper", "ERROR: Out of paper\n"},
      {"bad\nSTATE: +other\rx", "ERROR: bad STATE: +other x\n"},
      {"", "ERROR: printer event 0x2E3001\n"},
  };
  for (const auto& c : cases) {
    Handler h;
    h.dialogs->message = c.message;
    ::testing::internal::CaptureStderr();
    h.send({0x2E3001});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
  const std::string longText(1000, 'x');
  EXPECT_EQ(statuslines::errorLine(longText.c_str(), 1).size(), 7u + 255u + 1u);
}

TEST(EventHandler, SpoolerCancelIsFatal) {
  Handler h;
  h.events->receivePEEvent(ALERT_SPOOLER_CANCEL);
  EXPECT_EQ(h.events->getCurrentEventState(), STATE_FATAL);
  EXPECT_EQ(h.events->getCurrentEventCode(), ALERT_SPOOLER_CANCEL);
}

}  // namespace
