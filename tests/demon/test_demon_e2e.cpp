// The daemon end to end on loopback: the real `demon corvane` with network
// monitoring on finds the simulated scanner by the discovery query,
// registers at it and takes its button press; the panel's pick makes it run
// the real scanimage on the staged backend, which scans from the same
// simulated scanner into the daemon's scan directory; the picked
// application (a stub viewer) gets the file. SIGTERM then ends it all.
#include <arpa/inet.h>
#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include "demontest.h"
#include "frontend.h"
#include "netrig.h"
#include "responder.h"
#include "scannersim/netmonsim.h"
#include "scannersim/tcpsim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kScanner[] = "127.0.0.1";
// The discovery answer's MACUAA.
constexpr char kUaa[] = "0123456789AB";
constexpr char kPin[] = "7391";

// The scanner: its properties and one index-card page at 75 dpi, what the
// user chose on the panel (index card, 75 dpi, colour, the application
// "Viewer") and the scan request the pick sends after the list.
constexpr char kScript[] =
    "bus 001\ndevice 004 vid=0x1234 pid=0x0042\n"
    "scanner version=326\nsource type=1 res=75x75x3,300x300x3\n"
    "page width=224 height=375\n"
    "panel scanres=0x71 button2=1 app=Viewer\n"
    "pick bytes=1,1,0x71,0,0,0,1,0\n";

// The account the daemon runs as: started as root it switches to one that
// is not root, so every file it and its programs use must be that user's.
struct Account {
  std::string name = "saned";
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  bool switches = ::geteuid() == 0;

  Account() {
    if (!switches) return;
    for (const char* candidate : {"saned", "nobody"}) {
      if (const passwd* pw = ::getpwnam(candidate)) {
        name = candidate;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        return;
      }
    }
    name.clear();
  }
  void own(const std::string& path) const {
    if (switches) {
      EXPECT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    }
  }
};

// A local UDP port nobody holds now.
int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

// Waits up to `ms` for a line of `file` that begins with `word` and a tab.
std::vector<std::string> WaitForRun(const std::string& file, const std::string& word, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    std::istringstream in(demontest::ReadFile(file));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(word + "\t", 0) == 0) return Fields(line);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < end);
  return {};
}

// The exit status of `pid` within `ms`; -1 when it did not end (killed).
int WaitExit(pid_t pid, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (Clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// The processes whose parent is the test.
std::vector<pid_t> Children() {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::istringstream in(demontest::ReadFile("/proc/" + std::string(e->d_name) + "/stat"));
    std::string rest;
    std::getline(in, rest, ')');  // pid and name; the name may hold blanks
    char state = 0;
    pid_t parent = 0;
    if (in >> state >> parent && parent == ::getpid()) out.push_back(pid);
  }
  ::closedir(proc);
  return out;
}

// Every process the test still has (orphans of the daemon's tree come here,
// the test being their subreaper) ends and is reaped within `ms`; else the
// count of those that lived on (they are killed).
std::size_t ChildrenLeft(int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const std::vector<pid_t> left = Children();
    if (left.empty()) return 0;
    if (Clock::now() >= end) {
      for (const pid_t pid : left) ::kill(pid, SIGKILL);
      while (::waitpid(-1, nullptr, 0) > 0) {
      }
      return left.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The daemon of `demon corvane` with network monitoring on, the simulated
// scanner of `script` answering discovery, monitor and scans on loopback,
// the backend's SANE configuration, a stub viewer as the one application.
struct Rig {
  explicit Rig(const std::string& script)
      : sim(demontest::Tree(script).at(0).devices.at(0).scanner),
        responder(
            discoveryresponder::serveOnLoopback(scannersim::DiscoveryAnswer(kScanner, kUaa, 0x1234, 0x42, "Sim Net"))),
        dir("demone2e") {}
  // A test that stopped early still ends the daemon.
  ~Rig() {
    if (demon > 0) end();
  }

  void start() {
    std::string error;
    ASSERT_TRUE(sim.Start(kScanner, error)) << error;
    const std::string discovery = NetLines(responder->port(), sim.TcpPorts()[0]);
    sane = std::make_unique<frontend::SaneDir>(frontend::Feature(0), discovery + "ReadTimeoutMs=5000\nTickleWaitMs=1000\n");
    // Everything the daemon's account reads lies below a directory it can
    // pass through; its own files below one only it can enter.
    ASSERT_TRUE(dir.ok());
    ::chmod(dir.path().c_str(), 0711);
    home = dir.File("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    account.own(home);
    const std::string client = home + "/client.xml";
    demontest::WriteFile(client, std::string("<NetConfig><hostName>h</hostName><pin>") + kPin + "</pin></NetConfig>");
    ::chmod(client.c_str(), 0600);
    account.own(client);
    ::mkdir(dir.File("bin").c_str(), 0755);
    const std::string viewer = dir.File("bin/viewer");
    ASSERT_EQ(::symlink(CVN_STUBPROG, viewer.c_str()), 0);
    demontest::WriteFile(dir.File("apps.xml"), demontest::AppList({{"Viewer", viewer}}));
    demontest::WriteFile(dir.File("discovery.conf"), discovery);
    scans = home + "/scans";
    std::ostringstream conf;
    conf << "scanimage = " << CVN_SCANIMAGE << "\nbackend = Varn09\napplist = " << dir.File("apps.xml")
         << "\nscandir = " << scans << "\nanswer_timeout_ms = 5000\nuser = " << account.name
         << "\nnetwork_monitor = on\ndiscovery = " << dir.File("discovery.conf") << "\nclient_config = " << client
         << "\nrescan_pause_ms = 100\nnetmon_address = " << kScanner << "\nnetmon_port = " << FreeUdpPort()
         << "\nnetmon_device_port = " << sim.UdpPort() << "\nnetmon_tcp_ports = " << sim.TcpPorts()[0] << ","
         << sim.TcpPorts()[1] << "," << sim.TcpPorts()[2] << "," << sim.TcpPorts()[3] << "\n";
    demontest::WriteFile(dir.File("demon.conf"), conf.str());

    std::vector<std::string> env = frontend::Environment(sane->path());
    env.push_back("CVN_DEMON_CONF=" + dir.File("demon.conf"));
    env.push_back("CVN_STUB_LOG=" + home + "/stub.log");
    demon = frontend::Spawn({CVN_DEMON_BIN, "corvane"}, env, dir.File("demon.out"), dir.File("demon.err"));
    ASSERT_GT(demon, 0);
    // Found, registered with the client file's PIN.
    ASSERT_TRUE(sim.WaitForRegistration(15000)) << diagnostics();
    const auto registration = sim.Registrations().at(0);
    EXPECT_EQ(std::string(registration.begin() + 36, registration.begin() + 40), kPin);
  }
  // Type 2, button 1: the application list, then the pick.
  void press() {
    const demontest::Bytes request = demontest::Hex("01 02 00 00 00 00 01 00");
    ASSERT_TRUE(sim.SendToHost(scannersim::DeviceRequestDatagram(request.data())));
  }
  // SIGTERM; the daemon's exit status.
  int end() {
    EXPECT_EQ(::kill(demon, SIGTERM), 0);
    const int status = WaitExit(demon, 15000);
    demon = -1;
    return status;
  }
  std::string diagnostics() const {
    return "daemon: " + demontest::ReadFile(dir.File("demon.err")) + "\nruns: " + demontest::ReadFile(home + "/stub.log");
  }

  Account account;
  scannersim::NetMonSim sim;
  std::unique_ptr<discoveryresponder::Responder> responder;
  std::unique_ptr<frontend::SaneDir> sane;
  cvntest::TempDir dir;
  std::string home, scans;
  pid_t demon = -1;
};

TEST(DemonEndToEnd, ButtonPressScansWithScanimageIntoThePickedApplication) {
  if (::access(CVN_SCANIMAGE, X_OK) != 0) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  if (Account().name.empty()) GTEST_SKIP() << "no account other than root to run the daemon as";
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Rig rig(kScript);
  rig.start();
  rig.press();
  const std::vector<std::string> run = WaitForRun(rig.home + "/stub.log", "viewer", 30000);
  ASSERT_GE(run.size(), 2u) << rig.diagnostics();
  const std::string file = run[1];
  EXPECT_EQ(file.rfind(rig.scans + "/", 0), 0u) << file;

  frontend::Pnm pnm;
  ASSERT_TRUE(frontend::ReadPnm(demontest::ReadFile(file), pnm)) << file;
  const scannersim::PageSpec& page = rig.sim.Engine().Spec().pages.front();
  EXPECT_EQ(pnm.magic, "P6");
  EXPECT_EQ(pnm.width, page.width);
  EXPECT_EQ(pnm.height, page.height);
  EXPECT_TRUE(pnm.pixels == scannersim::PagePixels(page)) << "the page differs from the scanner's";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, rig.account.uid) << "the scan ran as the daemon's account";
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The panel saw the list with the entry; the scanner one scan, no fault;
  // one reply to the press; the rescans kept to the one monitor.
  std::vector<std::string> listed;
  for (const auto& c : rig.sim.Engine().PanelCommands()) listed.insert(listed.end(), c.apps.begin(), c.apps.end());
  EXPECT_EQ(listed, std::vector<std::string>{"Viewer"});
  EXPECT_EQ(rig.sim.Engine().PagesStarted(), 1);
  EXPECT_TRUE(rig.sim.Engine().Faults().empty()) << rig.sim.Engine().Faults().front();
  EXPECT_EQ(rig.sim.HostDatagrams().size(), 1u);
  EXPECT_EQ(rig.sim.Registrations().size(), 1u);

  EXPECT_EQ(rig.end(), 0) << rig.diagnostics();
  EXPECT_EQ(ChildrenLeft(5000), 0u) << "a process of the daemon outlived it";
}

// SIGTERM while scanimage reads the page: the daemon ends its monitor and
// the scan with it; scanimage cancels and unlocks the scanner and is gone
// long before the page would have ended; the application is not started.
TEST(DemonEndToEnd, TerminationCancelsTheScanUnderWay) {
  if (::access(CVN_SCANIMAGE, X_OK) != 0) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  if (Account().name.empty()) GTEST_SKIP() << "no account other than root to run the daemon as";
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // 1 KB image messages 40 ms apart: about ten seconds for the page.
  Rig rig(std::regex_replace(kScript, std::regex("scanner version=326"), "scanner version=326 block=1024"));
  rig.sim.SetPaceMs(40);
  rig.start();
  rig.press();
  std::string scan;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
  while (scan.empty() || demontest::ReadFile(scan).size() < 8192) {
    ASSERT_LT(Clock::now(), until) << "no scan under way\n" << rig.diagnostics();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (DIR* d = ::opendir(rig.scans.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pnm") == 0) scan = rig.scans + "/" + name;
      }
      ::closedir(d);
    }
  }
  EXPECT_EQ(rig.end(), 0) << rig.diagnostics();
  EXPECT_EQ(ChildrenLeft(4000), 0u) << "the scan ran on after the daemon";
  std::vector<int> ids;
  for (const auto& c : rig.sim.Engine().Commands()) ids.push_back(c.id);
  const auto cancel = std::find(ids.begin(), ids.end(), 0);
  ASSERT_NE(cancel, ids.end()) << rig.diagnostics();
  EXPECT_NE(std::find(cancel, ids.end(), 5), ids.end()) << "unlocked after the cancel";
  EXPECT_EQ(WaitForRun(rig.home + "/stub.log", "viewer", 0), std::vector<std::string>{});
}

}  // namespace
