// The discovery query, the answer reader and its checks, built against
// answers from the scripted responder's own packet builder.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devcomm/discovery.h"
#include "responder.h"

namespace d = cvn::discovery;
using discoveryresponder::Bytes;
using discoveryresponder::Reply;

namespace {

constexpr int kCorvaneId = 0x2A5C;
constexpr int kVarnId = 0x3B11;

// Both vendor ids are set, so a PRINTERVIDPID string can yield a manufacturer name; scannerSide
// decides whether ADAPTERNAME is read as the model.
d::ParseOptions options(bool scannerSide = false) {
  d::ParseOptions o;
  o.vendors.corvane = kCorvaneId;
  o.vendors.varn = kVarnId;
  o.adapterNameIsModel = scannerSide;
  return o;
}

Reply reply(std::vector<std::string> strings) {
  Reply r;
  r.strings = std::move(strings);
  return r;
}

// Keeps the first datagram only. The reply must produce at least one, since front() on an empty
// vector is undefined.
Bytes bytesOf(const Reply& r) { return discoveryresponder::datagramsOf(r).front(); }

// The MACUAA value has its bits in mirrored order within each byte: 01 23 45 67 89 AB is reported
// as 80 C4 A2 E6 91 D5, which the tables below expect.
const std::vector<std::string> kFull = {"IPADDRESS 10.1.2.3", "MACUAA 0123456789AB", "1284STRID MFG:Corvane;MDL:Alto;",
                                        "PRINTERVIDPID 2A5C0101"};

TEST(DiscoveryQuery, BytesAreTheHostConfigQuestion) {
  // Twelve header bytes with a question count of 1, then the name as length-prefixed labels (0x0C
  // for the twelve characters of _host-config, 0x04, 0x05) closed by a zero, then type 0x21 (SRV)
  // and class 1 (IN): 12 + 13 + 5 + 6 + 1 + 4 = 41 bytes.
  const std::uint8_t expected[41] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x0C, '_',  'h',  'o',  's',  't',  '-',  'c',  'o',  'n',
                                     'f',  'i',  'g',  0x04, '_',  'u',  'd',  'p',  0x05, 'l',  'o',
                                     'c',  'a',  'l',  0x00, 0x00, 0x21, 0x00, 0x01};
  // Has to stop the test on a mismatch, because the memcmp below reads sizeof(expected) bytes from
  // kQuery.
  ASSERT_EQ(d::kQuerySize, sizeof(expected));
  EXPECT_EQ(0, std::memcmp(d::kQuery, expected, sizeof(expected)));
}

// answer and txtUsed are separate on purpose: a datagram can count as an answer and still carry no
// usable TXT record, as the foreign service and SRV only rows show.
struct PacketCase {
  const char* name;
  Bytes packet;
  bool answer;   // parseAnswer's result
  bool txtUsed;
  std::string ip, mac, model, manufacturer;
};

// Sets the top bit of byte 2, the DNS flag that marks a response. It works on a copy, which must
// hold at least three bytes.
Bytes withQr(Bytes b) {
  b[2] |= 0x80;
  return b;
}

std::vector<PacketCase> packetCases() {
  std::vector<PacketCase> c;
  c.push_back({"own query", Bytes(d::kQuery, d::kQuery + d::kQuerySize), false, false, "", "", "", ""});
  // The pair of rows fixes the length limit: twelve bytes, a bare DNS header, are refused, while
  // thirteen are accepted even though no record follows.
  c.push_back({"twelve bytes", withQr(Bytes(12, 0)), false, false, "", "", "", ""});
  c.push_back({"header only", withQr(Bytes(13, 0)), true, false, "", "", "", ""});
  c.push_back({"full answer", bytesOf(reply(kFull)), true, true, "10.1.2.3", "80C4A2E691D5", "MFG:Corvane;MDL:Alto;",
               "Corvane"});
  // The question and the SRV record stand ahead of the TXT record, so the reader has to step over
  // both to reach the same values as in the full answer.
  Reply srvFirst = reply(kFull);
  srvFirst.srv = true;
  srvFirst.question = true;
  c.push_back({"question, SRV then TXT", bytesOf(srvFirst), true, true, "10.1.2.3", "80C4A2E691D5",
               "MFG:Corvane;MDL:Alto;", "Corvane"});
  Reply quoted = reply({"MACUAA \"0123456789AB\"", "IPADDRESS \"10.0.0.5\""});
  c.push_back({"quoted values", bytesOf(quoted), true, true, "10.0.0.5", "80C4A2E691D5", "", ""});
  c.push_back({"Varn vendor id", bytesOf(reply({"PRINTERVIDPID 3b11ABCD"})), true, true, "", "", "", "Varn"});
  c.push_back({"unknown vendor id", bytesOf(reply({"PRINTERVIDPID 12340000"})), true, true, "", "", "", ""});
  c.push_back({"string without blank", bytesOf(reply({"IPADDRESS", "IPADDRESS10.0.0.1"})), true, true, "", "", "", ""});
  c.push_back({"keys by case", bytesOf(reply({"ipaddress 10.0.0.1", "MacUaa 0123456789AB"})), true, true, "", "", "",
               ""});
  c.push_back({"ignored keys", bytesOf(reply({"ADAPTERNAME Net", "MDNSNAME x", "IPNAME host"})), true, true, "", "",
               "", ""});
  // Text around the device id is dropped. The manufacturer stays empty despite MFG:X, as this
  // reply has no PRINTERVIDPID string.
  c.push_back({"device id after a prefix", bytesOf(reply({"1284STRID junk \"MFG:X;MDL:Y;\" tail"})), true, true, "",
               "", "MFG:X;MDL:Y;", ""});
  Reply foreign = reply(kFull);
  foreign.service = "_ipp";
  c.push_back({"foreign service", bytesOf(foreign), true, false, "", "", "", ""});
  Reply noTxt = reply(kFull);
  noTxt.srv = true;
  noTxt.txt = false;
  c.push_back({"SRV only", bytesOf(noTxt), true, false, "", "", "", ""});
  // The TXT record is cut inside the MAC string: what came before counts.
  Bytes cut = bytesOf(reply(kFull));
  const std::size_t macAt = std::string(cut.begin(), cut.end()).find("MACUAA");
  // Leaves only MACU of a 19-character string. The address before it is kept; the MAC, the model
  // and the vendor id are lost.
  cut.resize(macAt + 4);
  c.push_back({"truncated TXT", cut, true, true, "10.1.2.3", "", "", ""});
  Bytes noRoom = bytesOf(reply({"IPADDRESS 10.1.2.3"}));
  // The one string takes 19 bytes, 18 characters and its length byte. Three more remove the
  // two-byte data length and the last byte of the time to live.
  noRoom.resize(noRoom.size() - 19 - 3);  // inside the time to live
  c.push_back({"truncated record header", noRoom, true, false, "", "", "", ""});
  return c;
}

TEST(DiscoveryAnswer, PacketsAsTable) {
  for (const PacketCase& t : packetCases()) {
    SCOPED_TRACE(t.name);
    d::Answer a;
    EXPECT_EQ(t.answer, d::parseAnswer(t.packet.data(), t.packet.size(), options(), a));
    EXPECT_EQ(t.txtUsed, a.txtUsed);
    EXPECT_EQ(t.ip, a.ip);
    EXPECT_EQ(t.mac, a.mac);
    EXPECT_EQ(t.model, a.model);
    EXPECT_EQ(t.manufacturer, a.manufacturer);
  }
}

TEST(DiscoveryAnswer, EveryDatagramStartsFromAnEmptyRecord) {
  // The same object serves both calls, so an address or model left over from the first datagram
  // would show up in the second result.
  d::Answer a;
  const Bytes first = bytesOf(reply(kFull));
  ASSERT_TRUE(d::parseAnswer(first.data(), first.size(), options(), a));
  const Bytes macOnly = bytesOf(reply({"MACUAA 112233445566"}));
  ASSERT_TRUE(d::parseAnswer(macOnly.data(), macOnly.size(), options(), a));
  EXPECT_EQ("", a.ip);
  EXPECT_EQ("", a.model);
  EXPECT_EQ(d::Verdict::NoAddress, d::check(a, nullptr));
}

TEST(DiscoveryAnswer, OnlyTheFirstServiceTxtRecordCounts) {
  // Two TXT records of the service in one datagram: the second is not read.
  Bytes twice = bytesOf(reply({"IPADDRESS 10.0.0.1"}));
  const Bytes second = bytesOf(reply({"IPADDRESS 10.0.0.2"}));
  // Skips the second datagram's 12-byte DNS header, so that only its record is appended.
  twice.insert(twice.end(), second.begin() + 12, second.end());
  // Low byte of the answer count. Without raising it, the reader could stop after one record just
  // because of the count, and the test would prove nothing.
  twice[7] = 2;
  d::Answer a;
  ASSERT_TRUE(d::parseAnswer(twice.data(), twice.size(), options(), a));
  EXPECT_EQ("10.0.0.1", a.ip);
}

TEST(DiscoveryAnswer, RecordClaimingMoreDataThanArrivedIsReadAsFarAsItCame) {
  Bytes b = bytesOf(reply({"IPADDRESS 10.0.0.7"}));
  const std::size_t lengthAt = b.size() - 19 - 2;  // data length field before the one string
  // This is the high byte of the length, so 0x0013 (19) becomes 0x4013 (16403), far past the end
  // of the datagram.
  b[lengthAt] = 0x40;
  d::Answer a;
  ASSERT_TRUE(d::parseAnswer(b.data(), b.size(), options(), a));
  EXPECT_EQ("10.0.0.7", a.ip);
}

TEST(DiscoveryAnswer, ScannerSideTakesAdapterNameAsModelAndKeepsIds) {
  // Both sides read the same bytes, so the different models come from the option alone. The eight
  // digits split into vendor id 2A5C and product id 0123.
  const Bytes b = bytesOf(reply({"1284STRID \"MFG:Corvane;\"", "ADAPTERNAME \"Alto Net\"", "PRINTERVIDPID 2A5C0123"}));
  d::Answer printer, scanner;
  ASSERT_TRUE(d::parseAnswer(b.data(), b.size(), options(false), printer));
  ASSERT_TRUE(d::parseAnswer(b.data(), b.size(), options(true), scanner));
  EXPECT_EQ("MFG:Corvane;", printer.model);
  EXPECT_EQ("Alto Net", scanner.model);
  EXPECT_TRUE(scanner.hasIds);
  EXPECT_EQ(0x2A5C, scanner.vid);
  EXPECT_EQ(0x0123, scanner.pid);
}

TEST(DiscoveryAnswer, UnconfiguredVendorIdsNameNoManufacturer) {
  const Bytes b = bytesOf(reply({"PRINTERVIDPID 2A5C0101"}));
  d::Answer a;
  ASSERT_TRUE(d::parseAnswer(b.data(), b.size(), d::ParseOptions(), a));
  EXPECT_EQ("", a.manufacturer);
}

TEST(DiscoveryHelpers, TextFunctionsAsTable) {
  // In the hex column a character that is no hex digit counts as a zero digit: a"b"c"d gives
  // A0B0C0D. The MAC column goes by pairs, where such a character ends its pair: a" is 0x0A,
  // mirrored to 50. Missing pairs give 00, so there are always twelve digits. removeQuotes keeps
  // what lies between the first and the last quote, or what follows a lone leading one.
  struct {
    const char* in;
    const char* unquoted;
    unsigned long hex;
    const char* mac;
  } cases[] = {
      {"0123456789AB", "0123456789AB", 0x0123456789ABul, "80C4A2E691D5"},
      {"\"0123456789AB\"", "0123456789AB", 0x123456789AB0ul, "00482C6A1E59"},  // quotes are the caller's
      {"a\"b\"c\"d", "b\"c", 0xA0B0C0Dul, "50D030B00000"},
      {"\"only", "only", 0x0, "000000000000"},
      {"", "", 0, "000000000000"},
      {"1", "1", 1, "800000000000"},
      {"0x2A5C0101", "0x2A5C0101", 0x2A5C0101ul, "00543A808000"},
      {"zz12", "zz12", 0x12, "004800000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.unquoted, d::removeQuotes(c.in));
    EXPECT_EQ(c.hex, d::hexStringToULong(c.in));
    EXPECT_EQ(c.mac, d::macFromUaa(c.in));
  }
  EXPECT_EQ(0x80, d::reverseBits(0x01));
  // 0x23 is 00100011, which reads 11000100 backwards.
  EXPECT_EQ(0xC4, d::reverseBits(0x23));
  EXPECT_EQ(0xFF, d::reverseBits(0xFF));
}

TEST(DiscoveryHelpers, AddressAndMacShapes) {
  EXPECT_TRUE(d::looksLikeIPv4("192.168.1.20"));
  EXPECT_FALSE(d::looksLikeIPv4("192.168.1"));
  EXPECT_FALSE(d::looksLikeIPv4("80C4A2E691D5"));
  EXPECT_FALSE(d::looksLikeIPv4("1.2.3.4:9100"));
  EXPECT_TRUE(d::looksLikeIPv4("..."));  // the shape only; check() reads the address
  EXPECT_TRUE(d::isMacAddress("80C4A2E691D5"));
  EXPECT_TRUE(d::isMacAddress("80c4a2e691d5"));
  EXPECT_FALSE(d::isMacAddress("80C4A2E691D"));
  EXPECT_FALSE(d::isMacAddress("80C4A2E691DG"));
}

TEST(DiscoveryCheck, VerdictsAsTable) {
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, "10.1.2.3", &from.sin_addr);
  // An empty ip means that the address is not compared, not that it has to be empty.
  struct {
    const char* name;
    std::vector<std::string> strings;
    bool withSender;
    d::Verdict verdict;
    const char* ip;
  } cases[] = {
      {"device", kFull, true, d::Verdict::Device, "10.1.2.3"},
      {"no sender to compare", {"IPADDRESS 10.9.9.9", "MACUAA 0123456789AB"}, false, d::Verdict::Device, "10.9.9.9"},
      {"spoofed", {"IPADDRESS 10.9.9.9", "MACUAA 0123456789AB"}, true, d::Verdict::Spoofed, "10.9.9.9"},
      {"no address", {"MACUAA 0123456789AB"}, true, d::Verdict::NoAddress, ""},
      {"options smuggled", {"IPADDRESS 10.1.2.3\" -o x", "MACUAA 0123456789AB"}, true, d::Verdict::BadAddress, ""},
      {"address with port", {"IPADDRESS 10.1.2.3:80", "MACUAA 0123456789AB"}, true, d::Verdict::BadAddress, ""},
      {"no mac", {"IPADDRESS 10.1.2.3"}, true, d::Verdict::NoMac, "10.1.2.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = bytesOf(reply(c.strings));
    d::Answer a;
    // Starts at a verdict that no row expects, so a call that fails to store one is noticed.
    d::Verdict v = d::Verdict::NotAnswer;
    // The return value must be true for Device and false for every other verdict in the table.
    EXPECT_EQ(c.verdict == d::Verdict::Device,
              d::readDevice(b.data(), b.size(), c.withSender ? &from : nullptr, options(), a, &v));
    EXPECT_EQ(c.verdict, v) << d::verdictText(v);
    if (*c.ip) {
      EXPECT_EQ(c.ip, a.ip);
    }
  }
  // A default answer lacks an address as well, so this also fixes the order: the missing TXT
  // record is reported first.
  d::Answer noTxt;
  EXPECT_EQ(d::Verdict::NoTxt, d::check(noTxt, nullptr));
}

TEST(DiscoveryCheck, CleanTextKeepsOneQuotedField) {
  // Quotes and backslashes vanish, while newline, tab and 0x7F each become a blank. The limit
  // counts bytes: C3 A9 is one character of two bytes, so with a limit of 3 it is dropped whole
  // and ab remains.
  struct {
    const char* in;
    std::size_t max;
    const char* out;
  } cases[] = {
      {"Alto 300", 127, "Alto 300"},
      {"Alto \"Pro\"\nline\\two", 127, "Alto Pro linetwo"},
      {"\t\x7F", 127, "  "},
      {"abcdef", 4, "abcd"},
      {"ab\xC3\xA9", 3, "ab"},  // never half a UTF-8 sequence
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, d::cleanText(c.in, c.max)) << c.in;
}

}  // namespace
