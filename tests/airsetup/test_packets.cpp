// The packets: goldens from the worked examples, one row per element rule,
// and the byte helpers.
#include <gtest/gtest.h>

#include "airsetup/utility.h"
#include "airsetup/wnpagenerator.h"
#include "airsetup/usbtransport.h"
#include "airsetuptest.h"

namespace {

using airsetuptest::Bytes;
using airsetuptest::settingsFrom;

// Each length counts the bytes that follow it. The outer 0x32 is 50, the 53 bytes less the first
// three; 0x2C is 44, the whole inner packet after the nine-byte wrapper; the inner 0x29 is 41,
// those 44 less three. The inner header takes 7 bytes, then come three elements of 9 bytes and the
// name's element of 10.
const Bytes kHomeWrapped = {0xA5, 0x00, 0x32, 0x50, 0xE0, 0x63, 0x02, 0x00, 0x2C, 0xA5, 0x00, 0x29, 0x50, 0xE0,
                            0xDA, 0x01, 0x28, 0x02, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x28, 0x22, 0x00,
                            0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x28, 0x05, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                            0x06, 0x28, 0x08, 0x00, 0x00, 0x05, 0x68, 0x6F, 0x6D, 0x65, 0x00};

Bytes built(configDetails& settings, bool wrap) {
  wnpaGenerator g(&settings);
  // The wrap mode has to be set before building, since it decides the bytes and the returned
  // count.
  g.setWrapMode(wrap);
  int n = g.buildConfiguration();
  Bytes packet = g.packet();
  EXPECT_EQ(n, static_cast<int>(packet.size()));
  return packet;
}

TEST(AirsetupPackets, HomeConfigurationWrappedAndUnwrapped) {
  // An empty channel is sent as 6, which is the value in the expected bytes.
  auto s = settingsFrom({"--ssid=home", "--channel="});
  EXPECT_EQ(built(*s, true), kHomeWrapped);
  // Wrapping only puts nine bytes in front, so the last 44 bytes of the wrapped packet are the
  // unwrapped one.
  EXPECT_EQ(built(*s, false), Bytes(kHomeWrapped.end() - 44, kHomeWrapped.end()));
}

struct FixedCase {
  wnpaGenerator::Fixed which;
  bool wrap;
  Bytes bytes;
};

TEST(AirsetupPackets, FixedPackets) {
  // This wrapper fits a nine-byte inner packet only: 0x0F is 15, the 18 bytes in total less three,
  // and the final 0x09 is the inner length.
  const Bytes wrap18 = {0xA5, 0x00, 0x0F, 0x50, 0xE0, 0x63, 0x02, 0x00, 0x09};
  const Bytes reset = {0xA5, 0x00, 0x0A, 0x50, 0xE0, 0xDA, 0x01, 0x06, 0x14, 0x00, 0x00, 0x01, 0x01};
  auto query = [](unsigned char group, unsigned char id) {
    return Bytes{0xA5, 0x00, 0x06, 0x50, 0xE0, 0xD8, 0x00, group, id};
  };
  auto wrapped = [&](Bytes inner) {
    Bytes b = wrap18;
    b.insert(b.end(), inner.begin(), inner.end());
    return b;
  };
  // The reset packet has 13 bytes, so it needs its own wrapper lengths: 0x0D for the inner packet
  // and 0x13, which is 19, for the 22 bytes in total less three.
  Bytes resetWrapped = {0xA5, 0x00, 0x13, 0x50, 0xE0, 0x63, 0x02, 0x00, 0x0D};
  resetWrapped.insert(resetWrapped.end(), reset.begin(), reset.end());
  // The first row spells out its wrapped bytes in full, so the wrapped form is also checked
  // without the helpers above.
  const FixedCase cases[] = {
      {wnpaGenerator::QUERY_SSID, true,
       {0xA5, 0x00, 0x0F, 0x50, 0xE0, 0x63, 0x02, 0x00, 0x09, 0xA5, 0x00, 0x06, 0x50, 0xE0, 0xD8, 0x00, 0x28, 0x08}},
      {wnpaGenerator::QUERY_SSID, false, query(0x28, 0x08)},
      {wnpaGenerator::QUERY_TROUBLE_CODE, true, wrapped(query(0x28, 0x15))},
      {wnpaGenerator::QUERY_IP, true, wrapped(query(0x0A, 0x02))},
      {wnpaGenerator::QUERY_ADAPTER_DESCRIPTOR, false, query(0x06, 0x1F)},
      {wnpaGenerator::RESET, false, reset},
      {wnpaGenerator::RESET, true, resetWrapped},
  };
  configDetails settings;
  for (const FixedCase& c : cases) {
    wnpaGenerator g(&settings);
    g.setWrapMode(c.wrap);
    EXPECT_EQ(g.buildFixed(c.which), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(g.packet(), c.bytes) << c.which << " wrap " << c.wrap;
  }
  EXPECT_EQ(resetWrapped.size(), 22u);
}

struct ElementCase {
  std::vector<std::string> options;
  int id;
  // When false, the element must be missing from the packet and the data is not looked at.
  bool present;
  Bytes data;
};

TEST(AirsetupPackets, ElementRules) {
  const int mode = 0x02, security = 0x22, channel = 0x05, ssid = 0x08, wep = 0x09, key = 0x11;
  // Channels are matched as exact text from the list, so "03", "0" and "12" become 6. Security
  // names are case-sensitive, "wpa2" giving 0, while the mode accepts several spellings of Ad-Hoc.
  // The password goes into one element at most: the WEP one for WEP, none for "None", otherwise
  // the key element, even when security is empty. Rows whose security calls for a password supply
  // one, or the build would ask for it on standard input.
  const ElementCase cases[] = {
      {{}, mode, true, {0, 0, 0, 0}},  // "Managed"
      {{"--mode="}, mode, false, {}},
      {{"--mode=Ad-Hoc"}, mode, true, {0, 0, 0, 1}},
      {{"--mode=ad-hoc"}, mode, true, {0, 0, 0, 1}},
      {{"--mode=Ad-hoc"}, mode, true, {0, 0, 0, 1}},  // as the help writes it
      {{"--mode=Adhoc"}, mode, true, {0, 0, 0, 0}},
      {{}, security, true, {0, 0, 0, 0}},  // "None"
      {{"--security=WEP", "--passwd=k"}, security, true, {0, 0, 0, 1}},
      {{"--security=WPA", "--passwd=k"}, security, true, {0, 0, 0, 2}},
      {{"--security=WPA2", "--passwd=k"}, security, true, {0, 0, 0, 2}},
      {{"--security=802.1x", "--passwd=k"}, security, true, {0, 0, 0, 3}},
      {{"--security=wpa2", "--passwd=k"}, security, true, {0, 0, 0, 0}},
      {{"--security=", "--passwd=k"}, security, true, {0, 0, 0, 0}},
      {{}, channel, true, {0, 0, 0, 6}},
      {{"--channel=1"}, channel, true, {0, 0, 0, 1}},
      {{"--channel=10"}, channel, true, {0, 0, 0, 0x0A}},
      {{"--channel=11"}, channel, true, {0, 0, 0, 0x0B}},
      {{"--channel=12"}, channel, true, {0, 0, 0, 6}},
      {{"--channel=0"}, channel, true, {0, 0, 0, 6}},
      {{"--channel=03"}, channel, true, {0, 0, 0, 6}},
      {{"--channel="}, channel, true, {0, 0, 0, 6}},
      {{}, ssid, false, {}},
      {{"--ssid=a b"}, ssid, true, {'a', ' ', 'b', 0}},
      {{"--security=WPA2", "--passwd=pw"}, key, true, {'p', 'w', 0}},
      {{"--security=WEP", "--passwd=pw"}, wep, true, {'p', 'w', 0}},
      {{"--security=WEP", "--passwd=pw"}, key, false, {}},
      {{"--security=None", "--passwd=pw"}, key, false, {}},
      {{"--security=None", "--passwd=pw"}, wep, false, {}},
      {{"--security=", "--passwd=pw"}, key, true, {'p', 'w', 0}},
  };
  for (const ElementCase& c : cases) {
    auto s = settingsFrom(c.options);
    std::map<int, Bytes> elements;
    ASSERT_TRUE(airsetuptest::elementsOf(built(*s, false), elements));
    std::string what = ::testing::PrintToString(c.options) + " id " + std::to_string(c.id);
    // This must stop the test on a mismatch, because indexing the map with a missing id would
    // insert an empty element and hide the real cause.
    ASSERT_EQ(elements.count(c.id) == 1, c.present) << what;
    if (c.present) {
      EXPECT_EQ(elements[c.id], c.data) << what;
    }
  }
}

TEST(AirsetupPackets, ElementsKeepTheirOrder) {
  // The options are deliberately in another order than the expected ids, so the packet's order
  // cannot come from the command line.
  auto s = settingsFrom({"--ssid=n", "--security=WPA2", "--passwd=p", "--mode=Ad-Hoc", "--channel=3"});
  Bytes p = built(*s, false);
  std::vector<int> ids;
  // Elements start after the 7-byte header. Each has a 5-byte head with the id in its second byte
  // and a big-endian length in its last two. The mode element at 7 holds 4 bytes, so the next
  // begins at 7 + 5 + 4 = 16. The loop condition keeps the head's bytes inside the packet.
  for (size_t at = 7; at + 5 <= p.size(); at += 5 + ((p[at + 3] << 8) | p[at + 4])) ids.push_back(p[at + 1]);
  EXPECT_EQ(ids, (std::vector<int>{0x02, 0x22, 0x05, 0x08, 0x11}));
  EXPECT_EQ((p[1] << 8) | p[2], static_cast<int>(p.size()) - 3);
}

// Without a password in the settings the user is asked for every packet;
// an empty security setting asks too.
TEST(AirsetupPackets, MissingPasswordIsAskedForEachPacket) {
  auto s = settingsFrom({"--security="});
  wnpaGenerator g(s.get());
  g.setWrapMode(false);
  // Both lines are supplied up front; the second build must read on from where the first stopped.
  airsetuptest::StdinFrom typed("first\nsecond\n");
  airsetuptest::Redirect out(1);
  ASSERT_GT(g.buildConfiguration(), 0);
  std::map<int, Bytes> first, second;
  ASSERT_TRUE(airsetuptest::elementsOf(g.packet(), first));
  // Five letters and the closing zero, which counts as part of the password's length.
  EXPECT_EQ(g.passwordLength(), 6u);
  // The offset refers to the packet just built, so it is read before the next build replaces that
  // packet.
  EXPECT_EQ(Bytes(g.packet().begin() + g.passwordOffset(), g.packet().begin() + g.passwordOffset() + 6),
            (Bytes{'f', 'i', 'r', 's', 't', 0}));
  ASSERT_GT(g.buildConfiguration(), 0);
  ASSERT_TRUE(airsetuptest::elementsOf(g.packet(), second));
  EXPECT_EQ(out.text(), "Please provide the password:\n\nPlease provide the password:\n\n");
  EXPECT_EQ(first[0x11], (Bytes{'f', 'i', 'r', 's', 't', 0}));
  EXPECT_EQ(second[0x11], (Bytes{'s', 'e', 'c', 'o', 'n', 'd', 0}));
  // The typed password stays out of the settings, which is why the second build asks again.
  EXPECT_TRUE(s->getPasswd().empty());
}

// Lengths are 16 bits: settings that do not fit build nothing.
TEST(AirsetupPackets, SettingsBeyondSixteenBitLengthsAreRefused) {
  struct Case {
    size_t ssid;
    bool wrap;
    bool fits;
  } cases[] = {
      // Security and channel (18 bytes), the name's element (5 + n + 1),
      // the length counts 4 more: n + 28 <= 65535.
      {65507, false, true},
      {65508, false, false},
      // Wrapped, the outer length counts 9 more.
      {65498, true, true},
      {65499, true, false},
      {70000, false, false},  // the element's own length overflows
  };
  for (const Case& c : cases) {
    // The empty mode removes that 9-byte element, leaving the 18 bytes of security and channel
    // that the limits are worked out from.
    auto s = settingsFrom({"--mode=", "--ssid=" + std::string(c.ssid, 'n')});
    wnpaGenerator g(s.get());
    g.setWrapMode(c.wrap);
    airsetuptest::Redirect err(2);
    int n = g.buildConfiguration();
    EXPECT_EQ(n > 0, c.fits) << c.ssid;
    // A refused build must leave the packet empty, not partly filled.
    EXPECT_EQ(g.packet().size(), c.fits ? static_cast<size_t>(n) : 0u) << c.ssid;
  }
}

TEST(AirsetupUtility, BigEndianHelpers) {
  unsigned char b[6] = {};
  Utility::IntToChar(0x1234, b, 2);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  uint32_t v = 0;
  Utility::CharToInt(v, b, 2);
  EXPECT_EQ(v, 0x1234u);
  for (uint32_t value : {0u, 1u, 0x80u, 0xABCDu, 0x12345678u, 0xFFFFFFFFu}) {
    for (int n = 1; n <= 4; ++n) {
      Utility::IntToChar(value, b, n);
      Utility::CharToInt(v, b, n);
      // A width of n bytes keeps the low 8n bits: 0xABCD in one byte reads back as 0xCD. Four
      // bytes are handled apart because shifting a 32-bit value by 32 is undefined.
      uint32_t low = n == 4 ? value : value & ((1u << (8 * n)) - 1);
      EXPECT_EQ(v, low) << value << " " << n;
    }
  }
  // Widths beyond four bytes are filled with leading zeros.
  Utility::IntToChar(0x01020304, b, 6);
  EXPECT_EQ(Bytes(b, b + 6), (Bytes{0, 0, 1, 2, 3, 4}));
  Utility::CopyToBigEndianBuffer(static_cast<uint32_t>(0xA1B2C3D4), b);
  EXPECT_EQ(Utility::ExtractLongFromBuffer(b), 0xA1B2C3D4u);
  // Reading back alone would also succeed if both directions used the same wrong byte order; the
  // first byte settles it.
  EXPECT_EQ(b[0], 0xA1);
  Utility::CopyToBigEndianBuffer(static_cast<uint16_t>(0xBEEF), b);
  EXPECT_EQ(Utility::ExtractShortFromBuffer(b), 0xBEEF);
  EXPECT_EQ(b[0], 0xBE);
}

}  // namespace
