// The device object's property queries against the simulated printer: the
// query-all exchange with its error check as golden event sequences, the
// colour-correction fetches, power save, serial number and firmware
// version.
#include <gtest/gtest.h>

#include <functional>

#include "cartproperties.h"
#include "deviceprops.h"
#include "hostdevtest.h"

namespace {

using hostdevtest::Rig;
using hostdevtest::Scale;
using hostdevtest::TestHDC;
using printersim::Bytes;

// Each test gives a simulated printer a scenario of canned answers, opens the device object on it
// through a Rig, makes its calls and compares return values, raised events and the requests the
// printer saw. The table tests build a new Rig for each row, so events and request counts start
// from zero there. Within a row the scenario must have parsed before the device is opened, and the
// device must be open before the call. The last test feeds the scenario parser directly, without a
// device.
const unsigned kCommError = ERROR_PRINTER_COMMUNICATION;
// A busy reply is also the printer's busy alert.
const std::vector<unsigned> kBusy = {ALERT_BUSY};

// A printer that answers every query: product identifier 1, no alert, and
// the colour-correction requests echoed without data.
std::string queryAll(const std::string& triplets) { return "on 03 01\n  triplets 13=01 " + triplets + "\n"; }

// An empty events list means that no check ran; checked({}) means that one ran and found nothing.
struct CheckCase {
  const char* name;
  std::string scenario;
  HDCResult result;
  std::vector<unsigned> events;
};

// Puts the start and end events around a check's findings, so that a row lists the findings alone:
// checked({0x2E9103}) becomes ERROR_START, 0x2E9103, ERROR_END.
std::vector<unsigned> checked(std::vector<unsigned> inner) {
  inner.insert(inner.begin(), ERROR_START);
  inner.push_back(ERROR_END);
  return inner;
}

// A failed query-all returns its own result and skips the check. Once a reply is accepted the
// result stays HDC_SUCCESS, even without a product identifier, and whatever the check finds is
// told through events alone.
TEST(HDCProperties, ErrorChecksAsEventSequences) {
  // Most printers here answer the query-all; its reply must not miss a wait
  // shortened too far on a loaded machine.
  Scale scale(100);
  // Two good cartridges, so the ink rows raise no cartridge event of their own. With black ink
  // (427) at 00, the value in 117 decides: 06 gives 0x2F5034, 07 gives 0x2E5035 and 05 gives
  // nothing. The trailing space lets a row append more triplets.
  const std::string blackAndTricolour = "110=35 11B=01 120=5F 12B=02 ";
  // In the alert rows the second byte of triplet 12 becomes the low byte of the event and the
  // first byte picks the one above it: 20,5C gives 0x2E945C, and 40,12 gives 0x2E9312. The last
  // row shows the stop rule: the missing product identifier is reported, then the fatal 0x2F9005,
  // and the printer status 03 and cartridge 110=20 that would follow are dropped, though ERROR_END
  // still comes.
  const CheckCase cases[] = {
      {"query-all time-out: no check", "default silent\n", HDC_WAITEXCEEDED, {}},
      {"busy: no check", "on 03 01\n  busy\n", HDC_BUSY, kBusy},
      {"refused: no check", "on 03 01\n  frame D0 03 01\n", HDC_COMMANDERROR, {}},
      {"all well", queryAll(blackAndTricolour + "11=00 180=00 427=20 428=30"), HDC_SUCCESS, checked({})},
      {"product identifier 0", "on 03 01\n  triplets 13=00\n", HDC_SUCCESS, checked({kCommError})},
      {"product identifier absent", "on 03 01\n  triplets 11=00\n", HDC_SUCCESS, checked({kCommError})},
      {"service alert 20 5C: no cartridge or ink records",
       queryAll("12=20,5C 110=20 11B=01 427=00 117=06"), HDC_SUCCESS, checked({0x2E945C})},
      {"service alert 20 51 keeps the cartridge check", queryAll("12=20,51 110=35 11B=01 120=20 12B=02"),
       HDC_SUCCESS, checked({0x2E9451, 0x2E6023})},
      {"operator intervention alert", queryAll("12=80,0C"), HDC_SUCCESS, checked({0x2E900C})},
      {"warning alert", queryAll("12=40,12"), HDC_SUCCESS, checked({0x2E9312})},
      {"power-on alert", queryAll("12=01,62"), HDC_SUCCESS, checked({0x2E9662})},
      {"one alert byte is no alert", queryAll("12=80"), HDC_SUCCESS, checked({})},
      {"printhead 0x20: no cartridge or ink records", queryAll("180=20 110=20 11B=01"), HDC_SUCCESS,
       checked({0x2E7011})},
      {"printhead 0x10", queryAll("180=10"), HDC_SUCCESS, checked({0x2E7010})},
      {"printer status 0", queryAll("11=00"), HDC_SUCCESS, checked({})},
      {"printer status 6", queryAll("11=06"), HDC_SUCCESS, checked({})},
      {"printer status 3", queryAll("11=03"), HDC_SUCCESS, checked({0x2E9103})},
      {"non-Orvid black and missing second cartridge", queryAll("110=35 11B=01 120=20 12B=02"), HDC_SUCCESS,
       checked({0x2E6023})},
      {"Orvid: refused black, good tricolour", queryAll("10=01,BD 110=35 11B=01 11D=21 120=5F 12B=02 12D=00"),
       HDC_SUCCESS, checked({0x2E6022})},
      {"Orvid: invalid status of a tricolour slot", queryAll("10=01,BD 110=35 11B=01 120=5F 12B=02 12D=10"),
       HDC_SUCCESS, checked({0x2E6024})},
      {"empty black, authenticity 6", queryAll(blackAndTricolour + "117=06 427=00 428=30"), HDC_SUCCESS,
       checked({0x2F5034})},
      {"empty black, authenticity 7", queryAll(blackAndTricolour + "117=07 427=00 428=30"), HDC_SUCCESS,
       checked({0x2E5035})},
      {"empty black, authenticity 5", queryAll(blackAndTricolour + "117=05 427=00 428=30"), HDC_SUCCESS,
       checked({})},
      {"empty tricolour, authenticity 7", queryAll(blackAndTricolour + "127=07 427=10 428=00"), HDC_SUCCESS,
       checked({0x2E503B})},
      {"separate cyan, magenta, yellow, all empty",
       queryAll("110=35 11B=01 117=07 120=B1 12B=02 127=07 130=C1 13B=03 137=07 140=D1 14B=04 147=07 "
                "427=00 428=00 429=00 42A=00"),
       HDC_SUCCESS, checked({0x2E5035, 0x2E5041, 0x2E5047, 0x2E504D})},
      {"separate colours, magenta missing",
       queryAll("110=35 11B=01 120=B1 12B=02 130=20 13B=03 140=D1 14B=04"), HDC_SUCCESS, checked({0x2E6029})},
      {"photo cartridge: its ink, not the tricolour's",
       queryAll("110=35 11B=01 120=5F 12B=02 127=06 130=75 13B=03 137=06 428=00 42B=00"), HDC_SUCCESS,
       checked({0x2F5052})},
      {"a fatal second of five records ends the events",
       "on 03 01\n  triplets 12=80,05 11=03 110=20 11B=01\n", HDC_SUCCESS, checked({kCommError, 0x2F9005})},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario);
    // A scenario that doesn't parse ends the whole test here, since later comparisons would mean
    // nothing.
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    DeviceProperties props;
    EXPECT_EQ(rig.device->getDeviceProperties(&props), c.result);
    const std::vector<unsigned> events = rig.events.codes();
    // Comparing whole vectors also catches extra events and a changed order.
    EXPECT_EQ(events, c.events);
    // The query-all, then both colour-correction requests whatever happened.
    const auto requests = rig.requests();
    // Must stop the test on a wrong count, because the lines below index all three requests.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0][4], 0x03);
    EXPECT_EQ(requests[0][5], 0x01);
    // The bytes from offset 4 are command 03, sub-command 02, two data bytes and the identifier of
    // the wanted triplet: 0x116 here, 0x126 in the next request.
    EXPECT_EQ(Bytes(requests[1].begin() + 4, requests[1].begin() + 10), (Bytes{0x03, 0x02, 0x00, 0x01, 0x01, 0x16}));
    EXPECT_EQ(Bytes(requests[2].begin() + 4, requests[2].begin() + 10), (Bytes{0x03, 0x02, 0x00, 0x01, 0x01, 0x26}));
  }
}

// The colour-correction replies replace what the query-all delivered and
// reach the cartridges; a failed query-all leaves the properties as they
// were but still takes them.
TEST(HDCProperties, ColourCorrectionReachesTheCartridges) {
  Scale scale(20);
  // The query-all delivers ten bytes of AA for 116 and nothing for 126, so the first fetch has to
  // replace a value of another length and the second has to add one.
  Rig rig(queryAll("110=35 11B=01 116=AA*10 120=5F 12B=02") +
          "on 03 02 00 01\n  triplet 116=11*120\n  triplet 126=22*200\n");
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  DeviceProperties props;
  EXPECT_EQ(rig.device->getDeviceProperties(&props), HDC_SUCCESS);
  for (unsigned slot : {0u, 1u}) {
    // The test takes ownership of the cartridge object that getCart returns.
    std::unique_ptr<CartPropertiesIF> c(props.getCart(slot));
    ASSERT_NE(c, nullptr);
    unsigned size = 0;
    const unsigned char* coco = c->getCoCo(size);
    // Different lengths and fill bytes per slot make swapped replies show up.
    EXPECT_EQ(Bytes(coco, coco + size), slot == 0 ? Bytes(120, 0x11) : Bytes(200, 0x22));
  }

  // This printer ignores the query-all but answers the colour-correction requests. The call must
  // still return the query-all's time-out, although the three bytes for 116 have arrived.
  Rig silent("on 03 01\n  silent\non 03 02 00 01\n  triplet 116=55*3\n");
  ASSERT_EQ(silent.device->open(), HDC_SUCCESS);
  DeviceProperties kept;
  EXPECT_EQ(silent.device->getDeviceProperties(&kept), HDC_WAITEXCEEDED);
  EXPECT_EQ(kept.getPropertyLength(0x116), 3);
  // Still 0, because the reply that would have carried the identifier never came.
  EXPECT_EQ(kept.getPrinterProductIdentifier(), 0u);
}

// The simulated printer's duplex unit: "duplex unit" fits one, "duplex none"
// takes it out, whatever the query-all reply's triplets say; without the
// setting the triplets decide. A printer without one refuses two-sided job
// parameters.
TEST(PrinterSimDuplexer, TheSettingDecidesWhatThePrinterReportsAndTakes) {
  const struct {
    const char* setting;
    const char* duplexer;  // the reply's own triplet
    // What getDuplexerSupport must return after the query-all.
    unsigned reported;
    HDCResult twoSided;
  } cases[] = {
      {"", "521=01", 1, HDC_SUCCESS},
      {"", "", 0, HDC_SUCCESS},
      {"duplex unit\n", "", 1, HDC_SUCCESS},
      {"duplex unit\n", "521=00,00", 1, HDC_SUCCESS},
      {"duplex none\n", "521=01", 0, HDC_FAILED},
  };
  Scale scale(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + c.duplexer);
    // The setting comes first, then the query-all rule, then a rule that accepts job parameters by
    // echoing them with 30 at offset 8, the value passed as 0x30 below.
    Rig rig(c.setting + queryAll(std::string("110=35 11B=01 ") + c.duplexer + " 52B=02") + "on 04 03\n  echo 8=30\n");
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    DeviceProperties props;
    EXPECT_EQ(rig.device->getDeviceProperties(&props), HDC_SUCCESS);
    EXPECT_EQ(props.getDuplexerSupport(), c.reported);
    // The same in each row: the duplex setting must leave the neighbouring triplet 52B alone.
    EXPECT_EQ(props.getPaperPath(), 2u);
    EXPECT_EQ(rig.device->setupJobParameters(2, 1, 0x30, 3), c.twoSided);
    // The same call with 0 as its last argument passes in each row, so the refusal above is due to
    // two-sided printing and leaves the device usable.
    EXPECT_EQ(rig.device->setupJobParameters(2, 1, 0x30, 0), HDC_SUCCESS);
  }
}

// A properties object of another kind, or none, is refused before anything
// goes to the printer.
TEST(HDCProperties, ForeignPropertiesAreRefused) {
  Rig rig("");
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  hostdevtest::ForeignProperties foreign;
  EXPECT_EQ(rig.device->getDeviceProperties(&foreign), HDC_FAILED);
  EXPECT_EQ(rig.device->getDeviceProperties(nullptr), HDC_FAILED);
  EXPECT_EQ(rig.device->getCocoData(1, &foreign), HDC_FAILED);
  // Counted after all three calls, so none of them may have sent a request before checking its
  // argument.
  EXPECT_EQ(rig.adapter->writes(), 0u);
  EXPECT_TRUE(rig.events.codes().empty());
}

// One printer answer to a text query and the outcome expected from it.
struct OpCase {
  const char* name;
  std::string scenario;
  HDCResult result;
  std::string text;  // the text operations' output ("old": untouched)
  std::vector<unsigned> events;
};

// Runs one text query per row on a new device. The text starts as "old" so that an output left
// alone on failure can be told from one set to an empty string on success.
void runTextCases(const std::function<HDCResult(TestHDC&, std::string&)>& op, const std::vector<OpCase>& cases) {
  Scale scale(20);
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    std::string text = "old";
    EXPECT_EQ(op(*rig.device, text), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(rig.events.codes(), c.events);
    // One request even after a busy or failed answer: the operation doesn't retry.
    EXPECT_EQ(rig.requests().size(), 1u);
  }
}

// The bytes are taken as ASCII: 43,4E,34,32 reads CN42. In the row past the frame, the triplet
// claims 9 bytes but 2 follow. A D8 frame for another command is a command error, while one for 02
// 02 counts as the answer and then fails for want of a triplet.
TEST(HDCProperties, SerialNumber) {
  runTextCases([](TestHDC& d, std::string& s) { return d.getSerialNumber(s); },
               {
                   {"text", "on 02 02\n  triplet 02=43,4E,34,32\n", HDC_SUCCESS, "CN42", {}},
                   {"size 0", "on 02 02\n  triplet 02=\n", HDC_SUCCESS, "", {}},
                   {"size past the frame", "on 02 02\n  echo 8=00,02,09,43,4E\n", HDC_FAILED, "old", {}},
                   {"no triplet", "on 02 02\n  echo\n", HDC_FAILED, "old", {}},
                   {"busy", "on 02 02\n  busy\n", HDC_BUSY, "old", kBusy},
                   {"not supported", "on 02 02\n  frame D8 09 09\n", HDC_COMMANDERROR, "old", {}},
                   {"flagged match without triplet", "on 02 02\n  frame D8 02 02\n", HDC_FAILED, "old", {}},
                   {"silence", "default silent\n", HDC_WAITEXCEEDED, "old", {}},
               });
}

// Each of the four bytes is printed in decimal with at least two digits: 01 0A 10 FF gives 01, 10,
// 16, 255. A reply to another sub-command is passed over, so that row runs into the time-out.
TEST(HDCProperties, FirmwareVersion) {
  runTextCases([](TestHDC& d, std::string& s) { return d.getFWVersion(s); },
               {
                   {"01 0A 10 FF", "on 02 01\n  triplet 01=01,0A,10,FF\n", HDC_SUCCESS, "011016255", {}},
                   {"zeros", "on 02 01\n  triplet 01=00,00,00,00\n", HDC_SUCCESS, "00000000", {}},
                   {"too short for the version", "on 02 01\n  triplet 01=01,0A,10\n", HDC_FAILED, "old", {}},
                   {"serial number reply is no match", "on 02 01\n  frame 40 02 02 00 00 00 02 00\n",
                    HDC_WAITEXCEEDED, "old", {}},
                   {"busy", "on 02 01\n  busy\n", HDC_BUSY, "old", kBusy},
               });
}

// Unlike the property query, silence here returns HDC_FAILED and raises a communication error.
// Busy and rejected answers keep their own results.
TEST(HDCProperties, PowerSave) {
  struct Case {
    const char* name;
    const char* scenario;
    bool hangUpFirst;  // a loop-back the printer answers by going away
    HDCResult result;
    std::vector<unsigned> events;
    // Null where no log text is checked.
    const char* logLine;
  };
  const Case cases[] = {
      {"answered", "on 03 01\n  triplets 10=01\n", false, HDC_SUCCESS, {},
       "successfully written the command. waiting for response"},
      {"other data bytes are no match", "on 03 01\n  echo 7=01\n", false, HDC_FAILED, {kCommError},
       "not a powersaveon response"},
      {"busy", "on 03 01\n  busy\n", false, HDC_BUSY, kBusy, "got a response"},
      {"rejected", "on 03 01\n  frame D0 09 09\n", false, HDC_COMMANDERROR, {}, nullptr},
      {"silence", "default silent\n", false, HDC_FAILED, {kCommError}, "wait exceeded exiting"},
      {"printer gone", "on 00 01\n  disconnect\n", true, HDC_FAILED, {kCommError},
       "call failed returning HDC_FAILED"},
  };
  Scale scale(2);
  hostdevtest::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    if (c.hangUpFirst) rig.device->dataLoopBack();
    // Events raised by open or the loop-back are counted here and skipped below, so that the row
    // is judged by powerSaveOn alone.
    const size_t before = rig.events.codes().size();
    // The capture is shared by all rows; without clearing it, a line logged earlier could satisfy
    // this row.
    log.clear();
    EXPECT_EQ(rig.device->powerSaveOn(), c.result);
    const std::vector<unsigned> all = rig.events.codes();
    EXPECT_EQ(std::vector<unsigned>(all.begin() + static_cast<long>(before), all.end()), c.events);
    if (c.logLine) {
      EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
    }
  }
}

// The simulator's triplet replies refuse what no printer could send.
TEST(PrinterSimTriplets, MalformedTripletsNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"on 03 01\n  triplets 10=01 12345=00\n", "line 2: expected ID=HH[,HH*N...]: 12345=00"},
      {"on 03 01\n  triplets 10=FF*200,FF*56\n", "line 2: a triplet holds at most 255 bytes: 10=FF*200,FF*56"},
      {"on 03 01\n  triplets 10=00*0\n", "line 2: HH*N takes 1 to 255 copies: 00*0"},
      {"on 03 01\n  triplets 10=01,\n", "line 2: not a hex byte: "},
      {"on 02 01\n  triplet 01=00 02=00\n", "line 2: triplet takes one ID=VALUE"},
  };
  for (const auto& c : cases) {
    printersim::Scenario sc;
    std::string error;
    EXPECT_FALSE(printersim::parseScenario(c.first, sc, error)) << c.first;
    EXPECT_EQ(error, c.second);
  }
}

}  // namespace
