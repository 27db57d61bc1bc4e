// The installed backend as SANE's own front end uses it: the real scanimage
// loads it through SANE's dll backend from a private configuration
// directory and scans from the simulated scanner over loopback TCP, found
// by the discovery query at the loopback responder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frontend.h"
#include "netrig.h"
#include "responder.h"
#include "scannersim/scanner.h"

namespace {

// The discovery answer's MACUAA and the MAC the backend lists for it.
constexpr char kUaa[] = "0123456789AB";
// As the dll backend lists it: the backend name in front.
constexpr char kSaneName[] = "Varn09:libnet/80C4A2E691D5";

// A simulated network scanner, its discovery answer and the configuration
// that points the backend at both.
struct Scene {
  Scene(const std::string& statements, int compression, scannersim::TcpSpec spec = {})
      : Scene(statements, frontend::Feature(compression), spec) {}
  Scene(const std::string& statements, const std::string& feature, scannersim::TcpSpec spec = {},
        int readTimeoutMs = 1000)
      : sim(statements, spec),
        responder(discoveryresponder::serveOnLoopback(
            scannersim::DiscoveryAnswer("127.0.0.1", kUaa, 0x1234, 0x42, "Sim Net"))),
        dir(feature, NetLines(responder->port(), sim.tcp.Port()) + "ReadTimeoutMs=" + std::to_string(readTimeoutMs) +
                         "\nTickleWaitMs=1000\n") {}

  // Starts scanimage with `args`; standard output and error into files.
  pid_t spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = {CVN_SCANIMAGE};
    all.insert(all.end(), args.begin(), args.end());
    return frontend::Spawn(all, frontend::Environment(dir.path()), dir.path() + "/out.pnm", dir.path() + "/err.txt");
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
  std::string file(const char* name) const { return frontend::ReadAll(dir.path() + name); }
  std::string out() const { return file("/out.pnm"); }
  std::string err() const { return file("/err.txt"); }

  TcpScanner sim;
  std::unique_ptr<discoveryresponder::Responder> responder;
  frontend::SaneDir dir;
};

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
    frontend::Pnm pnm;
    ASSERT_TRUE(frontend::ReadPnm(scene.out(), pnm)) << scene.err();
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

// Pixels the simulator sent for its first page, as scanimage wrote them.
void ExpectSentPage(const Scene& scene, const frontend::Pnm& pnm) {
  const std::vector<scannersim::PageSpec> sent = scene.sim.scanner.PagesSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(pnm.magic, sent[0].channels == 3 ? "P6" : "P5");
  EXPECT_EQ(pnm.width, sent[0].width);
  EXPECT_EQ(pnm.height, sent[0].height);
  EXPECT_TRUE(pnm.pixels == scannersim::PagePixels(sent[0])) << pnm.pixels.size() << " bytes";
}

// The simulator sends a page of the size the start command asks for, so
// what scanimage gets is what the backend asked for.
TEST(Scanimage, PreviewDeliversTheAnnouncedPage) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  Scene scene("scanner version=326\nsource type=1 res=75x75x3,300x300x3\npage fit\n", 0);
  ASSERT_EQ(scene.run({"-d", kSaneName, "--format=pnm", "--mode", "24-bit Color", "--preview=yes", "--resolution",
                       "300", "-x", "27.1", "-y", "27.1"}),
            0)
      << scene.err();
  frontend::Pnm pnm;
  ASSERT_TRUE(frontend::ReadPnm(scene.out(), pnm)) << scene.err();
  EXPECT_EQ(pnm.width, 80);
  ExpectSentPage(scene, pnm);
  EXPECT_EQ(scene.err().find("WARNING"), std::string::npos) << scene.err();
}

// A model whose feature file sets neither colour depth nor resolution:
// scanimage with no options at all scans the default page.
TEST(Scanimage, NoOptionsScanAPage) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  Scene scene("scanner version=326\nsource type=1 res=150x150x3,75x75x3,300x300x3\npage fit\n",
              "[INTEGERS]\nCOMMANDVERSION=326\n[DOUBLES]\nTOPLEFTX=0\nTOPLEFTY=0\nBOTTOMRIGHTX=215.9\n"
              "BOTTOMRIGHTY=297.0\n");
  ASSERT_EQ(scene.run({"-d", kSaneName}), 0) << scene.err();
  frontend::Pnm pnm;
  ASSERT_TRUE(frontend::ReadPnm(scene.out(), pnm)) << scene.err();
  // Letter at the lowest resolution, in the grey mode shown.
  EXPECT_EQ(pnm.magic, "P5");
  EXPECT_EQ(pnm.width, 637);
  EXPECT_EQ(pnm.height, 824);  // 279.4 mm at 75 dpi, cut toward zero
  ExpectSentPage(scene, pnm);
  EXPECT_EQ(scene.sim.count(5), 1);
  EXPECT_TRUE(scene.sim.scanner.Faults().empty());
}

// A page that ends early or carries more than announced: scanimage ends
// with an I/O error, the file holds no more than the announced page, and
// the scanner was unlocked last, its (late) answer awaited.
TEST(Scanimage, BrokenPagesFailAndUnlock) {
  if (!Available()) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  struct Case {
    const char* name;
    const char* page;
  };
  const Case cases[] = {
      {"early_end_status", "cut=9000"},
      {"two_header_only_messages", "empty-after=3"},
      {"length_field_lies", "lie=2000 lie-record=2"},
      {"trailing_data", "trailing=50000"},
      {"never_stops", "endless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(std::string("scanner version=326\nsource type=1 res=75x75x3,300x300x3\nreply unlock delay=300\n"
                            "page width=80 height=80 record=1000 ") +
                    c.page + "\n",
                frontend::Feature(0), {}, 5000);
    const int status = scene.run({"-d", kSaneName, "--format=pnm", "--mode", "24-bit Color", "--resolution", "75",
                                  "-x", "27.1", "-y", "27.1"},
                                 30);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "scanimage did not end";
    EXPECT_NE(scene.err().find("Error during device I/O"), std::string::npos) << scene.err();
    EXPECT_LE(scene.out().size(), std::string("P6\n# SANE data follows\n80 80\n255\n").size() + 80 * 80 * 3);
    std::vector<int> ids;
    for (const auto& cmd : scene.sim.scanner.Commands()) ids.push_back(cmd.id);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 5) << "unlocked last";
    const std::vector<int> replies = scene.sim.scanner.RepliesSent();
    EXPECT_NE(std::find(replies.begin(), replies.end(), 5), replies.end()) << "the unlock's answer was not awaited";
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
