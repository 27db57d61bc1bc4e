// airsetup as a program: command lines against the simulated adapter, and
// the password, which must reach the adapter and nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cvn/bytereader.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "adaptersim/adaptersim.h"
#include "cvntest/tempdir.h"

// POSIX leaves the declaration of environ to the program; Program::start copies from it.
extern char** environ;

namespace {

using adaptersim::AdapterSim;
using adaptersim::Answer;
using adaptersim::Request;
using adaptersim::Wrapping;
using Bytes = std::vector<uint8_t>;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compared byte for byte: on standard output after -h, on standard error after misuse.
const char kHelp[] =
    "\n"
    "  airsetup\n\tConfigures printer to connect to other wireless devices.\n"
    "\n"
    "  USAGE:\n"
    "        airsetup -c --ssid=\"<SSID>\" --mode=\"[Ad-hoc|Managed]\" --security=\"[None|WEP|WPA|WPA2]\" /\n"
    "        --channel=\"[1-11]\" --passwd=\"<password>\" [USB_PATH]\n"
    "\n"
    "  OPTIONS:\n"
    "      --ssid          Name of the network you want to connect.\n"
    "      --mode          Type of connection.\n"
    "      --security      Security of the network you are connecting.\n"
    "      --channel       Channel of the ad-hoc network you are connecting.\n"
    "      --passwd        Password of the network if security is not None\n"
    "\n"
    "      -h              displays this help.\n"
    "      USB_PATH        path of the usb where the printer you want to configure is connected.\n"
    "\n";

// Stops right behind the last label, so an expected output adds either the address line or,
// without an address, a bare line end.
const char kProgress[] =
    "Configuring the printer....\n"
    "Resetting the printer....\n"
    "Connecting to wireless network....\n"
    "Acquiring network address....\n"
    "IP-ADDRESS : ";

// One run of the program in private directories: its working, temporary,
// home and debug directory (run), its captured output, and a log pipe that
// the test reads in place of the log daemon.
class Program {
 public:
  // The tests fill this by position, as in {args, false, fd}, so the order of the members matters.
  struct Options {
    std::vector<std::string> args;
    bool real = false;  // the installed program rather than the test runner
    int stdinFd = -1;   // else /dev/null
  };

  Program() {
    std::string pipe = logs_.File(".logtap-chaos1");
    mkfifo(pipe.c_str(), 0600);
    // Opened without blocking, because a plain open for reading would wait for a writer that does
    // not exist yet. What the program logs stays in the pipe until wait() drains it, and the
    // close-on-exec flag keeps this end out of the child.
    log_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~Program() {
    // pid_ is above 0 only while a child has not been reaped, for instance after a timeout or a
    // failed ASSERT. The check matters: kill with -1 would signal every process it may reach.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (log_ >= 0) close(log_);
  }

  std::string runDir() const { return run_.path(); }

  bool start(const Options& o) {
    std::string bin = o.real ? AIRSETUP_BIN : AIRSETUP_RUNNER;
    std::vector<std::string> argv{bin};
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    // The pointers look into the strings of argv, which must not grow from here on; the same goes
    // for env and ev below.
    std::vector<char*> av;
    for (auto& a : argv) av.push_back(&a[0]);
    av.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      // rfind at position 0 answers 0 when the text begins with the name and npos otherwise, so
      // this keeps variables with none of the four names. They are set anew below, and two entries
      // of one name would leave it open which one counts.
      if (v.rfind("CVN_LOG_DIR=", 0) && v.rfind("TMPDIR=", 0) && v.rfind("HOME=", 0) && v.rfind("CVN_DEBUG_DIR=", 0))
        env.push_back(v);
    }
    env.push_back("CVN_LOG_DIR=" + logs_.path());
    for (const char* k : {"TMPDIR=", "HOME=", "CVN_DEBUG_DIR="}) env.push_back(k + run_.path());
    std::vector<char*> ev;
    for (auto& e : env) ev.push_back(&e[0]);
    ev.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The duplicate made in the child does not inherit the close-on-exec flag, so a descriptor
    // opened with it, such as Terminal's, still reaches the program.
    if (o.stdinFd >= 0)
      posix_spawn_file_actions_adddup2(&fa, o.stdinFd, 0);
    else
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The outputs go to a directory of their own, apart from those that writtenFiles() looks
    // through.
    posix_spawn_file_actions_addopen(&fa, 1, capture_.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, capture_.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Files the program writes under relative names land in the run directory, where
    // writtenFiles() finds them.
    posix_spawn_file_actions_addchdir_np(&fa, run_.path().c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, ending;
    sigemptyset(&none);
    sigemptyset(&ending);
    // A test run started with these signals ignored would pass that on to the child, and the
    // SIGINT of the prompt test would then have no effect. The mask is emptied for the same
    // reason.
    for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaddset(&ending, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &ending);
    // The mask and the default set above are used only when their flags are given.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int r = posix_spawn(&pid_, bin.c_str(), &fa, &attr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself and may leave the pid undefined on failure, so
    // it is put back to the "no child" value.
    if (r != 0) pid_ = -1;
    return pid_ > 0;
  }

  // Exit status, minus the signal that ended it, or -1000 after 60 s.
  int wait() {
    int st = 0;
    pid_t r = 0;
    // 6000 rounds of 10 ms make the 60 s.
    for (int i = 0; i < 6000 && (r = waitpid(pid_, &st, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // pid_ is kept here, so the destructor still ends a child that hangs.
    if (r != pid_) return -1000;
    pid_ = -1;
    // Drained after the child has ended, when all it wrote is in the pipe.
    drainLog();
    // A program ended by SIGINT gives -2, which no exit status can be.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  }

  // -2000 means that the program could not be started, which keeps it apart from the results of
  // wait().
  int run(const Options& o) { return start(o) ? wait() : -2000; }

  pid_t pid() const { return pid_; }
  std::string out() const { return readFile(capture_.File("out")); }
  std::string err() const { return readFile(capture_.File("err")); }
  const std::string& log() const { return logBytes_; }

  // Every regular file the run could have written.
  std::vector<std::string> writtenFiles() const {
    std::vector<std::string> files;
    // Looks at the top level of both directories only. The captured outputs are not among them, as
    // expectNowhere checks those by themselves.
    for (const cvntest::TempDir* d : {&run_, &logs_}) {
      DIR* dir = opendir(d->path().c_str());
      if (!dir) continue;
      while (dirent* e = readdir(dir)) {
        std::string p = d->File(e->d_name);
        struct stat st;
        // Takes regular files only: the log pipe lies in logs_ too, and opening it by name to read
        // could block for want of a writer. lstat leaves links out as well.
        if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(p);
      }
      closedir(dir);
    }
    return files;
  }

  // The secret is in none of the outputs, the log or the files.
  void expectNowhere(const std::string& secret) const {
    EXPECT_EQ(out().find(secret), std::string::npos) << out();
    EXPECT_EQ(err().find(secret), std::string::npos) << err();
    // Shows that the log was really captured; with an empty log the search below would pass
    // without proving anything.
    EXPECT_NE(log().find("src/sendConfig"), std::string::npos) << "the run logged nothing";
    EXPECT_EQ(log().find(secret), std::string::npos);
    for (const std::string& f : writtenFiles()) EXPECT_EQ(readFile(f).find(secret), std::string::npos) << f;
  }

 private:
  void drainLog() {
    // The loop ends at 0, when no writer is left, and at -1, when a writer is still there but the
    // pipe is empty.
    char buf[4096];
    ssize_t n;
    while ((n = read(log_, buf, sizeof(buf))) > 0) logBytes_.append(buf, static_cast<size_t>(n));
  }

  // The destructor's body ends the child and closes the pipe before the three directories go.
  cvntest::TempDir run_{"cvn-airsetup-run"};
  cvntest::TempDir capture_{"cvn-airsetup-out"};
  cvntest::TempDir logs_{"cvn-airsetup-log"};
  int log_ = -1;
  std::string logBytes_;
  pid_t pid_ = -1;
};

// The elements of a configuration packet (the inner one when wrapped).
std::map<int, Bytes> elementsOf(const adaptersim::Received& r) {
  std::map<int, Bytes> out;
  cvn::ByteReader in(r.inner.data(), r.inner.size());
  // An element is group, id, a zero byte, a two-byte length with the high byte first, and the
  // data: 28 05 00 00 04 00 00 00 06 gives out[5] = {0, 0, 0, 6}. Reading stops without an error
  // at the first incomplete element, and a repeated id keeps its last data.
  in.skip(7);
  uint8_t group, id, zero;
  uint16_t n;
  const uint8_t* data;
  while (in.u8(group) && in.u8(id) && in.u8(zero) && in.u16be(n) && in.view(data, n)) out[id] = Bytes(data, data + n);
  return out;
}

Bytes text0(const std::string& s) {
  Bytes b(s.begin(), s.end());
  // Names and passwords travel with a closing zero, so "b" is expected as 62 00.
  b.push_back(0);
  return b;
}

std::string hexDump(const Bytes& b) {
  std::string s;
  char part[8];
  for (uint8_t v : b) {
    // No leading zeros, so 0x05 becomes "5 ". Each byte is followed by a space, the last one too,
    // just as in kDefaultsDump.
    snprintf(part, sizeof(part), "%x ", v);
    s += part;
  }
  return s + "\n";
}

// ---- help and misuse, from the real program ----------------------------

TEST(AirsetupCli, HelpAndMisuse) {
  // Help that was asked for is a success on standard output; no arguments at all, or -file without
  // a file name, is an error on standard error.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"-h"}, 0, kHelp, ""},
      {{}, 1, "", kHelp},
      {{"-file"}, 1, "", kHelp},
  };
  for (const Case& c : cases) {
    Program run;
    // true picks the installed program, so these texts come from the real one and not from the
    // runner with its shortened waits.
    EXPECT_EQ(run.run({c.args, true}), c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out(), c.out);
    EXPECT_EQ(run.err(), c.err);
  }
}

// ---- command lines against the adapter -----------------------------------

struct Seen {
  // What the adapter should have seen of one request; a case lists them in order, and neither more
  // nor fewer may arrive.
  Request kind;
  bool wrapped;
};

// One command line with all that is expected of it. The rows fill the members by position, and
// only the last two may be left out.
struct CliCase {
  const char* name;
  std::vector<std::string> args;  // {sim}: the adapter's node, {none}: a node that does not exist, {file}
  std::string file;               // settings file (mode 0600) for {file}
  void (*script)(AdapterSim&);
  int status;
  std::string out;
  std::vector<Seen> seen;
  std::map<int, Bytes> elements = {};  // of the first configuration packet; an empty value: absent
  std::string err = "*";          // "*": not compared
};

const Request C = Request::Configuration, T = Request::TroubleCode, A = Request::Address;

void working(AdapterSim&) {}
// The error flag is answered to wrapped requests only, so the same request succeeds unwrapped.
// That is why the cases expect a {C, true} followed by one {C, false}.
void refusesWrapped(AdapterSim& s) {
  for (Request r : {C, T, A, Request::NetworkName})
    s.script(r, {Answer::payload({0x00}, Answer::kErrorFlag)}, Wrapping::Wrapped);
}
// A reply without the error flag, whose payload says no. Unlike refusesWrapped this leads to no
// second try: the cases expect one request and exit status 1.
void refusesConfiguration(AdapterSim& s) { s.script(C, {Answer::payload({0x00})}); }
// With -t the payload becomes the exit status, 7 here, and the case expects the query four times;
// without trouble it is sent once.
void troubled(AdapterSim& s) { s.script(T, {Answer::payload({0x07})}); }
// The two escaped bytes are one letter in UTF-8; the case for -s expects them on standard output
// unchanged.
void namedInUtf8(AdapterSim& s) { s.setNetworkName("B\xC3\xBCro 2"); }

const std::string kAddress = "192.168.1.5\n";
// Standard error of a full sequence with the default settings, in the format of hexDump. It is
// expected even when there is no printer.
const std::string kDefaultsDump =
    "a5 0 28 50 e0 63 2 0 22 a5 0 1f 50 e0 da 1 28 2 0 0 4 0 0 0 0 28 22 0 0 4 0 0 0 0 28 5 0 0 4 0 0 0 6 \n";
// Expected from -t and from the full sequence when the node does not exist.
const std::string kNoTrouble = "airsetup: the network adapter did not answer the trouble-code query\n";

std::vector<CliCase> cliCases() {
  const Bytes zero4 = {0, 0, 0, 0};
  // Without a printer, -c and the full sequence give 255 and the other commands 1. In the full
  // sequence a refused configuration does not stop the steps behind it, but the exit status is
  // still 1. Once a wrapped request has met an error reply, the rest of that run goes unwrapped.
  return {
      {"bare path: the full sequence with the defaults",
       {"{sim}"}, "", working, 0, kProgress + kAddress, {{C, true}, {T, true}, {A, true}},
       {{0x02, zero4}, {0x22, zero4}, {0x05, {0, 0, 0, 6}}, {0x08, {}}, {0x11, {}}}, kDefaultsDump},
      {"-c: the last of two names", {"-c", "--ssid=a", "--ssid=b", "{sim}"}, "", working, 0, "", {{C, true}},
       {{0x08, text0("b")}}, ""},
      {"-c: a dash is never the path", {"-c", "--ssid=x", "{sim}", "/dev/usb-lp0"}, "", working, 0, "", {{C, true}},
       {{0x08, text0("x")}}},
      {"-c: all options", {"-c", "--ssid=home", "--mode=Ad-hoc", "--channel=11", "--security=WPA2", "--passwd=k", "{sim}"},
       "", working, 0, "", {{C, true}},
       {{0x02, {0, 0, 0, 1}}, {0x22, {0, 0, 0, 2}}, {0x05, {0, 0, 0, 11}}, {0x08, text0("home")}, {0x11, text0("k")}}},
      {"-c: error reply, then once unwrapped", {"-c", "{sim}"}, "", refusesWrapped, 0, "", {{C, true}, {C, false}}},
      {"-c: refused, not repeated", {"-c", "{sim}"}, "", refusesConfiguration, 1, "", {{C, true}}},
      {"-file: two lines, the last without line end", {"-file", "{file}", "{sim}"}, "--ssid=home\n--channel=3", working,
       0, kProgress + kAddress, {{C, true}, {T, true}, {A, true}}, {{0x08, text0("home")}, {0x05, {0, 0, 0, 3}}}},
      {"full sequence after an error reply goes on unwrapped", {"{sim}"}, "", refusesWrapped, 0, kProgress + kAddress,
       {{C, true}, {C, false}, {T, false}, {A, false}}},
      {"full sequence with a refused configuration", {"{sim}"}, "", refusesConfiguration, 1, kProgress + kAddress,
       {{C, true}, {T, true}, {A, true}}},
      {"-ip", {"-ip", "{sim}"}, "", working, 0, kAddress, {{A, true}}, {}, ""},
      {"-ip: error reply, then once unwrapped", {"-ip", "{sim}"}, "", refusesWrapped, 0, kAddress, {{A, true}, {A, false}}},
      {"-t: trouble 7", {"-t", "{sim}"}, "", troubled, 7, "", {{T, true}, {T, true}, {T, true}, {T, true}}},
      {"-t: none", {"-t", "{sim}"}, "", working, 0, "", {{T, true}}},
      {"-s", {"-s", "{sim}"}, "", namedInUtf8, 0, "B\xC3\xBCro 2\n", {{Request::NetworkName, true}}},
      {"-r", {"-r", "{sim}"}, "", working, 0, "", {{Request::Reset, true}}},
      {"-a", {"-a", "{sim}"}, "", working, 0, "", {{Request::AdapterDescriptor, true}}},
      {"no printer: -c", {"-c", "{none}"}, "", working, 255, "", {}},
      {"no printer: -ip", {"-ip", "{none}"}, "", working, 1, "", {}, {}, ""},
      {"no printer: -t", {"-t", "{none}"}, "", working, 1, "", {}, {}, kNoTrouble},
      {"no printer: -s", {"-s", "{none}"}, "", working, 1, "", {}},
      {"no printer: -r", {"-r", "{none}"}, "", working, 1, "", {}},
      {"no printer: -a", {"-a", "{none}"}, "", working, 1, "", {}},
      {"no printer: the full sequence", {"{none}"}, "", working, 255, kProgress + std::string("\n"), {}, {},
       kDefaultsDump + kNoTrouble},
  };
}

TEST(AirsetupCli, CommandLines) {
  for (const CliCase& c : cliCases()) {
    SCOPED_TRACE(c.name);
    // Each case has its own adapter and its own directories, so no script, request or file carries
    // over to the next.
    AdapterSim sim;
    ASSERT_TRUE(sim.ok());
    c.script(sim);
    Program run;
    std::string file = run.runDir() + "/settings";
    // The stream is a temporary, closed at the end of its statement, so the text is complete
    // before the program runs. Mode 0600 keeps the file acceptable even if it holds a password.
    if (!c.file.empty()) {
      std::ofstream(file, std::ios::binary) << c.file;
      chmod(file.c_str(), 0600);
    }
    std::vector<std::string> args;
    // A placeholder is replaced only when it is the whole argument. {none} becomes a path in the
    // private run directory that nobody creates, so no real device is touched.
    for (const std::string& a : c.args)
      args.push_back(a == "{sim}" ? sim.path() : a == "{none}" ? run.runDir() + "/lp0" : a == "{file}" ? file : a);
    EXPECT_EQ(run.run({args}), c.status);
    EXPECT_EQ(run.out(), c.out);
    if (c.err != "*") {
      EXPECT_EQ(run.err(), c.err);
    }
    std::vector<adaptersim::Received> got = sim.received();
    // Keeps the index below within c.seen. A failed ASSERT leaves the whole test, so the remaining
    // cases are not run.
    ASSERT_EQ(got.size(), c.seen.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.seen[i].kind) << i;
      EXPECT_EQ(got[i].wrapped, c.seen[i].wrapped) << i;
    }
    if (c.elements.empty()) continue;
    ASSERT_FALSE(got.empty());
    // The configuration is the first request in each case that lists elements, so the first packet
    // is the one to open.
    std::map<int, Bytes> elements = elementsOf(got[0]);
    for (const auto& e : c.elements) {
      if (e.second.empty()) {
        EXPECT_EQ(elements.count(e.first), 0u) << e.first;
      } else {
        // A missing id makes operator[] insert an empty value, which shows up as a plain mismatch.
        EXPECT_EQ(elements[e.first], e.second) << e.first;
      }
    }
  }
}

// Options are read only with "-c": the full sequence runs with the defaults
// on the default node.
TEST(AirsetupCli, OptionWithoutCommandUsesTheDefaultNode) {
  struct stat st;
  // The program would send its defaults to this node, so the test must not run where a real
  // printer could be set up by it.
  if (stat("/dev/usb/lp0", &st) == 0) GTEST_SKIP() << "a printer node exists here; nothing is sent to it";
  Program run;
  EXPECT_EQ(run.run({{"--ssid=home"}}), 255);
  EXPECT_EQ(run.out(), kProgress + std::string("\n"));
  EXPECT_EQ(run.err(), kDefaultsDump + kNoTrouble);
}

// ---- the password --------------------------------------------------------

// A terminal for standard input: the test types on the master side.
struct Terminal {
  int master = -1;
  int slave = -1;
  Terminal() {
    // O_NOCTTY keeps the pair from becoming the test's own controlling terminal. O_CLOEXEC keeps
    // both ends out of the program except for the copy that start() puts on standard input.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    // A failure leaves slave at -1, which the first test below asserts against.
    if (master < 0 || grantpt(master) || unlockpt(master) || ptsname_r(master, name, sizeof(name))) return;
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Only the master is set not to block, so pending() returns at once when nothing was echoed.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Terminal() {
    close(master);
    close(slave);
  }
  bool echo() const {
    struct termios t;
    // The settings belong to the terminal and not to a descriptor, so this sees what the program
    // set on its copy.
    return tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO);
  }
  bool waitEchoOff() const {
    // Waits for up to 1000 * 5 ms = 5 s. Text typed before the program has turned echo off would
    // come back on the master and spoil the check for silence.
    for (int i = 0; i < 1000; ++i) {
      if (!echo()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::string pending() const {
    char buf[256];
    ssize_t n = read(master, buf, sizeof(buf));
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
};

// The secret reached the adapter, in element `id` of the one packet, and
// nothing else.
void expectOnlyTheAdapterGot(const Program& run, const AdapterSim& sim, int id, const std::string& secret) {
  std::vector<adaptersim::Received> got = sim.received();
  // Meant for runs with -c, which send a single configuration packet. A failed ASSERT ends this
  // helper only, and the calling test goes on.
  ASSERT_EQ(got.size(), 1u);
  // The id depends on the security: the tests pass 0x11 for WPA2 and 0x09 for WEP.
  EXPECT_EQ(elementsOf(got[0])[id], text0(secret));
  run.expectNowhere(secret);
}

// A security that needs a password, and none given: this makes the program ask for it.
const std::vector<std::string> kAskingOptions = {"-c", "--ssid=home", "--security=WPA2"};

std::vector<std::string> argsWith(std::vector<std::string> args, const std::string& last) {
  args.push_back(last);
  return args;
}

TEST(AirsetupPassword, TypedOnATerminalWithoutEcho) {
  AdapterSim sim;
  Terminal tty;
  ASSERT_GE(tty.slave, 0);
  // Echo has to be on at first, or the wait below would succeed without the program having done
  // anything.
  ASSERT_TRUE(tty.echo());
  Program run;
  ASSERT_TRUE(run.start({argsWith(kAskingOptions, sim.path()), false, tty.slave}));
  ASSERT_TRUE(tty.waitEchoOff());
  // The terminal hands input over by lines, so the line end is what completes the password: 12
  // characters and the line end make 13.
  ASSERT_EQ(write(tty.master, "typed-secret\n", 13), 13);
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(tty.pending(), "");  // nothing came back
  EXPECT_TRUE(tty.echo());
  EXPECT_EQ(run.out(), "Please provide the password:\n\n");
  expectOnlyTheAdapterGot(run, sim, 0x11, "typed-secret");
}

TEST(AirsetupPassword, InterruptedPromptGivesTheEchoBack) {
  AdapterSim sim;
  Terminal tty;
  Program run;
  ASSERT_TRUE(run.start({argsWith(kAskingOptions, sim.path()), false, tty.slave}));
  ASSERT_TRUE(tty.waitEchoOff());
  // Without a line end the prompt is still waiting when the signal comes.
  ASSERT_EQ(write(tty.master, "half", 4), 4);
  kill(run.pid(), SIGINT);
  // The program has to die of the signal itself; an ordinary exit after clearing up would give a
  // status of 0 or more.
  EXPECT_EQ(run.wait(), -SIGINT);
  EXPECT_TRUE(tty.echo());
  EXPECT_TRUE(sim.received().empty());
}

TEST(AirsetupPassword, PipedFromStandardInput) {
  AdapterSim sim;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // The few bytes fit into the pipe, so writing them before there is a reader does not block.
  // Closing the write end lets the program meet the end of input behind the line.
  ASSERT_EQ(write(p[1], "piped-secret\n", 13), 13);
  close(p[1]);
  Program run;
  int status = run.run({argsWith(kAskingOptions, sim.path()), false, p[0]});
  close(p[0]);
  EXPECT_EQ(status, 0);
  expectOnlyTheAdapterGot(run, sim, 0x11, "piped-secret");
}

// The argument is overwritten before the first packet leaves; the process
// list shows only x.
TEST(AirsetupPassword, GivenAsArgument) {
  AdapterSim sim;
  Program run;
  std::mutex m;
  std::string cmdline;
  std::atomic<pid_t> pid{0};
  sim.onRequest([&](const adaptersim::Received&) {
    // The callback and the test body share cmdline, hence the lock; pid is atomic because it is
    // set only after the program has started.
    std::lock_guard<std::mutex> lock(m);
    // Read at the time of a request, while the process still exists; after wait() its /proc entry
    // is gone. The first text that is not empty is kept.
    if (cmdline.empty()) cmdline = readFile("/proc/" + std::to_string(pid.load()) + "/cmdline");
  });
  ASSERT_TRUE(run.start({{"-c", "--security=WEP", "--passwd=argv-secret", sim.path()}}));
  pid = run.pid();
  EXPECT_EQ(run.wait(), 0);
  {
    std::lock_guard<std::mutex> lock(m);
    // Arguments in /proc end with a zero byte. The length is given because the text would
    // otherwise stop at that zero: 9 characters of option, 11 of x and the zero make 21. So each
    // character of the password was replaced and the length stayed.
    EXPECT_NE(cmdline.find(std::string("--passwd=xxxxxxxxxxx\0", 21)), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("argv-secret"), std::string::npos);
  }
  EXPECT_NE(run.err().find("warning: other users can see a password given with --passwd="), std::string::npos);
  expectOnlyTheAdapterGot(run, sim, 0x09, "argv-secret");
}

// From a private settings file through the full sequence: the dump on
// standard error leaves the password's bytes out.
TEST(AirsetupPassword, FromAPrivateFileAndLeftOutOfTheDump) {
  AdapterSim sim;
  Program run;
  cvntest::TempDir secrets("cvn-airsetup-secret");  // not among the run's files
  std::string file = secrets.File("settings");
  // The password line has no line end, so the last line must be read without one.
  std::ofstream(file) << "--ssid=home\n--security=WPA2\n--passwd=file-secret";
  chmod(file.c_str(), 0600);
  EXPECT_EQ(run.run({{"-file", file, sim.path()}}), 0);
  // Configuration, trouble code and address: the three requests of the full sequence.
  ASSERT_EQ(sim.received().size(), 3u);
  // The packet as it was sent, wrapping included, because that is what the dump shows; elementsOf
  // reads the inner one.
  const Bytes packet = sim.received()[0].bytes;
  Bytes secret = text0("file-secret");
  auto at = std::search(packet.begin(), packet.end(), secret.begin(), secret.end());
  ASSERT_NE(at, packet.end());
  Bytes withoutSecret(packet.begin(), at);
  // Cuts out the password together with its closing zero. The length fields stay as sent, so the
  // dump is expected to keep the original lengths.
  withoutSecret.insert(withoutSecret.end(), at + static_cast<long>(secret.size()), packet.end());
  // Equality also means that nothing else went to standard error, such as the warning about a
  // password given as an argument.
  EXPECT_EQ(run.err(), hexDump(withoutSecret));
  run.expectNowhere("file-secret");
}

TEST(AirsetupPassword, FileOthersCanReadIsRefused) {
  AdapterSim sim;
  Program run;
  std::string file = run.runDir() + "/settings";
  std::ofstream(file) << "--ssid=home\n--passwd=file-secret\n";
  // Readable by group and others, which is the one thing that makes this file unacceptable.
  chmod(file.c_str(), 0644);
  EXPECT_EQ(run.run({{"-file", file, sim.path()}}), 1);
  // The refusal comes before anything is sent, and the empty output below shows that not even the
  // first progress line was printed.
  EXPECT_TRUE(sim.received().empty());
  EXPECT_NE(run.err().find("holds a password but is not yours or can be read by others"), std::string::npos);
  EXPECT_EQ(run.out(), "");
  // expectNowhere would not fit here: the settings file lies in the run directory and holds the
  // secret itself.
  EXPECT_EQ(run.err().find("file-secret"), std::string::npos);
}

}  // namespace
