// The six exchanges against the simulated adapter: attempts, waits, the
// rule that judges each reply, and what they print.
#include <gtest/gtest.h>

#include "adaptersim/adaptersim.h"
#include "airsetup/sendconfig.h"
#include "airsetup/wnpagenerator.h"
#include "airsetuptest.h"

namespace {

using adaptersim::AdapterSim;
using adaptersim::Answer;
using adaptersim::Request;
using airsetuptest::Bytes;

// The exchanges share this signature, request bytes and their length in and an int out, so one
// table can hold them as member pointers and one loop can call them.
typedef int (sendConfig::*ExchangeFn)(const unsigned char*, int);

struct ExchangeCase {
  const char* name;
  Request kind;
  std::vector<Answer> answers;  // empty: the working adapter
  // The meaning depends on the exchange: silence gives -1 for the configuration but 1 for the
  // others, and the trouble-code query returns the code itself, such as 7.
  int result;
  // Counted from what the simulator received, not from anything the exchange reports.
  size_t attempts;
  std::string out;
  std::string err;
};

// Per request: its fixed packet (none for the configuration) and exchange.
struct Wiring {
  Request kind;
  int fixed;  // a wnpaGenerator::Fixed, or -1
  ExchangeFn exchange;
};
// A request kind without a row here gets the first row from wiringOf, so a new kind needs its own
// row to be run through its own exchange.
const Wiring kWiring[] = {
    {Request::Configuration, -1, &sendConfig::setConfig},
    {Request::Reset, wnpaGenerator::RESET, &sendConfig::resetINA},
    {Request::NetworkName, wnpaGenerator::QUERY_SSID, &sendConfig::getSSID},
    {Request::TroubleCode, wnpaGenerator::QUERY_TROUBLE_CODE, &sendConfig::getTroubleCode},
    {Request::Address, wnpaGenerator::QUERY_IP, &sendConfig::getIP},
    {Request::AdapterDescriptor, wnpaGenerator::QUERY_ADAPTER_DESCRIPTOR, &sendConfig::getAdapterDescriptor},
};

const Wiring& wiringOf(Request kind) {
  for (const Wiring& w : kWiring)
    if (w.kind == kind) return w;
  return kWiring[0];
}

// The wrapped request of `kind`.
Bytes requestFor(Request kind) {
  configDetails settings;
  // The generator works through a pointer to the settings, so they must outlive it. The default
  // security is "None", so building the configuration asks for no password.
  wnpaGenerator g(&settings);
  int fixed = wiringOf(kind).fixed;
  if (fixed < 0)
    g.buildConfiguration();
  else
    g.buildFixed(static_cast<wnpaGenerator::Fixed>(fixed));
  return g.packet();
}

TEST(AirsetupExchanges, AttemptsAndOutcomes) {
  const uint8_t D4 = Answer::kErrorFlag;
  const Answer none = Answer::silence();
  auto p = [](Bytes b, uint8_t flag = Answer::kReplyFlag) { return Answer::payload(b, flag); };
  // Silence uses up the attempts: 1 for the configuration, 2 for a reset, 4 for the trouble code,
  // 6 for the descriptor, 7 for the name and the address. An error flag ends an exchange at once
  // with -1, except for the reset and the descriptor, which ignore it. A nonzero trouble code is
  // asked for again and the last reply counts: 3, 3, 5, then silence gives 5.
  const ExchangeCase cases[] = {
      {"configuration accepted", Request::Configuration, {}, 0, 1, "", ""},
      {"configuration refused, not repeated", Request::Configuration, {p({0x00})}, 1, 1, "", ""},
      {"configuration unanswered", Request::Configuration, {none}, -1, 1, "", ""},
      {"configuration error flag", Request::Configuration, {p({0x01}, D4)}, -1, 1, "", ""},
      {"short reply ending in 1", Request::Configuration, {Answer::raw({0xA5, 0x00, 0x01})}, 0, 1, "", ""},
      {"error flag in a bare 4 bytes", Request::Configuration, {Answer::raw({0xA5, 0x00, 0x01, 0xD4})}, -1, 1, "", ""},
      {"reset unanswered", Request::Reset, {none}, 1, 2, "", ""},
      {"reset accepted the second time", Request::Reset, {p({0x00}), p({0x01})}, 0, 2, "", ""},
      {"reset ignores the error flag", Request::Reset, {p({0x01}, D4)}, 0, 1, "", ""},
      {"descriptor", Request::AdapterDescriptor, {}, 0, 1, "", ""},
      {"descriptor unanswered", Request::AdapterDescriptor, {none}, 1, 6, "", ""},
      {"descriptor ignores the error flag", Request::AdapterDescriptor, {p({0x2D}, D4)}, 0, 1, "", ""},
      {"no trouble", Request::TroubleCode, {}, 0, 1, "", ""},
      {"trouble 7 four times", Request::TroubleCode, {p({0x07})}, 7, 4, "", ""},
      {"trouble cleared on the third", Request::TroubleCode, {p({0x07}), p({0x07}), p({0x00})}, 0, 3, "", ""},
      {"last reply that came counts", Request::TroubleCode, {p({0x03}), p({0x03}), p({0x05}), none}, 5, 4, "", ""},
      {"trouble error flag", Request::TroubleCode, {p({0x07}, D4)}, -1, 1, "", ""},
      {"trouble unanswered", Request::TroubleCode, {none}, 1, 4, "",
       "airsetup: the network adapter did not answer the trouble-code query\n"},
      {"network name", Request::NetworkName, {}, 0, 1, "home\n", ""},
      {"network name up to its zero", Request::NetworkName, {p({'a', 'b', 0, 'c'})}, 0, 1, "ab\n", ""},
      {"network name to the reply's end", Request::NetworkName, {p({'a', 'b'})}, 0, 1, "ab\n", ""},
      // A terminal escape (clear screen, bell) in the name is shown as blanks.
      {"network name with control characters", Request::NetworkName,
       {p({'a', 0x1B, '[', '2', 'J', 0x07, 'b', 0x7F, '\n', 0xC3, 0xBC, 0})}, 0, 1, "a [2J b  \xC3\xBC\n", ""},
      {"no text after the echo", Request::NetworkName, {Answer::raw(Bytes(20, 0x41))}, 1, 7, "", ""},
      {"network name error flag", Request::NetworkName, {p({'x', 0}, D4)}, -1, 1, "", ""},
      {"network name unanswered", Request::NetworkName, {none}, 1, 7, "", ""},
      {"address", Request::Address, {}, 0, 1, "192.168.1.5\n", ""},
      {"address after zeros", Request::Address, {p({0, 0, 0, 0}), p({10, 0, 0, 2})}, 0, 2, "10.0.0.2\n", ""},
      {"address zeros", Request::Address, {p({0, 0, 0, 0})}, 1, 7, "", ""},
      {"address too short", Request::Address, {Answer::raw({1, 2, 3})}, 1, 7, "", ""},
      {"address error flag", Request::Address, {p({10, 0, 0, 2}, D4)}, -1, 1, "", ""},
  };
  // A reply may be read until this long after the wait; a simulator thread
  // held up on a loaded machine must still make it into its own attempt.
  airsetuptest::ShortWaits waits(150);
  for (const ExchangeCase& c : cases) {
    // A new simulator for each row keeps scripts from carrying over and starts the count of
    // received requests at zero.
    AdapterSim sim;
    ASSERT_TRUE(sim.ok());
    if (!c.answers.empty()) sim.script(c.kind, c.answers);
    Bytes request = requestFor(c.kind);
    // Redirected only once the request is built, so the captured texts belong to the exchange.
    airsetuptest::Redirect out(1), err(2);
    int result;
    {
      // The inner scope destroys the exchange object before the received requests and the output
      // are examined, so work done in its destructor is included.
      sendConfig exchange(sim.path());
      // The parentheses are needed because a call binds tighter than the member-pointer operator.
      result = (exchange.*wiringOf(c.kind).exchange)(request.data(), static_cast<int>(request.size()));
    }
    EXPECT_EQ(result, c.result) << c.name;
    std::vector<adaptersim::Received> got = sim.received();
    EXPECT_EQ(got.size(), c.attempts) << c.name;
    // A repeated attempt must send the same bytes as the first. With nothing received this loop
    // checks nothing, so the count above has to catch that case.
    for (const auto& r : got) EXPECT_EQ(r.bytes, request) << c.name;
    EXPECT_EQ(out.text(), c.out) << c.name;
    EXPECT_EQ(err.text(), c.err) << c.name;
  }
}

}  // namespace
