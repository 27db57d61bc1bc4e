/*
 * Runs the log client inside the test process against FIFOs in a private directory and checks the
 * binary records that come out. A test first puts a reader on a pipe, then calls slog_start, which
 * picks the pipe and sets gLogFD and gLogLevel; log calls then write records that PipeReader reads
 * back. Those globals are shared by the whole process, so the fixture ends the client after each
 * test. The program also replaces close(), to watch the order in which the client shuts down.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>

#include <climits>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "slog/slog.h"
#include "testutil.h"

using slogtest::message;
using slogtest::PipeReader;
using slogtest::PrivateDir;

// Every close() of this test program passes here and notes whether the
// client still offered that descriptor for logging at that moment: once it
// is closed, the number may be reused by whatever the process opens next.
int gClosesWhileOffered = 0;

// Defined in the executable, this takes the place of the C library's close, so it must enter the
// kernel by syscall; calling close here would recurse. Descriptor 0 is left out because a gLogFD
// of 0 means logging is off.
extern "C" int close(int fd) {
  if (fd > 0 && __atomic_load_n(&gLogFD, __ATOMIC_ACQUIRE) == fd) ++gClosesWhileOffered;
  return static_cast<int>(syscall(SYS_close, fd));
}

namespace {

// Widens before multiplying, so the product cannot overflow where tv_sec has 32 bits.
int64_t Microseconds(const struct timeval& tv) { return int64_t{tv.tv_sec} * 1000000 + tv.tv_usec; }

class SlogClient : public ::testing::Test {
 protected:
  // Runs even when an ASSERT left the test early, so no open descriptor or level carries over. The
  // directory is still there, as members are destroyed after TearDown.
  void TearDown() override {
    slog_end();
    gLogLevel = 0;
  }
  PrivateDir dir;
};

TEST_F(SlogClient, NoDaemonMeansOffAndSilent) {
  slog_start();
  // Zero and negative values both count as off.
  EXPECT_LE(gLogFD, 0);
  slog_log_(1, 4, 1, "src/x", "f", "nobody %d", 1);
  slog_logb_(4, 1, "src/x", "f", "ab", 2);
  slog_end();
  EXPECT_LE(gLogFD, 0);
}

TEST_F(SlogClient, LevelGatingOnTheOnlyPipe) {
  // The number of the pipe is the level: with pipe 2, records of level 2 and above pass and level
  // 1 is dropped.
  PipeReader r(dir.pipe(2));
  slog_start();
  ASSERT_GT(gLogFD, 0);
  EXPECT_EQ(gLogLevel, 2);
  EXPECT_TRUE(pthread_equal(gCreator, pthread_self()));

  slog_log_(1, 1, 10, "src/a", "f", "too low");
  EXPECT_TRUE(r.empty());
  for (int level = 2; level <= 4; ++level) {
    struct timeval before, after;
    gettimeofday(&before, nullptr);
    slog_log_(1, level, 10, "src/a", "f", "level %d", level);
    gettimeofday(&after, nullptr);
    log_t rec;
    ASSERT_TRUE(r.read(rec)) << level;
    // The record carries the time it was made.
    const int64_t made = int64_t{rec.hdr.tm.tv_sec} * 1000000 + rec.hdr.tm.tv_usec;
    EXPECT_LE(Microseconds(before), made);
    EXPECT_GE(Microseconds(after), made);
    // The level sits in the low bits beside 0x10, so level 3 gives 0x13.
    EXPECT_EQ(rec.hdr.control, 0x10 | level);
    EXPECT_EQ(message(rec), "level " + std::to_string(level));
    EXPECT_EQ(rec.hdr.pid, static_cast<uint32_t>(getpid()));
  }
  // A second start keeps the open pipe.
  int fd = gLogFD;
  slog_start();
  EXPECT_EQ(gLogFD, fd);
}

TEST_F(SlogClient, LowestReadPipeWins) {
  // Pipe 3 is created first, so the lower number has to decide and not the order of creation.
  PipeReader r3(dir.pipe(3));
  PipeReader r1(dir.pipe(1));
  slog_start();
  EXPECT_EQ(gLogLevel, 1);
  slog_log_(1, 1, 1, "f", "g", "x");
  log_t rec;
  EXPECT_TRUE(r1.read(rec));
  EXPECT_TRUE(r3.empty());
}

// Pipes that are not a FIFO, are reached through a link or belong to
// another user are passed over; the next trusted pipe is used.
TEST_F(SlogClient, UntrustedPipesArePassedOver) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> plant;  // false: cannot set up here
  };
  const std::string target = dir.file("target");
  // Gives the link's target a reader; otherwise the link could be refused for lack of one rather
  // than for being a link.
  PipeReader held(target);
  const Case cases[] = {
      {"regular file",
       [](const std::string& p) {
         int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0666);
         if (fd >= 0) close(fd);
         return fd >= 0;
       }},
      {"link to a read fifo", [&](const std::string& p) { return symlink(target.c_str(), p.c_str()) == 0; }},
      {"fifo of another user",
       [](const std::string& p) {
         if (mkfifo(p.c_str(), 0666) != 0) return false;
         // Giving the FIFO to another user takes root; without it the row is skipped.
         return geteuid() == 0 && chown(p.c_str(), 4242, 4242) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(dir.pipe(1).c_str());
    if (!c.plant(dir.pipe(1))) continue;
    // A reader on the planted FIFO, so only the owner check can refuse it.
    PipeReader planted(dir.pipe(1), false);
    PipeReader good(dir.pipe(4));
    slog_start();
    // Level 4 shows that pipe 1 was refused and the search went on past the absent pipes 2 and 3.
    EXPECT_EQ(gLogLevel, 4);
    slog_log_(1, 4, 1, "f", "g", "to the good pipe");
    log_t rec;
    EXPECT_TRUE(good.read(rec));
    slog_end();
    struct stat st;
    // lstat looks at the planted entry itself, not at a link's target. For the regular file, a
    // size of 0 proves that nothing was written into it.
    ASSERT_EQ(lstat(dir.pipe(1).c_str(), &st), 0);
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(st.st_size, 0);
    }
    unlink(dir.pipe(4).c_str());
  }
}

struct FormatCase {
  const char* name;
  // Variadic arguments cannot be stored in a table, so each row wraps its whole call.
  std::function<void()> call;
  const char* expected;  // nullptr: no record at all
};

TEST_F(SlogClient, FormatterTable) {
  PipeReader r(dir.pipe(1));
  slog_start();
  ASSERT_EQ(gLogLevel, 1);
  // Hex digits come out in upper case for %x too. An unknown conversion loses the percent sign and
  // the one character after it, and the rest is literal text: %02X drops "%0" and leaves "2X". A
  // message that ends up empty produces no record.
  const FormatCase cases[] = {
      {"mixed", [] { slog_log_(1, 2, 5, "f", "g", "n=%d s=%s c=%c x=%x %%", -5, (const char*)nullptr, 'A', 255); },
       "n=-5 s=(null) c=A x=FF %"},
      {"upper-case letters", [] { slog_log_(1, 2, 5, "f", "g", "%D %U %X %S %C", -1, 7u, 0xabcu, "s", 'z'); },
       "-1 7 ABC s z"},
      {"long modifier", [] { slog_log_(1, 2, 5, "f", "g", "%ld", 7L); }, "d"},
      {"width", [] { slog_log_(1, 2, 5, "f", "g", "%02X", 5); }, "2X"},
      {"extremes", [] { slog_log_(1, 2, 5, "f", "g", "%d %u %x", INT_MIN, UINT_MAX, 0u); },
       "-2147483648 4294967295 0"},
      {"trailing percent", [] { slog_log_(1, 2, 5, "f", "g", "abc%"); }, "abc"},
      {"empty", [] { slog_log_(1, 2, 5, "f", "g", ""); }, nullptr},
      {"only unknown conversion", [] { slog_log_(1, 2, 5, "f", "g", "%q"); }, nullptr},
      {"empty string argument", [] { slog_log_(1, 2, 5, "f", "g", "%s", ""); }, nullptr},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    log_t rec;
    if (!c.expected) {
      EXPECT_TRUE(r.empty());
      continue;
    }
    ASSERT_TRUE(r.read(rec));
    EXPECT_EQ(message(rec), c.expected);
    EXPECT_EQ(rec.hdr.control, 0x12);
    EXPECT_EQ(rec.hdr.line, 5);
  }
}

TEST_F(SlogClient, CutsAndFieldLimits) {
  PipeReader r(dir.pipe(1));
  slog_start();
  log_t rec;

  std::string longText(5000, 'a');
  // The text is itself the format; having no percent sign, it is copied literally until the limit
  // of 3970 bytes.
  slog_log_(1, 2, 1, "f", "g", longText.c_str());
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(rec.hdr.size, 3970);
  EXPECT_EQ(message(rec), std::string(3970, 'a'));

  // The cut may fall inside a conversion.
  std::string almost = std::string(3968, 'b') + "%s";
  // After 3968 letters two bytes are left, so "XYZ" is cut to "XY".
  slog_log_(1, 2, 1, "f", "g", almost.c_str(), "XYZ");
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(message(rec), std::string(3968, 'b') + "XY");

  std::vector<unsigned char> bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
  slog_logb_(2, 1, "f", "g", bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(rec.hdr.size, 3970);
  // A binary record adds 0x80 to the 0x12 of a text record at level 2.
  EXPECT_EQ(rec.hdr.control, 0x92);
  EXPECT_EQ(0, memcmp(rec.message, bytes.data(), 3970));

  // Unlike an empty text, an empty dump still makes a record; a negative length counts as zero.
  slog_logb_(2, 1, "f", "g", bytes.data(), 0);
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(rec.hdr.size, 0);
  EXPECT_EQ(rec.hdr.control, 0x92);
  slog_logb_(2, 1, "f", "g", bytes.data(), -3);
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(rec.hdr.size, 0);

  std::string name60(60, 'n');
  // Names keep 47 characters, leaving room for the terminating NUL, and the rest of the field must
  // be zero. The line number keeps its low 16 bits: 70000 becomes 4464.
  slog_log_(1, 2, 70000, name60.c_str(), name60.c_str(), "x");
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(std::string(rec.hdr.file), std::string(47, 'n'));
  EXPECT_EQ(std::string(rec.hdr.func), std::string(47, 'n'));
  for (int i = 47; i < SLOG_NAME_SIZE; ++i) EXPECT_EQ(rec.hdr.file[i], 0);
  EXPECT_EQ(rec.hdr.line, 70000 & 0xFFFF);
  EXPECT_EQ(rec.hdr.depth, 0);

  // A prepared record that claims too much is cut to one atomic write.
  log_t big;
  memset(&big, 0, sizeof(big));
  big.hdr.pid = 1;
  big.hdr.control = 0x12;
  big.hdr.size = SLOG_MESSAGE_CAPACITY;
  // Bypasses the formatter, so the size limit has to hold in the writer as well.
  slog_writelog(&big);
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(rec.hdr.size, 3970);
}

TEST_F(SlogClient, EndOfProcessRecordAndSilenceAfter) {
  PipeReader r(dir.pipe(1));
  slog_start();
  ASSERT_GT(gLogFD, 0);
  gClosesWhileOffered = 0;
  slog_end();
  // Logging was switched off before the descriptor went.
  EXPECT_EQ(gClosesWhileOffered, 0);
  log_t rec;
  ASSERT_TRUE(r.read(rec));
  header_t expected;
  // Zeroing the whole header first lets memcmp cover padding and unused fields too: an end record
  // is the process id and otherwise zeros.
  memset(&expected, 0, sizeof(expected));
  expected.pid = static_cast<uint32_t>(getpid());
  EXPECT_EQ(0, memcmp(&rec.hdr, &expected, sizeof(expected)));
  EXPECT_EQ(gLogFD, 0);
  EXPECT_EQ(gCreator, pthread_t{});
  slog_log_(1, 4, 1, "f", "g", "after end");
  // A second end must not write another end record.
  slog_end();
  EXPECT_TRUE(r.empty());
}

TEST_F(SlogClient, ScopeLoggerWritesBeginAndEnd) {
  PipeReader r(dir.pipe(1));
  slog_start();
  {
    // The constructor writes "begin" and the destructor "end", both with the line and names given
    // here; the inner block makes the destructor run before the reads.
    SLog scope(1, 42, "src/scope", "work");
  }
  log_t b, e;
  ASSERT_TRUE(r.read(b));
  ASSERT_TRUE(r.read(e));
  EXPECT_EQ(message(b), "begin");
  EXPECT_EQ(b.hdr.control, 0x31);
  EXPECT_EQ(message(e), "end");
  EXPECT_EQ(e.hdr.control, 0x21);
  for (const log_t* x : {&b, &e}) {
    EXPECT_EQ(x->hdr.line, 42);
    EXPECT_STREQ(x->hdr.file, "src/scope");
    EXPECT_STREQ(x->hdr.func, "work");
  }
}

TEST_F(SlogClient, ThreadIds) {
  PipeReader r(dir.pipe(1));
  slog_start();
  slog_log_(1, 2, 1, "f", "g", "main");
  // Joining before the next thread starts fixes the order of the records. It also means the first
  // thread is gone when the second gets its id, which still must differ.
  std::thread([] { slog_log_(1, 2, 1, "f", "g", "one"); }).join();
  std::thread([] { slog_log_(1, 2, 1, "f", "g", "two"); }).join();
  log_t m, a, b;
  ASSERT_TRUE(r.read(m));
  ASSERT_TRUE(r.read(a));
  ASSERT_TRUE(r.read(b));
  EXPECT_EQ(m.hdr.tid, 0u);
  EXPECT_NE(a.hdr.tid, 0u);
  EXPECT_NE(b.hdr.tid, 0u);
  EXPECT_NE(a.hdr.tid, b.hdr.tid);
}

// Records of many threads at once arrive whole: every record's message is
// one letter repeated, its length and letter given by thread and sequence.
TEST_F(SlogClient, ConcurrentThreadsNeverInterleave) {
  PipeReader r(dir.pipe(1));
  slog_start();
  constexpr int kThreads = 8, kEach = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string text;
      for (int i = 0; i < kEach; ++i) {
        // Lengths run from 1 to 3969, so no message is empty, which would give no record, and none
        // reaches the cut. Thread 1 at step 2 gives 977 + 262 = 1239, so 1240 bytes.
        size_t len = 1 + static_cast<size_t>((t * 977 + i * 131) % 3969);
        text.assign(len, static_cast<char>('a' + t));
        slog_log_(1, 2, i, "src/t", "worker", "%s", text.c_str());
      }
    });
  }
  std::map<uint32_t, int> seen;  // tid -> next sequence
  int total = 0;
  log_t rec;
  // Reads while the threads still write, since a pipe holds only a limited amount and needs
  // draining. If a record is lost, the timeout ends the loop and the total below shows it.
  while (total < kThreads * kEach && r.read(rec, 5000)) {
    ++total;
    ASSERT_GE(rec.hdr.size, 1);
    char letter = static_cast<char>(rec.message[0]);
    int t = letter - 'a';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // A new thread id starts at 0. Threads may alternate in the pipe, but within one thread the
    // line numbers must rise without gaps.
    int& next = seen[rec.hdr.tid];
    EXPECT_EQ(rec.hdr.line, next);
    size_t len = 1 + static_cast<size_t>((t * 977 + next * 131) % 3969);
    ASSERT_EQ(rec.hdr.size, len);
    ASSERT_EQ(message(rec), std::string(len, letter));
    ++next;
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(total, kThreads * kEach);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads));
}

// A daemon that went away costs the record, not the process.
TEST_F(SlogClient, BrokenPipeIsSurvived) {
  PipeReader r(dir.pipe(1));
  slog_start();
  ASSERT_GT(gLogFD, 0);
  // With no reader left, the next write fails with EPIPE and raises SIGPIPE.
  r.closeFd();
  slog_log_(1, 2, 1, "f", "g", "lost");
  sigset_t pending;
  sigpending(&pending);
  // A signal that was merely blocked would stay pending and strike once unblocked, so it must have
  // been consumed.
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  // No new slog_start follows: the client must have kept its descriptor through the failed write.
  r.reopen();
  slog_log_(1, 2, 1, "f", "g", "kept");
  log_t rec;
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(message(rec), "kept");
}

// A library loaded at run time that carries its own copy of the client logs
// through the executable's copy: its own gLogFD is never set.
TEST_F(SlogClient, LoadedLibraryLogsThroughTheExecutable) {
  PipeReader r(dir.pipe(1));
  slog_start();
  // RTLD_LOCAL keeps the library's symbols out of the global scope, so its copy of the client
  // stays separate from the executable's.
  void* lib = dlopen(SLOG_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto fn = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "module_log"));
  ASSERT_NE(fn, nullptr);
  fn("from the module");
  log_t rec;
  ASSERT_TRUE(r.read(rec));
  EXPECT_EQ(message(rec), "from the module");
  EXPECT_STREQ(rec.hdr.func, "module_log");
  // Unloads last, because fn points into the library.
  dlclose(lib);
}

}  // namespace
