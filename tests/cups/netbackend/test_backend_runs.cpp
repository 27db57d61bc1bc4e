// The backend as CUPS runs it, under both schemes, against a scripted
// network on loopback: listing, hand-over to the socket backend, the
// failures, and answers that must not reach a device line or a job.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backendrun.h"
#include "devcomm/discovery.h"

namespace {

using backendtest::kJobArgs;
using backendtest::Network;

// Two Corvane printers and a Varn printer, each from its own address; a
// stranger claiming the first printer's address; a half answer that would
// borrow an earlier printer's address; a printer of no known maker; a
// foreign service and a cut answer.
const char kScript[] = R"(answer 127.0.0.2
  instance Office
  srv
  txt IPADDRESS 127.0.0.2
  txt MACUAA 0123456789AB
  txt 1284STRID "MFG:Corvane;MDL:Alto 300;"
  txt PRINTERVIDPID 0x2A5C0101
answer 127.0.0.3
  txt IPADDRESS 127.0.0.3
  txt MACUAA "112233445566"
  txt 1284STRID "MFG:Varn;MDL:V 20;"
  txt PRINTERVIDPID 3B110202
answer 127.0.0.5
  txt IPADDRESS 127.0.0.2
  txt MACUAA FFFFFFFFFFFF
  txt PRINTERVIDPID 2A5C0101
answer 127.0.0.6
  txt MACUAA 00000000000F
  txt PRINTERVIDPID 2A5C0101
answer 127.0.0.7
  txt IPADDRESS 127.0.0.7
  txt MACUAA 777777777777
answer 127.0.0.8
  service _ipp
  txt IPADDRESS 127.0.0.8
  txt MACUAA 888888888888
  txt PRINTERVIDPID 2A5C0101
answer 127.0.0.9
  txt IPADDRESS 127.0.0.9
  txt MACUAA 999999999999
  txt PRINTERVIDPID 2A5C0101
  truncate 60
answer 127.0.0.4
  instance Lab
  txt IPADDRESS 127.0.0.4
  txt MACUAA A0B0C0D0E0F0
  txt 1284STRID "Alto \"Pro\"\nline two"
  txt PRINTERVIDPID 2A5C0103
)";

// The script holds each MACUAA as sent, and the URI shows it with the bits of every byte reversed:
// 01 becomes 80 and 23 becomes C4, so 0123456789AB is listed as 80C4A2E691D5. The number after #
// counts the lines printed under that scheme, so the Varn printer is #1 although a Corvane answer
// stands before it in the script.
TEST(NetbackendRun, ListingUnderEachSchemeShowsItsMakersPrinters) {
  struct {
    const char* scheme;
    const char* lines;
  } cases[] = {
      {"cvnet",
       "network cvnet://80C4A2E691D5 \"Corvane MFG:Corvane;MDL:Alto 300;\" \"Corvane Network Printer #1 "
       "(80C4A2E691D5)\" \"MFG:Corvane;MDL:Alto 300;\" \"127.0.0.2\"\n"
       "network cvnet://050D030B070F \"Corvane Alto Pro line two\" \"Corvane Network Printer #2 (050D030B070F)\" "
       "\"Alto Pro line two\" \"127.0.0.4\"\n"},
      {"vrnet",
       "network vrnet://8844CC22AA66 \"Varn MFG:Varn;MDL:V 20;\" \"Varn Network Printer #1 (8844CC22AA66)\" "
       "\"MFG:Varn;MDL:V 20;\" \"127.0.0.3\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    Network net(kScript);
    const cvntest::RunResult r = net.run(c.scheme);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.lines, r.out);
    // This has to be an ASSERT: the next line reads queries()[0], which does not exist when no
    // query came.
    ASSERT_EQ(1u, net.responder().queries().size());
    EXPECT_EQ(discoveryresponder::Bytes(cvn::discovery::kQuery, cvn::discovery::kQuery + cvn::discovery::kQuerySize), net.responder().queries()[0].bytes);
  }
}

TEST(NetbackendRun, OneArgumentThatIsNotTheVersionSwitchLists) {
  Network net(kScript);
  const cvntest::RunResult r = net.run("cvnet", {"x"});
  EXPECT_EQ(0, r.status);
  // One line per device: the two Corvane printers of the script, and no line for the Varn printer.
  EXPECT_EQ(2, std::count(r.out.begin(), r.out.end(), '\n'));
}

TEST(NetbackendRun, VersionSwitch) {
  Network net("");
  for (const char* arg : {"-v", "-version"}) {
    const cvntest::RunResult r = net.run("cvnet", {arg});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("2.2\n", r.out);
    // The responder lives through both switches, so this count covers the runs so far: neither may
    // send a query.
    EXPECT_EQ(0u, net.responder().queries().size());
  }
}

TEST(NetbackendRun, JobFindsThePrinterByMacAndHandsOverToTheSocketBackend) {
  struct {
    const char* scheme;
    const char* uri;
    const char* settings;
    const char* target;
    std::size_t queries;
  } cases[] = {
      {"cvnet", "cvnet://80C4A2E691D5", "", "socket://127.0.0.2", 1},
      {"cvnet", "cvnet://050D030B070F", "DevicePort=9101\n", "socket://127.0.0.4:9101", 1},
      {"vrnet", "vrnet://8844CC22AA66", "", "socket://127.0.0.3", 1},
      {"cvnet", "cvnet://127.0.0.9", "", "socket://127.0.0.9", 0},  // an address needs no discovery
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    Network net(kScript, c.settings);
    const cvntest::RunResult r = net.run(c.scheme, kJobArgs, c.uri);
    EXPECT_EQ(0, r.status) << r.err;
    // The recorder prints what it was started with, so this checks that the target replaces the
    // cvnet or vrnet URI both as argv[0] and in DEVICE_URI, and that the five job arguments pass
    // unchanged and in order.
    EXPECT_EQ(std::string("argv0=") + c.target + "\nDEVICE_URI=" + c.target +
                  "\narg=42\narg=alice\narg=report\narg=1\narg=media=a4\n",
              r.out);
    EXPECT_EQ(c.queries, net.responder().queries().size());
  }
}

// 0123456789AB is the first printer's MAC as sent, not as listed, so it must not match.
// FFFFFFFFFFFF reads the same after bit reversal, and 0000000000F0 is the reversed form of
// 00000000000F, so these two fail because of the answers' addresses and not because of the
// notation.
TEST(NetbackendRun, JobWithoutItsPrinterFails) {
  struct {
    const char* why;
    const char* uri;
  } cases[] = {
      {"nobody has the MAC", "cvnet://0123456789AB"},
      {"only a stranger claims it", "cvnet://FFFFFFFFFFFF"},
      {"its answer had no address", "cvnet://0000000000F0"},
      {"a printer of the other maker", "cvnet://8844CC22AA66"},
      {"an address that does not read", "cvnet://999.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Network net(kScript);
    const cvntest::RunResult r = net.run("cvnet", kJobArgs, c.uri);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out) << "the socket backend must not start";
    EXPECT_NE(std::string::npos, r.err.find("ERROR: No printer with the address")) << r.err;
  }
}

// The last argument replaces CUPS_SERVERBIN with a directory that Network does not fill, unlike
// serverbin, where it puts the recorder. The URI holds an address, so discovery cannot be the
// reason for the failure.
TEST(NetbackendRun, SocketBackendThatCannotStartFailsTheJob) {
  Network net(kScript);
  const cvntest::RunResult r = net.run("cvnet", kJobArgs, "cvnet://127.0.0.2", net.dir().File("empty"));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("ERROR: Unable to start the socket backend " + net.dir().File("empty") +
                                          "/backend/socket"))
      << r.err;
}

TEST(NetbackendRun, SettingsProblemsAreWarnedAndDefaultsKept) {
  Network net(kScript, "DevicePort=none\n");
  const cvntest::RunResult r = net.run("cvnet", kJobArgs, "cvnet://127.0.0.2");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.err.find("WARNING: netbackend settings: line 7: DevicePort")) << r.err;
  // The newline right after the address proves that no port was appended, which is the behaviour
  // without DevicePort.
  EXPECT_NE(std::string::npos, r.out.find("DEVICE_URI=socket://127.0.0.2\n"));
}

}  // namespace
