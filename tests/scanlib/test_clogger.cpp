/*
 * Checks which messages the logger lets through and how it formats them, by catching its output in
 * memory while environment variables hold chosen values. Apart from the fatal test, each test sets
 * the variables, installs the capture, logs, and compares the caught lines in order. The variables
 * and the sink belong to the whole process, so both are put back by destructors at the end of a
 * test.
 */
#include <syslog.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "scanlib/clogger.h"

namespace {

// A null value leaves the variable unset. The log switch governs debug and error messages
// together, the info switch info messages alone.
struct SwitchCase {
  const char* log;
  const char* info;
  bool debugOut;
  bool infoOut;
};

// Only the exact value "1" switches a level on.
class LoggerSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(LoggerSwitches, LevelsFollowTheirVariable) {
  const SwitchCase& c = GetParam();
  EnvSwitches env{{"ENABLE_SL_LOG", c.log}, {"ENABLE_INFO_LOG", c.info}};
  LogCapture capture;
  CLogger log;
  log.log_debug("d");
  log.log_error("e");
  log.log_info("i");
  std::vector<LogLine> expected;
  // The comma joins both pushes under the one condition. Debug, error, info is also the order of
  // the calls above, which the loop below compares by index.
  if (c.debugOut) expected.push_back({LOG_DEBUG, "d"}), expected.push_back({LOG_ERR, "e"});
  if (c.infoOut) expected.push_back({LOG_INFO, "i"});
  ASSERT_EQ(capture.lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(capture.lines[i].priority, expected[i].priority);
    EXPECT_EQ(capture.lines[i].text, expected[i].text);
  }
}

// "10" begins with the right digit but must stay off, so a comparison of the first character alone
// would fail here.
INSTANTIATE_TEST_SUITE_P(Values, LoggerSwitches,
                         ::testing::Values(SwitchCase{"1", nullptr, true, false}, SwitchCase{nullptr, "1", false, true},
                                           SwitchCase{"10", "yes", false, false}, SwitchCase{"", "0", false, false},
                                           SwitchCase{"1", "1", true, true}));

TEST(Logger, SwitchIsReadAtEveryCall) {
  EnvSwitches env{{"ENABLE_SL_LOG", nullptr}};
  LogCapture capture;
  CLogger log;
  log.log_debug("before");
  // Changed on a living logger, so a value cached in its constructor would lose the second
  // message. The destructor of env undoes this setting too, since it saved the variable's earlier
  // state.
  setenv("ENABLE_SL_LOG", "1", 1);
  log.log_debug("after");
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].text, "after");
}

TEST(Logger, FatalEndsTheProcessWithStatusOneEvenWhenOff) {
  // EXPECT_EXIT runs the call in a child process; the value "0" shows that a switched-off log
  // still exits.
  for (const char* value : {"1", "0"}) {
    EnvSwitches env{{"ENABLE_SL_LOG", value}};
    EXPECT_EXIT(CLogger().log_fatal("bye %d", 1), ::testing::ExitedWithCode(1), "") << value;
  }
}

TEST(Logger, FormatsLikePrintfWithPercentMAndACut) {
  EnvSwitches env{{"ENABLE_SL_LOG", "1"}};
  LogCapture capture;
  CLogger log;
  // %m takes its text from errno, so a value left by an earlier call would change the first
  // expected line.
  errno = 0;
  log.log_debug("open failed: %m (%d)", 7);
  log.log_debug("%%m stays");
  log.log_debug("%s", "100%d of %s, as data");
  const std::string big(2000, 'x');
  // Of 2000 characters 1023 survive, which with the terminator makes 1024 bytes.
  log.log_debug("%s", big.c_str());
  ASSERT_EQ(capture.lines.size(), 4u);
  EXPECT_EQ(capture.lines[0].text, "open failed: <unknown error> (7)");
  EXPECT_EQ(capture.lines[1].text, "%m stays");
  EXPECT_EQ(capture.lines[2].text, "100%d of %s, as data");
  EXPECT_EQ(capture.lines[3].text, std::string(1023, 'x'));
}

TEST(Logger, PositionPrefixPadsAndCutsItsFields) {
  EnvSwitches env{{"ENABLE_SL_LOG", "1"}};
  LogCapture capture;
  CLogger log;
  log.log_debug(SL_POS "msg", 12, 34, "a/very/long/source/path.cpp", 7, "f");
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].text, "[P:12 T:34] a/very/long/sou : 7    f                    -- msg");
}

struct DumpCase {
  const char* log;
  const char* dump;
  int size;
  std::vector<std::string> lines;  // without the position prefix
};

class LoggerDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(LoggerDump, LinesOfThirtyTwoBytes) {
  const DumpCase& c = GetParam();
  EnvSwitches env{{"ENABLE_SL_LOG", c.log}, {"ENABLE_SL_DUMP", c.dump}};
  LogCapture capture;
  // At least one byte is allocated so that data() is a real pointer even when the dumped size is
  // 0.
  std::vector<unsigned char> bytes(c.size > 0 ? c.size : 1);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i);
  CLogger().hex_dump(bytes.data(), c.size);
  ASSERT_EQ(capture.lines.size(), c.lines.size());
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const std::string& text = capture.lines[i].text;
    EXPECT_EQ(text.substr(text.find(" -- ") + 4), c.lines[i]) << i;
    EXPECT_EQ(capture.lines[i].priority, LOG_DEBUG);
  }
}

// The expected text of one dump row: two lowercase hex digits and a blank for each byte, the last
// blank included. Groups(0, 2) gives "a0 a1 ", and buf just holds one group with its terminator.
std::string Groups(int from, int count) {
  std::string s;
  char buf[4];
  for (int i = from; i < from + count; ++i) {
    snprintf(buf, sizeof buf, "%.2x ", 0xA0 + i);
    s += buf;
  }
  return s;
}

// 33 bytes give the size line, a full row of 32 and a row holding only c0; 32 bytes must not add
// an empty row. The last two cases show that a dump needs both switches on.
INSTANTIATE_TEST_SUITE_P(Cases, LoggerDump,
                         ::testing::Values(DumpCase{"1", "1", 33, {"(size: 33)", Groups(0, 32), Groups(32, 1)}},
                                           DumpCase{"1", "1", 32, {"(size: 32)", Groups(0, 32)}},
                                           DumpCase{"1", "1", 0, {"(size: 0)"}},
                                           DumpCase{nullptr, "1", 33, {}}, DumpCase{"1", nullptr, 33, {}}));

TEST(Logger, SwitchSetsOfAnotherProgram) {
  // The third name switches the dump and here repeats the first, so ENABLE_D_LOG alone turns on
  // both. With ENABLE_SL_LOG unset, the three lines can only come from this set.
  static const CLogSwitches daemon = {"ENABLE_D_LOG", "ENABLE_D_INFO_LOG", "ENABLE_D_LOG", false};
  EnvSwitches env{{"ENABLE_SL_LOG", nullptr}, {"ENABLE_D_LOG", "1"}};
  LogCapture capture;
  CLogger log(daemon);
  log.log_debug("seen");
  const unsigned char b[2] = {1, 2};
  log.hex_dump(b, 2);
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.lines[0].text, "seen");
  EXPECT_EQ(capture.lines[1].text, "(size: 2)");
  EXPECT_EQ(capture.lines[2].text, "01 02 ");
}

}  // namespace
