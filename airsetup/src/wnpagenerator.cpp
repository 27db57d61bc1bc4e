/*
 * Builds the binary requests that configure, reset or query a wireless adapter and passes them to
 * the sender. A configuration packet starts as a run of elements in m_packet; the set header and
 * then, if wrapping is on, the wrapping header go in front, since each holds the size of what
 * follows it. The other requests are short fixed packets. sendBuilt sends the packet just built
 * and clears it, so each send needs its own build. generate runs the whole sequence.
 */
#include "airsetup/wnpagenerator.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "airsetup/configdetails.h"
#include "airsetup/passwordprompt.h"
#include "airsetup/sendconfig.h"
#include "airsetup/utility.h"
#include "devcomm/npa.h"

namespace {

// The wireless requests: flag, command and sub-commands of the frame.
const unsigned char kRequestFlag = 0x50;
const unsigned char kWirelessCommand = 0xE0;
const unsigned char kSubSet = 0xDA;
const unsigned char kSubQuery = 0xD8;
const unsigned char kSubWrap = 0x63;
const unsigned char kSetMarker = 0x01;
const unsigned char kWrapMarker = 0x02;

const unsigned char kGroupWireless = 0x28;
const unsigned char kGroupAdapter = 0x06;
const unsigned char kGroupNetwork = 0x0A;

const unsigned char kIdMode = 0x02;
const unsigned char kIdSecurity = 0x22;
const unsigned char kIdChannel = 0x05;
const unsigned char kIdSSID = 0x08;
const unsigned char kIdKeyWEP = 0x09;
const unsigned char kIdKey = 0x11;

const int kElementHeader = 5;
const int kSetHead = NPA_HEADER_SIZE + 1;   // the frame header and the set marker
const int kWrapHead = NPA_HEADER_SIZE + 3;  // the frame header, the marker and the inner size
const unsigned kMaxLength = 0xFFFF;

const unsigned char kReset[] = {NPA_START_BYTE, 0x00, 0x0A, kRequestFlag, kWirelessCommand, kSubSet, kSetMarker,
                                kGroupAdapter,  0x14, 0x00, 0x00,         0x01,             0x01};

struct Query {
  wnpaGenerator::Fixed which;
  unsigned char group;
  unsigned char id;
};
const Query kQueries[] = {
    {wnpaGenerator::QUERY_SSID, kGroupWireless, 0x08},
    {wnpaGenerator::QUERY_TROUBLE_CODE, kGroupWireless, 0x15},
    {wnpaGenerator::QUERY_IP, kGroupNetwork, 0x02},
    {wnpaGenerator::QUERY_ADAPTER_DESCRIPTOR, kGroupAdapter, 0x1F},
};

struct Security {
  const char* name;
  unsigned char value;
};
// A name must match exactly, case included. WPA and WPA2 share the value 2, and a name not listed,
// such as None, gives 0 in securityValue.
const Security kSecurities[] = {{"WEP", 1}, {"WPA", 2}, {"WPA2", 2}, {"802.1x", 3}};

const int kDefaultChannel = 6;
const int kLastChannel = 11;

unsigned char securityValue(const std::string& name) {
  for (const Security& s : kSecurities)
    if (name == s.name) return s.value;
  return 0;
}

// Only the plain texts 1 to 11 match: "11" gives 11, while "12", "07" and an empty text give the
// default, 6.
unsigned char channelValue(const std::string& text) {
  for (int c = 1; c <= kLastChannel; ++c)
    if (text == std::to_string(c)) return static_cast<unsigned char>(c);
  return kDefaultChannel;
}

}  // namespace

// The exchange is owned here and deleted in the destructor; the settings stay the caller's and
// must outlive this object. Their USB path is read at once, so they have to be filled in before
// construction.
wnpaGenerator::wnpaGenerator(configDetails* settings)
    : m_settings(settings),
      m_exchange(new sendConfig(settings->getUSB())),
      m_wrap(true),
      m_passwordAt(0),
      m_passwordLength(0),
      m_tooLong(false),
      m_sequenceResult(0) {}

wnpaGenerator::~wnpaGenerator() {
  clearPacket();
  delete m_exchange;
}

void wnpaGenerator::clearPacket() {
  airsetup::wipe(m_packet);
  m_passwordAt = 0;
  m_passwordLength = 0;
}

int wnpaGenerator::constructHeader(unsigned char* buffer, int dataLength, unsigned char id, unsigned char group) {
  buffer[0] = group;
  buffer[1] = id;
  buffer[2] = 0x00;
  Utility::CopyToBigEndianBuffer(static_cast<uint16_t>(dataLength), buffer + 3);
  return kElementHeader;
}

int wnpaGenerator::mergeHeaderData(const unsigned char* data, unsigned char* buffer, int elementSize) {
  std::copy(data, data + (elementSize - kElementHeader), buffer + kElementHeader);
  return elementSize;
}

int wnpaGenerator::appendDataToNPA(int count, const unsigned char* bytes) {
  m_packet.insert(m_packet.end(), bytes, bytes + count);
  return count;
}

// Data too long for the length field adds nothing and returns 0, so the caller's running sum stays
// right; the failure is kept in m_tooLong, which buildConfiguration checks once at the end.
int wnpaGenerator::appendElement(unsigned char id, const unsigned char* data, size_t size) {
  if (size > kMaxLength) {
    m_tooLong = true;
    return 0;
  }
  std::vector<unsigned char> element(kElementHeader + size);
  constructHeader(element.data(), static_cast<int>(size), id, kGroupWireless);
  mergeHeaderData(data, element.data(), static_cast<int>(element.size()));
  int n = appendDataToNPA(static_cast<int>(element.size()), element.data());
  // This scratch copy may hold the password.
  airsetup::wipe(element);
  return n;
}

// Numbers travel as four bytes: channel 6 becomes 00 00 00 06, a 9-byte element with its header.
int wnpaGenerator::appendNumberElement(unsigned char id, unsigned char value) {
  unsigned char data[4];
  Utility::CopyToBigEndianBuffer(static_cast<uint32_t>(value), data);
  return appendElement(id, data, sizeof(data));
}

int wnpaGenerator::constructMode() {
  std::string mode = m_settings->getMode();
  if (mode.empty()) return 0;
  return appendNumberElement(kIdMode, strcasecmp(mode.c_str(), "Ad-Hoc") == 0 ? 1 : 0);
}

int wnpaGenerator::constructSecurity() { return appendNumberElement(kIdSecurity, securityValue(m_settings->getSecurity())); }

int wnpaGenerator::constructChannel() { return appendNumberElement(kIdChannel, channelValue(m_settings->getChannel())); }

int wnpaGenerator::constructSSID() {
  std::string ssid = m_settings->getSSID();
  if (ssid.empty()) return 0;
  std::vector<unsigned char> data(ssid.begin(), ssid.end());
  // The closing zero byte counts in the element's length: an SSID of 3 characters has length 4 and
  // takes 9 bytes.
  data.push_back(0);
  return appendElement(kIdSSID, data.data(), data.size());
}

// Asked again for every packet when the settings hold none: the typed
// password is never kept.
int wnpaGenerator::constructPasswd() {
  std::string security = m_settings->getSecurity();
  if (security == "None") return 0;
  std::string password = m_settings->getPasswd();
  if (password.empty()) password = airsetup::askPassword();
  std::vector<unsigned char> data(password.begin(), password.end());
  data.push_back(0);
  airsetup::wipe(password);
  // Where the first data byte will land, taken before the append changes the size. It is relative
  // to a packet without frame headers; buildConfiguration shifts it later.
  size_t at = m_packet.size() + kElementHeader;
  int n = appendElement(security == "WEP" ? kIdKeyWEP : kIdKey, data.data(), data.size());
  if (n > 0) {
    m_passwordAt = at;
    m_passwordLength = data.size();
  }
  airsetup::wipe(data);
  return n;
}

// Runs after the elements are in place, since the length field needs their total. That field also
// counts the flag, command, sub-command and marker: 27 bytes of elements give 31, or 0x001F.
int wnpaGenerator::constructAtomicGrouping(int elementBytes) {
  if (static_cast<unsigned>(elementBytes) + 4 > kMaxLength) m_tooLong = true;
  unsigned char head[kSetHead] = {NPA_START_BYTE, 0, 0, kRequestFlag, kWirelessCommand, kSubSet, kSetMarker};
  Utility::CopyToBigEndianBuffer(static_cast<uint16_t>(elementBytes + 4), head + 1);
  m_packet.insert(m_packet.begin(), head, head + kSetHead);
  return static_cast<int>(m_packet.size());
}

// Puts an outer frame around a finished packet. Its length is the inner size plus 6, for the flag,
// command, sub-command, marker and two-byte inner size. A size that would overflow the field
// returns -1 and leaves the packet as it was.
int wnpaGenerator::constructWrapping(std::vector<unsigned char>& packet, int innerSize) {
  if (static_cast<unsigned>(innerSize) + 6 > kMaxLength) return -1;
  unsigned char head[kWrapHead] = {NPA_START_BYTE, 0, 0, kRequestFlag, kWirelessCommand, kSubWrap, kWrapMarker, 0, 0};
  Utility::CopyToBigEndianBuffer(static_cast<uint16_t>(innerSize + 6), head + 1);
  Utility::CopyToBigEndianBuffer(static_cast<uint16_t>(innerSize), head + 7);
  packet.insert(packet.begin(), head, head + kWrapHead);
  return innerSize + kWrapHead;
}

int wnpaGenerator::buildConfiguration() {
  clearPacket();
  m_tooLong = false;
  // One after the other: the elements' order is the packet's.
  int sum = constructMode();
  sum += constructSecurity();
  sum += constructChannel();
  sum += constructSSID();
  sum += constructPasswd();
  int size = constructAtomicGrouping(sum);
  if (m_wrap) size = constructWrapping(m_packet, size);
  // m_tooLong marks an oversized element or group, a negative size an oversized wrapping; either
  // one voids the whole packet.
  if (m_tooLong || size < 0) {
    clearPacket();
    std::fputs("airsetup: the settings do not fit in one packet\n", stderr);
    return -1;
  }
  // The headers went in front of the elements, so the password's offset moves by their sizes;
  // otherwise dumpPacket would leave out the wrong bytes.
  if (m_passwordLength) m_passwordAt += kSetHead + (m_wrap ? kWrapHead : 0);
  return size;
}

int wnpaGenerator::buildFixed(Fixed which) {
  clearPacket();
  if (which == RESET) {
    m_packet.assign(kReset, kReset + sizeof(kReset));
  } else {
    for (const Query& q : kQueries) {
      if (q.which != which) continue;
      m_packet = {NPA_START_BYTE, 0x00, 0x06, kRequestFlag, kWirelessCommand, kSubQuery, 0x00, q.group, q.id};
    }
  }
  int size = static_cast<int>(m_packet.size());
  return m_wrap ? constructWrapping(m_packet, size) : size;
}

template <typename Send>
int wnpaGenerator::sendBuilt(int size, Send send) {
  // A failed build gives 1, not the -1 on which callers switch wrapping off and try again.
  if (size < 0) return 1;
  int result = (m_exchange->*send)(m_packet.data(), size);
  clearPacket();
  return result;
}

int wnpaGenerator::config() { return sendBuilt(buildConfiguration(), &sendConfig::setConfig); }

int wnpaGenerator::reset() { return sendBuilt(buildFixed(RESET), &sendConfig::resetINA); }

int wnpaGenerator::getSSID() { return sendBuilt(buildFixed(QUERY_SSID), &sendConfig::getSSID); }

int wnpaGenerator::getTroubleCode() { return sendBuilt(buildFixed(QUERY_TROUBLE_CODE), &sendConfig::getTroubleCode); }

int wnpaGenerator::getIP() { return sendBuilt(buildFixed(QUERY_IP), &sendConfig::getIP); }

int wnpaGenerator::getAdapterDescriptor() {
  return sendBuilt(buildFixed(QUERY_ADAPTER_DESCRIPTOR), &sendConfig::getAdapterDescriptor);
}

// The password's data bytes never reach the dump.
void wnpaGenerator::dumpPacket() const {
  for (size_t i = 0; i < m_packet.size(); ++i) {
    if (i >= m_passwordAt && i < m_passwordAt + m_passwordLength) continue;
    std::fprintf(stderr, "%x ", m_packet[i]);
  }
  std::fputc('\n', stderr);
}

int wnpaGenerator::generate() {
  int size = buildConfiguration();
  if (size < 0) {
    m_sequenceResult = 1;
    return 0;
  }
  dumpPacket();
  // This build served only the size and the dump. config builds its own packet, so a password
  // missing from the settings is asked for again there.
  clearPacket();
  std::fputs("Configuring the printer....\n", stdout);
  std::fputs("Resetting the printer....\n", stdout);
  std::fputs("Connecting to wireless network....\n", stdout);
  std::fflush(stdout);
  int configured = config();
  if (configured == -1) {
    // Wrapping stays off from here on, so the trouble code and address queries go out unwrapped
    // too.
    setWrapMode(false);
    configured = config();
  }
  getTroubleCode();
  std::fputs("Acquiring network address....\n", stdout);
  std::fputs("IP-ADDRESS : ", stdout);
  std::fflush(stdout);
  int address = getIP();
  if (address != 0) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  // A configuration error takes precedence over the result of the address query, which is sent in
  // either case.
  m_sequenceResult = configured != 0 ? configured : address;
  return size;
}
