// The installed backend as SANE's own front end uses it: the real scanimage
// loads it through SANE's dll backend from a private configuration
// directory and scans from the simulated scanner over loopback TCP, found
// by the discovery query at the loopback responder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netrig.h"
#include "responder.h"
#include "scannersim/scanner.h"

namespace {

// The discovery answer's MACUAA and the MAC the backend lists for it.
constexpr char kUaa[] = "0123456789AB";
// As the dll backend lists it: the backend name in front.
constexpr char kSaneName[] = "Varn09:libnet/80C4A2E691D5";

std::string Feature(int compression) {
  return "[INTEGERS]\nCOMMANDVERSION=326\nENABLE_NPA=0\nCOLORDEPTH=3\nCOMPRESSION=" + std::to_string(compression) +
         "\nCOMPRESSIONLEVEL=100\n[DOUBLES]\nTOPLEFTX=0\nTOPLEFTY=0\nBOTTOMRIGHTX=215.9\nBOTTOMRIGHTY=297.0\n";
}

// A private SANE configuration: dll.conf naming only this backend, an empty
// dll.d, the backend's Varn09.conf with its usb line and network settings.
class SaneDir {
 public:
  SaneDir(const std::string& feature, const std::string& netLines) {
    char tmpl[] = "/tmp/scanimage.XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    dir_ = made ? made : "/nonexistent";
    mkdir((dir_ + "/dll.d").c_str(), 0700);
    std::ofstream(dir_ + "/dll.conf") << "Varn09\n";
    std::ofstream(dir_ + "/model.cfg") << feature;
    std::ofstream(dir_ + "/Varn09.conf") << "usb 0x1234 0x0042 " << dir_ << "/model.cfg Sim_Model\n" << netLines;
  }
  ~SaneDir() {
    for (const char* f : {"/dll.conf", "/model.cfg", "/Varn09.conf", "/out.pnm", "/err.txt"}) {
      unlink((dir_ + f).c_str());
    }
    rmdir((dir_ + "/dll.d").c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

// A simulated network scanner, its discovery answer and the configuration
// that points the backend at both.
struct Scene {
  Scene(const std::string& statements, int compression, scannersim::TcpSpec spec = {},
        const std::string& extraLines = "")
      : sim(statements, spec),
        responder(discoveryresponder::serveOnLoopback(
            scannersim::DiscoveryAnswer("127.0.0.1", kUaa, 0x1234, 0x42, "Sim Net"))),
        dir(Feature(compression),
            NetLines(responder->port(), sim.tcp.Port()) + "ReadTimeoutMs=1000\nTickleWaitMs=1000\n" + extraLines) {}

  // Starts scanimage with `args`; standard output and error into files.
  pid_t spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = {CVN_SCANIMAGE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SANE_CONFIG_DIR=" + dir.path(), "LD_LIBRARY_PATH=" CVN_STAGE_LIB,
                                    "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    if (const char* ub = std::getenv("UBSAN_OPTIONS")) env.push_back(std::string("UBSAN_OPTIONS=") + ub);
    // The sanitized backend needs the sanitizer runtime first in a program
    // built without it.
    if (CVN_ASAN_RUNTIME[0] != '\0') env.push_back(std::string("LD_PRELOAD=") + CVN_ASAN_RUNTIME);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir.path() + "/out.pnm").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir.path() + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // The exit status within `seconds`, else -1 (the process is killed).
  static int wait(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  int run(const std::vector<std::string>& args, int seconds = 60) {
    const pid_t pid = spawn(args);
    return pid < 0 ? -1 : wait(pid, seconds);
  }
  std::string file(const char* name) const {
    std::ifstream f(dir.path() + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string out() const { return file("/out.pnm"); }
  std::string err() const { return file("/err.txt"); }

  TcpScanner sim;
  std::unique_ptr<discoveryresponder::Responder> responder;
  SaneDir dir;
};

struct Pnm {
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  std::vector<std::uint8_t> pixels;
};

// "P5"/"P6", comment lines, width, height, maxval, one white space, data.
bool ReadPnm(const std::string& text, Pnm& out) {
  std::istringstream in(text);
  in >> out.magic;
  auto skip = [&in] {
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
  };
  skip();
  in >> out.width;
  skip();
  in >> out.height;
  skip();
  in >> out.maxval;
  if (!in || in.get() == EOF) return false;
  const auto at = static_cast<size_t>(in.tellg());
  out.pixels.assign(text.begin() + static_cast<long>(at), text.end());
  return true;
}

bool Available() { return access(CVN_SCANIMAGE, X_OK) == 0; }

TEST(Scanimage, ListsTheNetworkScanner) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  Scene scene("scanner version=326\nsource type=1 res=75x75x3,300x300x3\n", 0);
  ASSERT_EQ(scene.run({"-L"}), 0) << scene.err();
  EXPECT_NE(scene.out().find(std::string("device `") + kSaneName + "' is a Corvane Sim Net Scanner"),
            std::string::npos)
      << scene.out() << scene.err();
  EXPECT_GE(scene.responder->queries().size(), 1u);
}

// Pages in every format come out as the simulator scanned them.
TEST(Scanimage, PagesPixelByPixel) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int compression;
    const char* page;
    scannersim::Delivery delivery;
    int tolerance;
  };
  const std::vector<std::string> window = {"--resolution", "75", "-x", "27.1", "-y", "27.1"};
  auto with = [&window](std::vector<std::string> v) {
    v.insert(v.end(), window.begin(), window.end());
    return v;
  };
  const Case cases[] = {
      {"raw_colour", with({"--mode", "24-bit Color"}), 0, "page width=80 height=80 record=3000",
       scannersim::Delivery::Whole, 0},
      {"raw_grey_index_card",
       {"--mode", "8-bit Grayscale", "--resolution", "75", "--media", "Index Card (3 x 5 in)"},
       0,
       "page width=224 height=375 channels=1",
       scannersim::Delivery::Coalesced,
       0},
      {"tambel", with({"--mode", "24-bit Color", "--buffer-size=4"}), 1, "props compression=2\npage width=80 height=80 format=tambel quality=100",
       scannersim::Delivery::ByteByByte, 8},
      {"interleaved", with({"--mode", "24-bit Color"}), 0, "page width=80 height=80 format=interleaved",
       scannersim::Delivery::Whole, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scannersim::TcpSpec spec;
    spec.delivery = c.delivery;
    Scene scene(std::string("scanner version=326\nsource type=1 res=75x75x3,300x300x3\n") + c.page + "\n",
                c.compression, spec);
    std::vector<std::string> args = {"-d", kSaneName, "--format=pnm"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(scene.run(args), 0) << scene.err();
    Pnm pnm;
    ASSERT_TRUE(ReadPnm(scene.out(), pnm)) << scene.err();
    const scannersim::PageSpec& page = scene.sim.scanner.Spec().pages.front();
    EXPECT_EQ(pnm.magic, page.channels == 3 ? "P6" : "P5");
    EXPECT_EQ(pnm.width, page.width);
    EXPECT_EQ(pnm.height, page.height);
    const std::vector<std::uint8_t> expected = scannersim::PagePixels(page);
    ASSERT_EQ(pnm.pixels.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(pnm.pixels[i] - expected[i]));
    EXPECT_LE(worst, c.tolerance);
    EXPECT_EQ(scene.sim.count(5), 1);  // unlocked once
    EXPECT_TRUE(scene.sim.tcp.WaitClosed(scene.sim.tcp.Accepted(), 2000));
    EXPECT_TRUE(scene.sim.scanner.Faults().empty());
  }
}

// SIGINT mid-page: scanimage cancels, the backend drains and unlocks, and
// the simulator sees the connection closed.
TEST(Scanimage, InterruptCancelsUnlocksAndCloses) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  scannersim::TcpSpec paced;
  paced.paceMs = 15;
  Scene scene("scanner version=326\nsource type=1 res=75x75x3,300x300x3\npage width=600 height=600 record=4000\n", 0,
              paced);
  const pid_t pid = scene.spawn({"-d", kSaneName, "--format=pnm", "--mode", "24-bit Color", "--resolution", "75",
                                 "-x", "203.2", "-y", "203.2"});
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 500 && scene.out().size() < 20000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(scene.out().size(), 20000u) << scene.err();
  kill(pid, SIGINT);
  const int status = Scene::wait(pid, 20);
  EXPECT_NE(status, -1) << "scanimage did not end";
  EXPECT_NE(status, 0);
  std::vector<int> ids;
  for (const auto& c : scene.sim.scanner.Commands()) ids.push_back(c.id);
  const auto cancel = std::find(ids.begin(), ids.end(), 0);
  ASSERT_NE(cancel, ids.end()) << scene.err();
  EXPECT_NE(std::find(cancel, ids.end(), 5), ids.end());  // unlocked after the cancel
  EXPECT_TRUE(scene.sim.tcp.WaitClosed(scene.sim.tcp.Accepted(), 2000));
  EXPECT_LT(scene.out().size(), 600u * 600 * 3);
}

// A scanner that stops sending mid-page, or whose message claims a length
// no receiving area takes, ends scanimage with an I/O error within the wait.
TEST(Scanimage, BrokenScannerFailsWithinTheWait) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  struct Case {
    const char* name;
    const char* scanner;
    std::uint32_t forgedLength;
  };
  const Case cases[] = {
      {"stalls", "scanner version=326 stall-after=3", 0},
      {"length_0xFFFFFFF0", "scanner version=326", 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scannersim::TcpSpec spec;
    spec.forgedLength = c.forgedLength;
    spec.forgeAt = 6;  // properties, lock, start, page marker, then image data
    Scene scene(std::string(c.scanner) + "\nsource type=1 res=75x75x3,300x300x3\npage width=80 height=80 record=500\n",
                0, spec);
    const auto t0 = std::chrono::steady_clock::now();
    const int status = scene.run({"-d", kSaneName, "--format=pnm", "--mode", "24-bit Color", "--resolution", "75",
                                  "-x", "27.1", "-y", "27.1"},
                                 20);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "scanimage did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    EXPECT_NE(scene.err().find("Error during device I/O"), std::string::npos) << scene.err();
    EXPECT_TRUE(scene.sim.tcp.WaitClosed(scene.sim.tcp.Accepted(), 2000));
  }
}

TEST(Scanimage, FeederAboveItsLimitRefusedBeforeAnyLock) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  Scene scene("scanner version=326\nsource type=1 res=75x75x3,600x600x3\nsource type=2 res=300x300x3\n"
              "reply adf adf=2\npage width=80 height=80\n",
              0);
  const int status = scene.run({"-d", kSaneName, "--format=pnm", "--source", "Automatic Document Feeder",
                                "--resolution", "600", "-x", "30", "-y", "30"});
  EXPECT_NE(status, 0);
  EXPECT_EQ(scene.sim.count(3), 0) << scene.err();
  EXPECT_EQ(scene.sim.count(4), 0);
}

}  // namespace
