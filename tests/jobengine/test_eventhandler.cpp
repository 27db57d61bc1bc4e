// The event handler's walks over its open events, the dialogs they show and
// dismiss, the current state they leave, the ink routing and the status
// lines it writes.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devcomm/deviceproperties.h"
#include "events/eventhandler.h"
#include "events/statuslines.h"
#include "jobrig.h"

namespace {

// Feeds chosen event codes to an EventHandler and compares what is left: open entries, current
// state, recorded dialog calls and stderr text. Handler, built anew for each case, fits a black
// tank at 55 and a tricolour tank at 80, and gives the EventHandler a Dialogs object whose log the
// test also holds. Two tables of lambdas drive the parameterised suites, one checking entries and
// dialog counts, the other exact status lines. Where output matters, the stderr capture starts
// before the call under test, since lines are written as events arrive.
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
  // Each code goes out with the value 0, so tests that need an ink level call receive themselves.
  void send(std::initializer_list<unsigned> codes) {
    for (unsigned c : codes) events->receive(HDCEvent(c, 0));
  }
  // rfind with position 0 can match only at the front, so comparing it with 0 is a starts-with
  // test, and the bool adds 0 or 1.
  size_t callsStartingWith(const std::string& prefix) {
    size_t n = 0;
    for (const auto& c : dialogs->calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  jobrig::Job job;
  scripted::DeviceProperties properties;
  // Initialised before the constructor body runs, so the body can already hand it to Dialogs.
  std::shared_ptr<jobrig::DialogLog> dialogs = std::make_shared<jobrig::DialogLog>();
  // Declared last and so destroyed first, while the job and properties it was given pointers to
  // still exist.
  std::unique_ptr<EventHandler> events;
};

struct WalkCase {
  const char* name;
  std::function<void(Handler&)> events;
  int state;
  // Compared in order; no row here leaves more than one code open.
  std::vector<unsigned> open;  // codes left open
  size_t dialogsShown;
  size_t dismissed;
};
// gtest finds this by argument lookup and prints the row's name instead of the struct's raw bytes.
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

// ERROR_START and ERROR_END bracket a full report: an open code not repeated between them is
// dropped and its dialog dismissed, while a repeated one stays without a second dialog. So
// StartEndWithoutReport ends with one show, one dismissal and STATE_NORMAL, and StartReportEnd
// with one show and none. PaperOutResolved leaves STATE_UPDATE when nothing else is open, but
// STATE_WARNING when a warning remains.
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
                   // Ticket 1 belongs to the dialog the first event showed; setting its status
                   // plays the person pressing cancel.
                   h.dialogs->ticketStatus[1] = CLOSED_CANCEL;
                   // The repeat is what makes the handler look at the ticket. The entry turns
                   // fatal and no second dialog appears.
                   h.send({0x2E3001});
                 },
                 STATE_FATAL, {0x2E3001}, 1, 0},
        WalkCase{"ClosedRecoverableShowsAgain",
                 [](Handler& h) {
                   h.send({0x2E3001});
                   h.dialogs->ticketStatus[1] = CLOSED;
                   // A dialog closed without cancel does not settle the event: the repeat shows a
                   // new one, giving two showError calls, and the old one needs no dismissal.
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
  // Tickets are numbered in the order shown, so 1 is the dialog of 0x2E3001 and the later one for
  // 0x2E9004 stays untouched.
  h.dialogs->ticketStatus[1] = CLOSED_CANCEL;
  h.send({0x2E3001});
  ::testing::internal::GetCapturedStderr();
  const auto open = h.events->openEvents();
  EXPECT_EQ(open.at(0x2E3001).getEventState(), STATE_FATAL);
  EXPECT_EQ(open.at(0x2E9004).getEventState(), STATE_RECOVERABLE);
  EXPECT_EQ(h.events->getCurrentEventState(), STATE_FATAL);
}

TEST(EventHandler, PageCountReminderOnlyAtThousandsFromSevenThousand) {
  // The count before the eject decides: from 6999 the total becomes 7000 without a reminder, and
  // from 7000 it becomes 7001 with one. 7500 is past the start but not a whole thousand.
  const struct {
    int before;
    size_t reminders;
  } cases[] = {{6999, 0}, {7000, 1}, {7500, 0}, {9000, 1}};
  for (const auto& c : cases) {
    // A fresh handler per case, or a reminder left open by 7000 would still be counted at 7500.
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
  // Replaces the black cartridge of the rig, so its 55 must not show up below.
  h.properties.setCart(0, photo);
  h.properties.setCart(2, empty);
  ::testing::internal::CaptureStderr();
  h.events->getInkLevels();
  const std::string err = ::testing::internal::GetCapturedStderr();
  const InkLevels ink = h.events->inkLevels();
  EXPECT_EQ(ink.getBlackInkLevel(), 33u);
  // The single tricolour tank's 80 stands for all three colours.
  EXPECT_EQ(ink.getCyanInkLevel(), 80u);
  EXPECT_EQ(ink.getMagentaInkLevel(), 80u);
  EXPECT_EQ(ink.getYellowInkLevel(), 80u);
  EXPECT_EQ(err, "ATTR: marker-names=Black,Cyan,Magenta,Yellow\nATTR: marker-levels=33,80,80,80\n");
  // The tank update of an ink event reaches the next reading.
  h.events->receive(HDCEvent(ALERT_TRICOLOR_STATUS, 255));
  ::testing::internal::CaptureStderr();
  // The 255 from the event comes out as -1 for the three colours, while black keeps 33.
  h.events->getInkLevels();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ATTR: marker-names=Black,Cyan,Magenta,Yellow\nATTR: marker-levels=33,-1,-1,-1\n");
}

TEST(EventHandler, ErrorLinesStayOneLine) {
  // CUPS reads stderr line by line, so a line break inside a message would let its remainder pass
  // as a STATE line of its own. Both \n and \r become spaces. An empty message falls back to
  // built-in words with the code.
  const struct {
    const char* message;
    std::string line;
  } cases[] = {
      {"Out of paper", "ERROR: Out of paper\n"},
      {"bad\nSTATE: +other\rx", "ERROR: bad STATE: +other x\n"},
      {"", "ERROR: Check the paper in the printer (0x2E3002)\n"},
  };
  for (const auto& c : cases) {
    Handler h;
    h.dialogs->message = c.message;
    ::testing::internal::CaptureStderr();
    h.send({0x2E3002});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
  const std::string longText(1000, 'x');
  // Of 1000 characters 255 are kept: 7 for "ERROR: ", 255 of text and 1 for the newline make 263.
  EXPECT_EQ(statuslines::eventLine(longText.c_str(), 0x2E3001).size(), 7u + 255u + 1u);
}

// Without a dialog service's text every event is told in words, on a line
// whose kind follows its severity, and the events that stand for a CUPS
// printer-state reason raise it while they are open and drop it when the
// printer reports them resolved or the job ends.
struct LinesCase {
  const char* name;
  std::function<void(Handler&)> events;
  std::vector<std::string> lines;
};
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class StatusLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(StatusLines, TellThePersonAndCups) {
  std::vector<std::string> lines;
  {
    Handler h;
    // With no text from the dialogs, the handler has to use its own wording.
    h.dialogs->message = "";
    ::testing::internal::CaptureStderr();
    GetParam().events(h);
    // Destroying the handler stands for the end of the job and drops reasons still raised, so it
    // must happen before the capture is read. JamUntilTheJobEnds gets its "-media-jam-error" line
    // from here.
    h.events.reset();
    std::istringstream err(::testing::internal::GetCapturedStderr());
    for (std::string l; std::getline(err, l);) lines.push_back(l);
  }
  EXPECT_EQ(lines, GetParam().lines);
}

// A repeated code adds no lines while its entry is open, as PaperOutThenIn shows with two reports
// and one ERROR line; after a resolve it is told again. In InkLowThenEmpty the new reason is
// raised before the low one is dropped. Codes without a row still get a general line, ERROR for
// 0x2E9011 and INFO for 0x107701.
INSTANTIATE_TEST_SUITE_P(
    EventHandler, StatusLines,
    ::testing::Values(
        LinesCase{"PaperOutThenIn",
                  [](Handler& h) {
                    h.send({0x1E8001, 0x1E8001});
                    h.send({PAPER_OUT_RESOLVED});
                  },
                  {"ERROR: The printer is out of paper (0x1E8001)", "STATE: +media-empty-error",
                   "STATE: -media-empty-error"}},
        LinesCase{"PaperStatusOutInOutAgain", [](Handler& h) { h.send({0x2E3001, PAPER_OUT_RESOLVED, 0x2E3001}); },
                  {"ERROR: The printer is out of paper (0x2E3001)", "STATE: +media-empty-error",
                   "STATE: -media-empty-error", "ERROR: The printer is out of paper (0x2E3001)",
                   "STATE: +media-empty-error", "STATE: -media-empty-error"}},
        LinesCase{"CoverOpenUntilTheAlertsClear", [](Handler& h) { h.send({0x1E800C, CLEAR_ALERT}); },
                  {"ERROR: The printer's cover is open (0x1E800C)", "STATE: +cover-open-error",
                   "STATE: -cover-open-error"}},
        LinesCase{"DoorOpenUntilTheErrorReportEnds",
                  [](Handler& h) { h.send({ERROR_START, 0x2E900D, ERROR_START, ERROR_END}); },
                  {"ERROR: The printer's rear access door is open (0x2E900D)", "STATE: +door-open-error",
                   "STATE: -door-open-error"}},
        LinesCase{"JamUntilTheJobEnds", [](Handler& h) { h.send({0x1F8002}); },
                  {"ERROR: Paper is jammed in the printer (0x1F8002)", "STATE: +media-jam-error",
                   "STATE: -media-jam-error"}},
        LinesCase{"InkLowThenEmpty", [](Handler& h) { h.send({0x2D5043, 0x2F5046}); },
                  {"WARNING: The magenta cartridge is low on ink (0x2D5043)", "STATE: +marker-supply-low-warning",
                   "ERROR: The magenta cartridge is out of ink (0x2F5046)", "STATE: +marker-supply-empty-error",
                   "STATE: -marker-supply-low-warning", "STATE: -marker-supply-empty-error"}},
        LinesCase{"CartridgeMissing", [](Handler& h) { h.send({0x2E6023}); },
                  {"ERROR: The colour cartridge is missing (0x2E6023)", "STATE: +marker-supply-missing-error",
                   "STATE: -marker-supply-missing-error"}},
        LinesCase{"CancelledAtThePrinter", [](Handler& h) { h.send({ALERT_CANCEL_PRINTJOB}); },
                  {"ERROR: The job was cancelled at the printer (0x1F8005)"}},
        LinesCase{"CodesNoRowNames",
                  [](Handler& h) { h.send({0x2E9011, 0x107701}); },
                  {"ERROR: The printer needs attention (0x2E9011)", "INFO: The printer reports an event (0x107701)"}},
        LinesCase{"SettingsConflict", [](Handler& h) { h.events->setConflictEventCode(0x3F5061); },
                  {"ERROR: Two-sided printing needs plain paper (0x3F5061)"}},
        LinesCase{"PageCountReminder",
                  [](Handler& h) {
                    h.job.setTotalPagesPrinted(7000);
                    // The eject also writes the two ink lines, which come before the reminder.
                    h.send({ALERT_PAGE_EJECT});
                  },
                  {"ATTR: marker-names=Black,Cyan,Magenta,Yellow", "ATTR: marker-levels=55,80,80,80",
                   "INFO: The printer has printed many pages; clean the printheads if prints fade (0x3C0440)"}}),
    [](const ::testing::TestParamInfo<LinesCase>& i) { return std::string(i.param.name); });

// Two holders of one reason (the paper wait and a paper-out event): one
// line when the first raises it, one when the last drops it.
TEST(StatusLineReasons, GoOutOnceForSeveralHolders) {
  ::testing::internal::CaptureStderr();
  statuslines::mediaEmpty(true);
  // The second holder writes nothing, and neither does the first release after it, because one
  // holder remains.
  statuslines::raiseReason("media-empty-error");
  statuslines::mediaEmpty(false);
  statuslines::dropReason("media-empty-error");
  // One drop more than there were raises: it must write no second "-" line.
  statuslines::dropReason("media-empty-error");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "STATE: +media-empty-error\nSTATE: -media-empty-error\n");
}

TEST(EventHandler, SpoolerCancelIsFatal) {
  Handler h;
  // This entry point takes a bare code rather than an HDCEvent.
  h.events->receivePEEvent(ALERT_SPOOLER_CANCEL);
  EXPECT_EQ(h.events->getCurrentEventState(), STATE_FATAL);
  EXPECT_EQ(h.events->getCurrentEventCode(), ALERT_SPOOLER_CANCEL);
}

}  // namespace
