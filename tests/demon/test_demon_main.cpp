// The daemon's main process: the maker word, the rescan loop with an
// injected discovery and short pauses, monitors started, remembered,
// reaped and replaced, and the end on a termination signal. Each daemon
// runs in a process of its own; its log lines and its monitors' starts go
// to files the test reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include "demon/config.h"
#include "demon/daemon.h"
#include "demontest.h"

namespace {

using namespace demon;
using Rescan = std::vector<ScannerVO>;

ScannerVO Usb(const std::string& bus, const std::string& dev) {
  return demontest::UsbScanner(bus, dev, "/dev/usb/hiddev" + dev);
}

// Stays -1 in the test process; Start() opens it in the forked child before it installs the sink.
int gLogFd = -1;

void ToFile(int, const char* message, void*) {
  // Text and newline go out in one write on an append descriptor. The daemon and its forked
  // monitors share it, so separate writes could mix their lines, and the readers below search by
  // whole lines.
  std::string line = std::string(message) + "\n";
  const ssize_t n = ::write(gLogFd, line.data(), line.size());
  (void)n;
}

// The steady-clock deadline decides, not the single 5 ms sleeps, so a termination signal that
// interrupts one of them does not shorten the wait.
void SleepFully(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The tests fill this by position, for example {true, false, -1}, so the order of the fields
// matters.
struct Behaviour {
  bool failFirstFork = false;
  bool monitorsEnd = false;  // a monitor ends at once instead of waiting for its signal
  // -1 matches no rescan, because the count starts at 0.
  int slowRescan = -1;       // this rescan (from 0) takes 400 ms
};

// Runs DemonMain in a forked child and watches it through two files in `dir`: the log and the list
// of started monitors. The monitors are children of the daemon, not of the test, so the test
// cannot wait for them and tracks them by the pids they write down.
class Daemon {
 public:
  // Acts only when Stop() has not run, as after an ASSERT that left the test early. SIGKILL gives
  // the daemon no chance to end its monitors, so their pids are read from the file and killed
  // here.
  ~Daemon() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      // Monitors of a daemon that did not end them.
      Monitors();
      for (const int p : pids) ::kill(p, SIGKILL);
    }
  }

  // Forks; the parent returns at once and the child ends in _exit, so it runs neither the rest of
  // the test nor its destructors. The hooks capture locals by reference, which holds because
  // DemonMain runs inside this frame. `rescans` needs at least one entry.
  void Start(std::vector<Rescan> rescans, Behaviour b = {}, const char* argument = "corvane") {
    const std::string log = dir.File("log");
    const std::string monitors = dir.File("monitors");
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ > 0) return;
    // From here on only the child runs, so the environment, the log sink and the settings of the
    // test process stay as they are.
    gLogFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    setenv("ENABLE_D_LOG", "1", 1);
    ::CLogger::SetSink(ToFile, nullptr);
    DemonConfig c = DefaultDemonConfig();
    // A short pause lets the four rescans some tests wait for pass quickly.
    c.rescanPauseMs = 20;
    SetSettings(c);
    DemonHooks hooks;
    hooks.loadConfig = false;
    hooks.dropPrivileges = false;
    int rescan = 0;
    hooks.findScanners = [&](std::vector<ScannerVO>& out, int mode, const char* maker) {
      // Logged before the slow wait below, so a test that sees "rescan 1 mode" knows that this
      // rescan is still under way.
      demon::CLogger().log_debug("rescan %d mode 0x%X maker [%s]", rescan, mode, maker);
      if (rescan == b.slowRescan) SleepFully(400);
      // Rescans past the end of the list repeat its last entry: with two entries, rescan 0 takes
      // the first, rescan 1 the second, and rescan 5 gives min(5, 1) = 1, the second again.
      out = rescans[std::min<std::size_t>(static_cast<std::size_t>(rescan), rescans.size() - 1)];
      ++rescan;
      return 0;
    };
    bool failed = false;
    hooks.fork = [&]() -> pid_t {
      // Fails the first call alone, with the errno of a fork that lacks resources; the next call
      // forks for real.
      if (b.failFirstFork && !failed) {
        failed = true;
        errno = EAGAIN;
        return -1;
      }
      return ::fork();
    };
    hooks.monitor = [&](const ScannerVO& s, const std::string& name) {
      const int fd = ::open(monitors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      // Three fields parted by blanks, beginning for instance with "libusb:001:004 4321".
      // Monitors() reads them back in threes, so an empty field or one with a blank in it would
      // shift what follows.
      const std::string line = name + " " + std::to_string(::getpid()) + " " + (s.getData() ? s.getData() : "") + "\n";
      const ssize_t n = ::write(fd, line.data(), line.size());
      (void)n;
      ::close(fd);
      // Keeps the monitor alive until a signal comes, which is how the tests see whether the
      // daemon ends it.
      if (!b.monitorsEnd) ::pause();
      return 0;
    };
    // A null argument makes argc 1, and the array is then already ended by its second element.
    char* argv[] = {const_cast<char*>("demon"), const_cast<char*>(argument), nullptr};
    ::_exit(DemonMain(argument ? 2 : 1, argv, hooks));
  }

  std::string Log() const { return demontest::ReadFile(dir.File("log")); }
  // Counts occurrences of the text, not whole lines, so a part of a log line is enough.
  int Count(const std::string& line) const {
    const std::string text = Log();
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }
  // Reads the whole log again every 10 ms, up to 1000 times, so it gives up after some ten
  // seconds. More than `n` occurrences also satisfy it.
  bool WaitFor(const std::string& line, int n = 1) const {
    for (int i = 0; i < 1000; ++i) {
      if (Count(line) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // "libusb:BUS:DEV" of each monitor started, in order.
  std::vector<std::string> Monitors() const {
    // Parses the whole file at every call and also appends the pids to `pids`; the destructor and
    // ExpectNoMonitorLeft() call it for that effect alone.
    std::vector<std::string> names;
    std::istringstream in(demontest::ReadFile(dir.File("monitors")));
    for (std::string name, pid, path; in >> name >> pid >> path;) {
      names.push_back(name);
      pids.push_back(std::stoi(pid));
    }
    return names;
  }
  // A monitor writes its line some time after the daemon forked it, so the daemon's log can be
  // ahead of this file; waits up to some ten seconds for it to catch up.
  bool WaitForMonitors(std::size_t n) const {
    for (int i = 0; i < 1000; ++i) {
      if (Monitors().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The device names the daemon started monitors for, in its order (a
  // failed fork shows its name too).
  std::vector<std::string> DeviceLines() const {
    // Takes what follows the key up to the end of the line: "device name is libusb:001:004" gives
    // "libusb:001:004". The daemon writes these lines itself, so unlike the monitors' file they
    // show its order.
    std::vector<std::string> names;
    std::istringstream in(Log());
    const std::string key = "device name is ";
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(key);
      if (at != std::string::npos) names.push_back(line.substr(at + key.size()));
    }
    return names;
  }
  // Signals the daemon; its exit status (-1 when it did not exit normally).
  int Stop(int sig = SIGTERM) {
    ::kill(pid_, sig);
    // Waits without a time limit. Call this once per Start(): pid_ is -1 afterwards, which keeps
    // the destructor from signalling a reaped pid, but which kill() would take as every process it
    // may signal.
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Signal 0 delivers nothing and only tests whether the pid exists. A dead but unreaped process
  // still exists, so ESRCH shows that the monitor has ended and has been waited for. Call it after
  // Stop().
  void ExpectNoMonitorLeft() const {
    Monitors();
    for (const int p : pids) {
      errno = 0;
      EXPECT_EQ(::kill(p, 0), -1) << "monitor " << p << " still there";
      EXPECT_EQ(errno, ESRCH);
    }
  }

  cvntest::TempDir dir;
  // Mutable because the const Monitors() fills it; a pid appears once for each such call.
  mutable std::vector<int> pids;

 private:
  pid_t pid_ = -1;
};

// Logged once per rescan; the tests count it to know how many have passed.
constexpr char kEnd[] = "End of checking for USB scanners.";

TEST(DemonMain, ProductName) {
  const struct {
    std::string argument;
    std::string name;
  } cases[] = {
      {"varn", "Varn"},
      {"corvane", "Corvane"},
      {"xvarn", "Xvarn"},
      {"Varn", ""},
      {"acme", ""},
      {"corvane" + std::string(93, 'x'), "Corvane" + std::string(56, 'x')},
  };
  // The last argument has 7 + 93 = 100 characters and its name 7 + 56 = 63, so long names are cut
  // there. Only lower-case maker words are accepted, and an unknown one gives an empty name.
  for (const auto& c : cases) EXPECT_EQ(ProductName(c.argument.c_str()), c.name) << c.argument;
}

TEST(DemonMain, NoArgumentPrintsUsageOnStandardError) {
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(err[1], 2);
    // Runs the real program rather than DemonMain. If the exec fails, the child exits with 127,
    // which the check for status 1 below catches.
    char* argv[] = {const_cast<char*>(CVN_DEMON_BIN), nullptr};
    ::execv(CVN_DEMON_BIN, argv);
    ::_exit(127);
  }
  ::close(err[1]);
  std::string text;
  char buf[256];
  // The read returns 0 once no write end is open, which is why the parent closed its own copy
  // first; otherwise this loop would never end.
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(text, "Usage: demon [OEM]\n");
}

// Which monitors the rescans start.
TEST(DemonMain, MonitorsPerScanner) {
  const struct {
    const char* what;
    std::vector<Rescan> rescans;
    Behaviour behaviour;
    std::vector<std::string> monitors;  // in the daemon's order
    int alreadyMonitored;  // at least this many "device is already monitored"
  } cases[] = {
      {"the same scanner twice: one monitor", {{Usb("001", "004")}}, {}, {"libusb:001:004"}, 2},
      {"re-plugged (new device number): a second",
       {{Usb("001", "004")}, {Usb("001", "005")}},
       {},
       {"libusb:001:004", "libusb:001:005"},
       1},
      {"two scanners: two monitors in order",
       {{Usb("002", "007"), Usb("001", "004")}},
       {},
       {"libusb:002:007", "libusb:001:004"},
       2},
      {"a failed fork is tried again", {{Usb("001", "004")}}, {true, false, -1}, {"libusb:001:004"}, 1},
  };
  // Four finished rescans are awaited. In the failed-fork case rescan 0 fails, rescan 1 starts the
  // monitor, and rescans 2 and 3 find it already monitored, which is more than the one report the
  // table asks for.
  for (const auto& c : cases) {
    Daemon d;
    d.Start(c.rescans, c.behaviour);
    ASSERT_TRUE(d.WaitFor(kEnd, 4)) << c.what;
    ASSERT_TRUE(d.WaitForMonitors(c.monitors.size())) << c.what;
    EXPECT_EQ(d.Stop(), 0) << c.what;
    std::vector<std::string> started = d.Monitors();
    std::vector<std::string> expected = c.monitors;
    // Monitors are separate processes and may write their lines in either order, so both sides are
    // sorted; the daemon's own order is checked through DeviceLines().
    std::sort(started.begin(), started.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(started, expected) << c.what;
    std::vector<std::string> order = c.monitors;
    // The daemon logs the name before a fork that fails, so the first device is expected twice.
    if (c.behaviour.failFirstFork) order.insert(order.begin(), c.monitors.front());
    EXPECT_EQ(d.DeviceLines(), order) << c.what;
    EXPECT_GE(d.Count("device is already monitored"), c.alreadyMonitored) << c.what;
    EXPECT_NE(d.Log().find("rescan 0 mode 0xAA maker [Corvane]"), std::string::npos) << c.what;
    EXPECT_EQ(d.Count("tried again at the next rescan"), c.behaviour.failFirstFork ? 1 : 0) << c.what;
    d.ExpectNoMonitorLeft();
  }
}

TEST(DemonMain, EndedMonitorIsReplaced) {
  Daemon d;
  // Each monitor returns right after writing its line, so a second line for the same scanner can
  // only come from a replacement. How many there are depends on timing, hence the lower bound.
  d.Start({{Usb("001", "004")}}, {false, true, -1});
  ASSERT_TRUE(d.WaitFor(kEnd, 4));
  ASSERT_TRUE(d.WaitForMonitors(2)) << d.Log();
  EXPECT_EQ(d.Stop(), 0);
  const auto monitors = d.Monitors();
  ASSERT_GE(monitors.size(), 2u) << d.Log();
  EXPECT_NE(d.Log().find("ended"), std::string::npos);
  d.ExpectNoMonitorLeft();
}

// A termination signal during a sleep and during a rescan: the end is
// logged, the monitors are ended and waited for, exit status 0; a rescan
// that was running starts nothing more.
TEST(DemonMain, TerminationSignals) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    Daemon d;
    d.Start({{Usb("001", "004")}});
    ASSERT_TRUE(d.WaitFor(kEnd, 2));
    // Without this wait the signal could end the monitor before it has written its line, and the
    // count of 1 below would fail.
    ASSERT_TRUE(d.WaitForMonitors(1));
    EXPECT_EQ(d.Stop(sig), 0) << sig;
    // The monitors inherit the log sink and its descriptor, so a count of one also shows that none
    // of them logged the handler's line.
    EXPECT_EQ(d.Count("sighandler called"), 1) << sig;
    EXPECT_EQ(d.Count("::::::::::::::: PROGRAM END ::::::::::::::: "), 1) << sig;
    EXPECT_EQ(d.Monitors().size(), 1u);
    d.ExpectNoMonitorLeft();
  }
  Daemon d;
  // Rescan 1 takes 400 ms and then offers a new scanner, 001:009. The signal arrives within that
  // time, so 009 must not get a monitor.
  d.Start({{Usb("001", "004")}, {Usb("001", "004"), Usb("001", "009")}}, {false, false, 1});
  ASSERT_TRUE(d.WaitFor("rescan 1 mode"));
  ASSERT_TRUE(d.WaitForMonitors(1));
  EXPECT_EQ(d.Stop(), 0);
  EXPECT_EQ(d.Count("::::::::::::::: PROGRAM END ::::::::::::::: "), 1);
  EXPECT_EQ(d.DeviceLines(), std::vector<std::string>{"libusb:001:004"}) << "nothing started after the signal";
  d.ExpectNoMonitorLeft();
}

// Started as root, the daemon runs as the configured user.
TEST(DemonMain, SwitchUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // Done in a child because giving up root cannot be undone; the exit codes 10 to 13 tell which
  // check failed.
  if (pid == 0) {
    if (SwitchUser("root") != 1 || SwitchUser("no-such-user-cvn") != 1) ::_exit(10);
    if (SwitchUser("nobody") != 0) ::_exit(11);
    // A setuid(0) that succeeds would mean that root was kept as the saved user id.
    if (::getuid() == 0 || ::geteuid() == 0 || ::setuid(0) == 0) ::_exit(12);
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i) {
      // Root's supplementary groups must be gone too, not just its user id.
      if (groups[i] == 0) ::_exit(13);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DemonMain, ClientPin) {
  cvntest::TempDir dir;
  const std::string path = dir.File("client.xml");
  // Removes the old file first and sets the mode explicitly, so that neither an earlier mode nor
  // the umask affects the case.
  const auto write = [&](const std::string& pin, mode_t mode) {
    ::unlink(path.c_str());
    demontest::WriteFile(path, "<NetConfig><hostName>h</hostName><pin>" + pin + "</pin></NetConfig>");
    ::chmod(path.c_str(), mode);
  };
  std::string pin;
  EXPECT_EQ(ReadClientPin(dir.File("missing.xml"), pin), 1);
  write("7391", 0600);
  EXPECT_EQ(ReadClientPin(path, pin), 0);
  EXPECT_EQ(pin, "7391");
  write("7391", 0640);
  EXPECT_EQ(ReadClientPin(path, pin), 2) << "readable by the group";
  // The earlier read left "7391" in `pin`, so this shows that a refusal clears it.
  EXPECT_EQ(pin, "");
  write("7391", 0604);
  EXPECT_EQ(ReadClientPin(path, pin), 2) << "readable by others";
  write("73912", 0600);
  EXPECT_EQ(ReadClientPin(path, pin), 3);
  write("", 0600);
  EXPECT_EQ(ReadClientPin(path, pin), 3);
  // The target now has mode 0600 and an empty PIN, which read directly gives 3; the 1 below
  // therefore shows that the link itself was refused.
  ASSERT_EQ(::symlink(path.c_str(), dir.File("link.xml").c_str()), 0);
  EXPECT_EQ(ReadClientPin(dir.File("link.xml"), pin), 1) << "links are not followed";
}

TEST(DemonMain, SearchHidWritesItsScratchFilesInItsOwnDirectory) {
  cvntest::TempDir dir;
  const std::string root = dir.File("sys");
  // Parents come before their children, as mkdir makes one level at a time.
  for (const char* d : {"sys", "sys/1-1", "sys/1-1/usb", "sys/1-2"}) ::mkdir(dir.File(d).c_str(), 0755);
  demontest::WriteFile(dir.File("sys/1-1/manufacturer"), "Corvane Inc\n");
  demontest::WriteFile(dir.File("sys/1-2/manufacturer"), "Acme\n");
  demontest::WriteFile(dir.File("sys/1-1/usb/hiddev0"), "");
  // Not created here: searchHid has to make the directory itself.
  const std::string scratch = dir.File("own");
  EXPECT_EQ(searchHid("Corvane", root, scratch), 0);
  // The line is the matching directory followed by what the manufacturer's text has after the
  // maker: "Corvane Inc" leaves " Inc".
  EXPECT_EQ(demontest::ReadFile(scratch + "/bd.tmp"), root + "/1-1/ Inc\n");
  EXPECT_EQ(demontest::ReadFile(scratch + "/hid.tmp"), root + "/1-1/usb/hiddev0\n");
  struct stat st {};
  ASSERT_EQ(::stat((scratch + "/bd.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(searchHid("Varn", root, scratch), 1);
  // A link planted under a scratch name is replaced, never written through.
  demontest::WriteFile(dir.File("target"), "keep");
  ::unlink((scratch + "/bd.tmp").c_str());
  ASSERT_EQ(::symlink(dir.File("target").c_str(), (scratch + "/bd.tmp").c_str()), 0);
  EXPECT_EQ(searchHid("Corvane", root, scratch), 0);
  EXPECT_EQ(demontest::ReadFile(dir.File("target")), "keep");
}

}  // namespace
