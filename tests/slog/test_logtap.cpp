#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "bytebuffer.h"
#include "filelogger.h"
#include "slog/slog.h"
#include "testutil.h"

extern char** environ;

using slogtest::PrivateDir;

namespace {

// ---- ring -------------------------------------------------------------

TEST(ByteBuffer, HoldsExactlyItsCapacityAndWraps) {
  ByteBuffer b(10);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.getAvailableSpace(), 10u);
  const char data[] = "0123456789ABCDEF";
  EXPECT_FALSE(b.writeBytes(data, 11));
  EXPECT_TRUE(b.writeBytes(data, 10));
  EXPECT_TRUE(b.isFull());
  EXPECT_FALSE(b.writeBytes(data, 1));
  char out[16] = {};
  EXPECT_TRUE(b.readBytes(out, 7));
  EXPECT_EQ(std::string(out, 7), "0123456");
  EXPECT_FALSE(b.readBytes(out, 4));  // all or nothing
  EXPECT_EQ(b.getAvailableBytes(), 3u);
  EXPECT_TRUE(b.writeBytes(data + 10, 6));  // wraps round the end of the array
  EXPECT_EQ(b.getAvailableSpace(), 1u);
  EXPECT_TRUE(b.readBytes(out, 9));
  EXPECT_EQ(std::string(out, 9), "789ABCDEF");
  EXPECT_TRUE(b.isEmpty());
  b.writeBytes(data, 4);
  b.flush();
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.getAvailableSpace(), 10u);
}

// ---- line format ------------------------------------------------------

log_t makeRecord(byte_t control, const std::string& msg, const char* file = "src/hdc", const char* func = "open",
                 uint16_t line = 12) {
  log_t r;
  memset(&r, 0, sizeof(r));
  r.hdr.pid = 4711;
  r.hdr.control = control;
  r.hdr.tm.tv_sec = 1700000000;
  r.hdr.tm.tv_usec = 123456;
  r.hdr.line = line;
  strncpy(r.hdr.file, file, 47);
  strncpy(r.hdr.func, func, 47);
  r.hdr.size = static_cast<uint16_t>(msg.size());
  memcpy(r.message, msg.data(), msg.size());
  return r;
}

// Drops the level tag and time stamp after checking their shape:
// "WRN [2023/11/14 22:13:20.123] ".
std::string body(const std::string& line) {
  static const char shape[] = "TTTT[dddd/dd/dd dd:dd:dd.ddd] ";
  const size_t n = sizeof(shape) - 1;
  bool ok = line.size() >= n;
  for (size_t i = 0; ok && i < n; ++i) {
    if (shape[i] == 'd')
      ok = isdigit(static_cast<unsigned char>(line[i])) != 0;
    else if (shape[i] != 'T')
      ok = line[i] == shape[i];
  }
  std::string tag = line.substr(0, 4);
  ok = ok && (tag == "DEF " || tag == "WRN " || tag == "ERR " || tag == "NFO ");
  if (!ok) return "<bad head: " + line + ">";
  return line.substr(n);
}

TEST(LogLine, TagsTimeAndTrailer) {
  struct Case {
    byte_t control;
    const char* tag;
  } cases[] = {{0x11, "DEF "}, {0x12, "WRN "}, {0x13, "ERR "}, {0x14, "NFO "}, {0x15, "DEF "}};
  for (const Case& c : cases) {
    int depth = 1;
    std::string line = FileLogger::formatLine(makeRecord(c.control, "hello"), depth);
    EXPECT_EQ(line.substr(0, 4), c.tag);
    EXPECT_NE(line.find(".123] "), std::string::npos);
    EXPECT_EQ(body(line), "+ hello  [hdc/open-12]\n");
  }
  int depth = 1;
  EXPECT_EQ(body(FileLogger::formatLine(makeRecord(0x12, "x", "plain", "f", 1), depth)), "+ x  [plain/f-1]\n");
  // A text message ends at its first NUL byte.
  EXPECT_EQ(body(FileLogger::formatLine(makeRecord(0x12, std::string("ab\0cd", 5)), depth)),
            "+ ab  [hdc/open-12]\n");
}

// The whole line under a fixed time zone, so the stamp is the record's own
// time and not the clock's.
TEST(LogLine, WholeLineUnderUtc) {
  const char* saved = getenv("TZ");
  const std::string old = saved ? saved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  int depth = 1;
  const std::string line = FileLogger::formatLine(makeRecord(0x12, "hello"), depth);
  if (saved)
    setenv("TZ", old.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(line, "WRN [2023/11/14 22:13:20.123] + hello  [hdc/open-12]\n");
}

TEST(LogLine, NestingIndents) {
  int depth = 1;
  std::vector<std::string> got;
  for (byte_t c : {0x12, 0x31, 0x12, 0x31, 0x12, 0x21, 0x21, 0x21, 0x12})
    got.push_back(body(FileLogger::formatLine(makeRecord(c, "m"), depth)));
  const char* want[] = {"+ m", " + m", " + m", "  + m", "  + m", "  + m", " + m", "+ m", "+ m"};
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], std::string(want[i]) + "  [hdc/open-12]\n") << i;
  EXPECT_EQ(depth, 1);  // an end record at top level leaves it at 1
  depth = 1;
  for (int i = 0; i < 1000; ++i) FileLogger::formatLine(makeRecord(0x31, "b"), depth);
  EXPECT_EQ(depth, FileLogger::kMaxDepth);
}

TEST(LogLine, HexDumpRowsOf25Aligned) {
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += static_cast<char>(i + 0xF0 - 30);
  int depth = 1;
  std::string line = FileLogger::formatLine(makeRecord(0x92, bytes), depth);
  size_t lead = line.find("+ ") + 2;
  size_t nl = line.find('\n');
  std::string first = line.substr(lead, nl - lead);
  EXPECT_EQ(first.size(), 75u);
  EXPECT_EQ(first.substr(0, 6), "D2 D3 ");
  std::string second = line.substr(nl + 1);
  EXPECT_EQ(second, std::string(lead, ' ') + "EB EC ED EE EF   [hdc/open-12]\n");
}

// ---- the daemon as a process -------------------------------------------

class Logtap {
 public:
  Logtap(const PrivateDir& dir, const std::vector<std::string>& args) : out_(dir.file("stdout.txt")) {
    std::string bin = std::string(getenv("CVN_STAGE_DIR") ? getenv("CVN_STAGE_DIR") : "") + "/bin/logtap";
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Logtap() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits until the daemon reads `pipe`.
  bool waitReady(const std::string& pipe) {
    for (int i = 0; i < 500; ++i) {
      int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool waitOutput(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Exit status, or -1 when it did not end normally, -2 when it did not
  // end within 10 seconds (it is killed then).
  int stop(int sig = SIGTERM) {
    if (sig) kill(pid_, sig);
    int st = 0;
    pid_t r = 0;
    for (int i = 0; i < 1000 && (r = waitpid(pid_, &st, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (r == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -2;
    }
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string output() const { return readFile(out_); }
  pid_t pid() const { return pid_; }
  static std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> lines(const std::string& p) {
    std::vector<std::string> v;
    std::stringstream ss(readFile(p));
    for (std::string l; std::getline(ss, l);) v.push_back(l);
    return v;
  }

 private:
  std::string out_;
  pid_t pid_ = -1;
};

TEST(LogtapProcess, DefaultLevelStopsCleanly) {
  PrivateDir dir;
  Logtap tap(dir, {});
  ASSERT_TRUE(tap.waitReady(dir.pipe(4)));
  struct stat st;
  ASSERT_EQ(lstat(dir.pipe(4).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0622u);  // others write, only we read
  for (int level = 1; level <= 3; ++level) EXPECT_NE(lstat(dir.pipe(level).c_str(), &st), 0) << level;

  // Only level-4 records reach the daemon of the default level.
  slog_start();
  ASSERT_EQ(gLogLevel, 4);
  slog_log_(1, 3, 1, "src/lv", "f", "an error");
  slog_log_(1, 4, 2, "src/lv", "f", "information");
  slog_end();
  ASSERT_TRUE(tap.waitOutput("logtap: removing log for process=" + std::to_string(getpid()) + "\n"));
  std::vector<std::string> lines = Logtap::lines(dir.file("logtap-" + std::to_string(getpid()) + "-main.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 4), "NFO ");
  EXPECT_EQ(body(lines[0]), "+ information  [lv/f-2]");

  EXPECT_EQ(tap.stop(), 0);
  EXPECT_NE(lstat(dir.pipe(4).c_str(), &st), 0);  // pipe removed
  std::string out = tap.output();
  EXPECT_NE(out.find("logtap: capture start\nlogtap: ready\n"), std::string::npos) << out;
  EXPECT_NE(out.find("logtap: capture end\n"), std::string::npos) << out;
}

// Hang-up, interrupt, quit and terminate each stop the daemon cleanly; a
// stray user signal 2 from outside does not leave it deaf to them.
TEST(LogtapProcess, EveryStopSignalEndsItCleanly) {
  const int sigs[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  std::vector<std::unique_ptr<PrivateDir>> dirs;
  std::vector<std::unique_ptr<Logtap>> taps;
  for (size_t i = 0; i < 4; ++i) {
    dirs.emplace_back(new PrivateDir);
    taps.emplace_back(new Logtap(*dirs[i], {}));
  }
  unsetenv("CVN_LOG_DIR");
  for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(taps[i]->waitReady(dirs[i]->pipe(4))) << i;
  for (size_t i = 0; i < 4; ++i) kill(taps[i]->pid(), SIGUSR2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (size_t i = 0; i < 4; ++i) kill(taps[i]->pid(), sigs[i]);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(strsignal(sigs[i]));
    EXPECT_EQ(taps[i]->stop(0), 0);
    struct stat st;
    EXPECT_NE(lstat(dirs[i]->pipe(4).c_str(), &st), 0);
    EXPECT_NE(taps[i]->output().find("logtap: capture end\n"), std::string::npos);
  }
}

TEST(LogtapProcess, RefusesAPathItDidNotCreate) {
  PrivateDir dir;
  {
    std::ofstream f(dir.pipe(2));
    f << "keep me";
  }
  symlink("/nonexistent-target", dir.pipe(3).c_str());
  for (const char* opt : {"-w", "-e"}) {
    SCOPED_TRACE(opt);
    Logtap tap(dir, {opt});
    EXPECT_NE(tap.stop(0), 0);
    EXPECT_NE(tap.output().find("logtap: unable to start"), std::string::npos);
  }
  EXPECT_EQ(Logtap::readFile(dir.pipe(2)), "keep me");
  char target[64] = {};
  EXPECT_GT(readlink(dir.pipe(3).c_str(), target, sizeof(target) - 1), 0);
}

TEST(LogtapProcess, RefusesADirectoryOthersMayWrite) {
  PrivateDir dir;
  chmod(dir.path().c_str(), 0777);
  Logtap tap(dir, {"-a"});
  EXPECT_NE(tap.stop(0), 0);
  EXPECT_NE(tap.output().find("logtap: unable to start"), std::string::npos);
}

// Writes raw bytes into the pipe, as a hostile or broken writer would.
void rawWrite(const std::string& pipe, const void* data, size_t n) {
  int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, data, n), static_cast<ssize_t>(n));
  close(fd);
}

// Writes records of one message byte each, whole records per write as
// clients write them.
void writeOneByteRecords(const std::string& pipe, const std::string& records) {
  const size_t perWrite = (4096 / (SLOG_HEADER_SIZE + 1)) * (SLOG_HEADER_SIZE + 1);
  for (size_t at = 0; at < records.size(); at += perWrite)
    rawWrite(pipe, records.data() + at, std::min(perWrite, records.size() - at));
}

// After this process ended its log: the lines of its main file.
std::vector<std::string> mainLinesOnceEnded(Logtap& tap, const PrivateDir& dir) {
  const std::string pid = std::to_string(getpid());
  if (!tap.waitOutput("logtap: removing log for process=" + pid + "\n")) return {"<not ended>"};
  return Logtap::lines(dir.file("logtap-" + pid + "-main.log"));
}

TEST(LogtapProcess, FilesPerProcessAndThreadWithExactLines) {
  PrivateDir dir;
  Logtap tap(dir, {"-a"});
  ASSERT_TRUE(tap.waitReady(dir.pipe(1)));
  slog_start();
  ASSERT_EQ(gLogLevel, 1);
  const uint32_t pid = static_cast<uint32_t>(getpid());

  slog_log_(1, 2, 12, "src/hdc", "open", "first %d", 1);
  {
    SLog scope(1, 20, "src/hdc", "scope");
    slog_log_(1, 3, 21, "src/hdc", "scope", "inside");
  }
  // Hostile records between good ones: names without NUL, a huge depth
  // byte, a size beyond the capacity with no body.
  log_t bad;
  memset(&bad, 'Z', sizeof(bad.hdr));
  bad.hdr.pid = pid;
  bad.hdr.tid = 0;
  bad.hdr.control = 0x12;
  bad.hdr.depth = 255;
  bad.hdr.tm.tv_sec = 1700000000;
  bad.hdr.tm.tv_usec = 0;
  bad.hdr.line = 3;
  bad.hdr.size = 2;
  memcpy(bad.message, "hi", 2);
  rawWrite(dir.pipe(1), &bad, SLOG_HEADER_SIZE + 2);
  bad.hdr.size = 5000;
  rawWrite(dir.pipe(1), &bad.hdr, SLOG_HEADER_SIZE);

  unsigned char dump[30];
  for (int i = 0; i < 30; ++i) dump[i] = static_cast<unsigned char>(i);
  slog_logb_(2, 40, "src/npa", "dump", dump, 30);
  slog_log_(1, 4, 50, "noslash", "last", "end of main");

  std::thread([] { slog_log_(1, 2, 60, "src/t", "one", "thread one"); }).join();
  std::thread([] { slog_log_(1, 2, 61, "src/t", "two", "thread two"); }).join();

  pid_t child = fork();
  if (child == 0) {
    close(gLogFD);
    gLogFD = 0;
    slog_start();
    slog_log_(1, 4, 70, "src/child", "main", "child says %s", "hello");
    slog_end();
    _exit(0);
  }
  int cst = 0;
  waitpid(child, &cst, 0);
  ASSERT_TRUE(tap.waitOutput("logtap: removing log for process=" + std::to_string(child) + "\n"));

  slog_end();
  ASSERT_TRUE(tap.waitOutput("logtap: removing log for process=" + std::to_string(pid) + "\n"));

  // Closed on the end record: complete before the daemon stops.
  const std::string base = dir.file("logtap-" + std::to_string(pid));
  std::vector<std::string> main = Logtap::lines(base + "-main.log");
  std::vector<std::string> want = {
      "+ first 1  [hdc/open-12]",
      " + begin  [hdc/scope-20]",
      " + inside  [hdc/scope-21]",
      " + end  [hdc/scope-20]",
      "+ hi  [" + std::string(47, 'Z') + "/" + std::string(47, 'Z') + "-3]",
      "+ 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 ",
      "19 1A 1B 1C 1D   [npa/dump-40]",
      "+ end of main  [noslash/last-50]",
  };
  ASSERT_EQ(main.size(), want.size()) << Logtap::readFile(base + "-main.log");
  for (size_t i = 0; i < want.size(); ++i) {
    if (i == 6) {
      // Continuation row of the dump, aligned under its first byte.
      EXPECT_EQ(main[i], std::string(main[5].find("+ ") + 2, ' ') + want[i]);
      continue;
    }
    EXPECT_EQ(body(main[i]), want[i]) << i;
  }
  EXPECT_EQ(main[0].substr(0, 4), "WRN ");
  EXPECT_EQ(main[1].substr(0, 4), "DEF ");
  EXPECT_EQ(main[2].substr(0, 4), "ERR ");
  EXPECT_EQ(main[7].substr(0, 4), "NFO ");

  std::vector<std::string> th1 = Logtap::lines(base + "-th1.log");
  std::vector<std::string> th2 = Logtap::lines(base + "-th2.log");
  ASSERT_EQ(th1.size(), 1u);
  ASSERT_EQ(th2.size(), 1u);
  EXPECT_EQ(body(th1[0]), "+ thread one  [t/one-60]");
  EXPECT_EQ(body(th2[0]), "+ thread two  [t/two-61]");
  std::vector<std::string> ch = Logtap::lines(dir.file("logtap-" + std::to_string(child) + "-main.log"));
  ASSERT_EQ(ch.size(), 1u);
  EXPECT_EQ(body(ch[0]), "+ child says hello  [child/main-70]");

  struct stat st;
  ASSERT_EQ(stat((base + "-main.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(tap.stop(), 0);
  EXPECT_NE(lstat(dir.pipe(1).c_str(), &st), 0);
}

// A stop request flushes what is still queued and closes the files.
TEST(LogtapProcess, TerminateFlushesOpenStreams) {
  PrivateDir dir;
  Logtap tap(dir, {"-w"});
  ASSERT_TRUE(tap.waitReady(dir.pipe(2)));
  slog_start();
  ASSERT_EQ(gLogLevel, 2);
  for (int i = 0; i < 200; ++i) slog_log_(1, 2, i, "src/f", "g", "line %d", i);
  slog_log_(1, 1, 1, "src/f", "g", "below the level");
  const std::string file = dir.file("logtap-" + std::to_string(getpid()) + "-main.log");
  // Wait until the daemon has taken the records out of the pipe, then stop
  // at once: what its writer has not written yet must be flushed.
  int unread = 1;
  for (int i = 0; i < 500 && unread > 0; ++i) {
    ASSERT_EQ(ioctl(gLogFD, FIONREAD, &unread), 0);
    if (unread > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(unread, 0);
  EXPECT_EQ(tap.stop(SIGTERM), 0);
  slog_end();
  std::vector<std::string> lines = Logtap::lines(file);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(body(lines[199]), "+ line 199  [f/g-199]");
  std::string out = tap.output();
  EXPECT_NE(out.find("logtap: releasing process id:" + std::to_string(getpid()) + ".\n"), std::string::npos);
  EXPECT_NE(out.find("logtap: releasing log file id:0.\n"), std::string::npos);
  EXPECT_NE(out.find("logtap: worker stop\n"), std::string::npos);
}

// A writer that invents thread ids gets no more than the per-process
// number of streams; its end record closes them all.
TEST(LogtapProcess, StreamsPerProcessAreCapped) {
  PrivateDir dir;
  Logtap tap(dir, {"-a"});
  ASSERT_TRUE(tap.waitReady(dir.pipe(1)));
  const uint32_t fakePid = 3999999;
  log_t rec;
  memset(&rec, 0, sizeof(rec));
  rec.hdr.pid = fakePid;
  rec.hdr.control = 0x12;
  rec.hdr.size = 1;
  rec.message[0] = 'x';
  std::string all;
  for (uint32_t tid = 1; tid <= 70; ++tid) {
    rec.hdr.tid = tid;
    all.append(reinterpret_cast<const char*>(&rec), SLOG_HEADER_SIZE + 1);
  }
  header_t end;
  memset(&end, 0, sizeof(end));
  end.pid = fakePid;
  all.append(reinterpret_cast<const char*>(&end), sizeof(end));
  writeOneByteRecords(dir.pipe(1), all);
  ASSERT_TRUE(tap.waitOutput("logtap: removing log for process=" + std::to_string(fakePid) + "\n"));
  const std::string base = dir.file("logtap-" + std::to_string(fakePid));
  struct stat st;
  EXPECT_EQ(stat((base + "-th64.log").c_str(), &st), 0);
  EXPECT_NE(stat((base + "-th65.log").c_str(), &st), 0);
  EXPECT_EQ(tap.stop(), 0);
  // Six records were dropped; that is said once.
  const std::string out = tap.output();
  size_t said = 0;
  for (size_t at = out.find("dropping records"); at != std::string::npos; at = out.find("dropping records", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << out;
}

// Processes that ended without an end record (a crash, a kill, or records
// forged into the pipe) must not use up the streams for good: at the cap
// their loggers are released and a live process still gets its file.
TEST(LogtapProcess, StreamsOfEndedProcessesAreReleasedAtTheCap) {
  PrivateDir dir;
  Logtap tap(dir, {"-a"});
  ASSERT_TRUE(tap.waitReady(dir.pipe(1)));
  // Process ids far above any pid_max: no such process exists.
  const uint32_t firstDead = 1000000000u;
  log_t rec;
  memset(&rec, 0, sizeof(rec));
  rec.hdr.control = 0x12;
  rec.hdr.size = 1;
  rec.message[0] = 'x';
  std::string all;
  for (uint32_t i = 0; i < 256; ++i) {
    rec.hdr.pid = firstDead + i;
    all.append(reinterpret_cast<const char*>(&rec), SLOG_HEADER_SIZE + 1);
  }
  writeOneByteRecords(dir.pipe(1), all);
  ASSERT_TRUE(tap.waitOutput("logtap: adding log for process=" + std::to_string(firstDead + 255) + "\n"));

  slog_start();
  slog_log_(1, 2, 7, "src/live", "f", "still heard");
  slog_end();
  std::vector<std::string> lines = mainLinesOnceEnded(tap, dir);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(body(lines[0]), "+ still heard  [live/f-7]");
  const std::string out = tap.output();
  EXPECT_NE(out.find("logtap: removing log for process=" + std::to_string(firstDead) + "\n"), std::string::npos);
  EXPECT_EQ(out.find("dropping records"), std::string::npos) << out;
  EXPECT_EQ(tap.stop(), 0);
}

// One daemon per level: a second one must not take over the pipe the first
// reads, and neither removes a pipe that is not its own.
TEST(LogtapProcess, SecondDaemonAtOneLevelRefuses) {
  PrivateDir dir;
  // A stale pipe of an earlier run (no reader) is replaced.
  ASSERT_EQ(mkfifo(dir.pipe(1).c_str(), 0622), 0);
  Logtap first(dir, {"-a"});
  ASSERT_TRUE(first.waitReady(dir.pipe(1)));
  ASSERT_TRUE(first.waitOutput("logtap: ready\n"));
  {
    PrivateDir otherOut;  // the second daemon's own standard output
    setenv("CVN_LOG_DIR", dir.path().c_str(), 1);
    Logtap second(otherOut, {"-a"});
    EXPECT_NE(second.stop(0), 0);
    EXPECT_NE(second.output().find("logtap: unable to start\n"), std::string::npos) << second.output();
  }
  setenv("CVN_LOG_DIR", dir.path().c_str(), 1);
  struct stat st;
  ASSERT_EQ(lstat(dir.pipe(1).c_str(), &st), 0);
  slog_start();
  ASSERT_GT(gLogFD, 0);
  slog_log_(1, 2, 3, "src/one", "f", "first still reads");
  slog_end();
  std::vector<std::string> lines = mainLinesOnceEnded(first, dir);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(body(lines[0]), "+ first still reads  [one/f-3]");

  // Someone else's pipe now stands at the path: stopping leaves it there.
  ASSERT_EQ(unlink(dir.pipe(1).c_str()), 0);
  ASSERT_EQ(mkfifo(dir.pipe(1).c_str(), 0600), 0);
  EXPECT_EQ(first.stop(), 0);
  EXPECT_EQ(lstat(dir.pipe(1).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// CPU ticks (user + system) the process has used.
long cpuTicks(pid_t pid) {
  std::string stat = Logtap::readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::stringstream ss(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; ss >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// After the last writer has gone the daemon waits for the next one without
// burning the processor, and still takes its records.
TEST(LogtapProcess, IdleAfterLastWriterAndReadyForTheNext) {
  PrivateDir dir;
  Logtap tap(dir, {"-a"});
  ASSERT_TRUE(tap.waitReady(dir.pipe(1)));
  for (int round = 1; round <= 2; ++round) {
    slog_start();
    ASSERT_GT(gLogFD, 0);
    slog_log_(1, 2, round, "src/r", "round", "round %d", round);
    slog_end();
    // The second stream of the same process id in this run appends: pid
    // reuse or a forged end record must not wipe what was written.
    std::vector<std::string> lines = mainLinesOnceEnded(tap, dir);
    ASSERT_EQ(lines.size(), static_cast<size_t>(round));
    EXPECT_EQ(body(lines.back()), "+ round " + std::to_string(round) + "  [r/round-" + std::to_string(round) + "]");
    if (round == 1) {
      long before = cpuTicks(tap.pid());
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      long used = cpuTicks(tap.pid()) - before;
      EXPECT_LT(used, 15) << "ticks used while no writer was there";
      // Forget the first round's message, so the second one is waited for.
      std::ofstream(dir.file("stdout.txt"), std::ios::trunc);
    }
  }
  EXPECT_EQ(tap.stop(), 0);
}

}  // namespace
