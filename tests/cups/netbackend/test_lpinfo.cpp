// `lpinfo -v` through a private cupsd whose ServerBin holds the backend
// under its scheme, with the backend's settings passed by SetEnv.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "backendrun.h"
#include "privatecupsd.h"

namespace {

const char kScript[] = R"(answer 127.0.0.2
  txt IPADDRESS 127.0.0.2
  txt MACUAA 0123456789AB
  txt 1284STRID "MFG:Corvane;MDL:Alto 300;"
  txt PRINTERVIDPID 2A5C0101
)";

// Starts cupsd with the settings passed by SetEnv, proves with a probe
// backend that they reach the backends (else the network backend would
// query the devices' own broadcast address), then installs the backend.
void startWithBackend(backendtest::Network& net, privatecupsd::PrivateCupsd& cupsd) {
  // As root cupsd runs backends as "lp", which must read the settings.
  chmod(net.dir().path().c_str(), 0755);
  chmod(net.settingsPath().c_str(), 0644);
  privatecupsd::Options options;
  options.backends = {{ENV_PROBE, "envprobe"}};
  options.environment = {{"CVN_NETBACKEND_CONF", net.settingsPath()}};
  std::string error;
  ASSERT_TRUE(cupsd.start(options, error)) << error;
  const cvntest::RunResult p = cupsd.runClient("lpinfo", {"-v"});
  ASSERT_EQ("direct envprobe:" + net.settingsPath() + "\n", p.out) << p.err << cupsd.errorLog();
  ASSERT_TRUE(cupsd.installBackend(std::string(BACKEND_DIR) + "/cvnet", "cvnet"));
}

TEST(NetbackendLpinfo, PrivateCupsdListsTheNetworkPrinter) {
  backendtest::Network net(kScript);
  privatecupsd::PrivateCupsd cupsd;
  ASSERT_NO_FATAL_FAILURE(startWithBackend(net, cupsd));
  const cvntest::RunResult r = cupsd.runClient("lpinfo", {"-v"});
  EXPECT_EQ(0, r.status) << r.err << cupsd.errorLog();
  EXPECT_NE(std::string::npos, r.out.find("network cvnet://80C4A2E691D5\n")) << r.out << cupsd.errorLog();
  const cvntest::RunResult l = cupsd.runClient("lpinfo", {"-l", "-v"});
  EXPECT_NE(std::string::npos, l.out.find("make-and-model = Corvane MFG:Corvane;MDL:Alto 300;")) << l.out;
  EXPECT_NE(std::string::npos, l.out.find("info = Corvane Network Printer #1 (80C4A2E691D5)")) << l.out;
  // CUPS matches drivers by the device ID: the printer's own, not its address.
  EXPECT_NE(std::string::npos, l.out.find("device-id = MFG:Corvane;MDL:Alto 300;\n")) << l.out;
  EXPECT_NE(std::string::npos, l.out.find("location = 127.0.0.2\n")) << l.out;
}

TEST(NetbackendLpinfo, LinesArriveBeforeTheBudgetEnds) {
  // A budget longer than lpinfo's time limit: the line is printed as the
  // answer arrives, not when the budget is spent.
  backendtest::Network net(kScript, "DiscoveryBudgetMs=20000\n");
  privatecupsd::PrivateCupsd cupsd;
  ASSERT_NO_FATAL_FAILURE(startWithBackend(net, cupsd));
  const cvntest::RunResult r = cupsd.runClient("lpinfo", {"--timeout", "2", "-v"});
  EXPECT_NE(std::string::npos, r.out.find("network cvnet://80C4A2E691D5\n")) << r.out << cupsd.errorLog();
}

}  // namespace
