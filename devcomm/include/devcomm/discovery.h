// Discovery of the family's network devices: the host-configuration query a
// host broadcasts, and the one reader of the devices' answers. The network
// backend, the print filter's own discovery classes, the scanner backend and
// the scan-button daemon all read answers here; their classes are thin
// adapters over these functions.
//
// Query (41 bytes, sent unchanged): a DNS header with id 0 and one question
// for "_host-config._udp.local", type SRV (33), class IN (1).
//
// Answer as read (big-endian; names are length-prefixed labels ending in a
// zero byte, compression pointers are not recognised): at least 13 bytes,
// QR bit (byte 2, bit 7) set; question and answer counts at offsets 4 and 6;
// questions skipped from offset 12 (name, then type and class); answers in
// order until the first whose second label is "_host-config" and whose type
// is TXT (16). That record's strings ("KEY VALUE", a length byte each) fill
// the answer; no read ever leaves the datagram or the record's data.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cvn {
class ByteReader;
}

namespace cvn::discovery {

enum : std::size_t { kQuerySize = 41 };
extern const std::uint8_t kQuery[kQuerySize];

enum : std::uint16_t { kTypeTxt = 16, kTypeSrv = 33 };

inline constexpr char kCorvane[] = "Corvane";
inline constexpr char kVarn[] = "Varn";

// USB vendor ids behind the two manufacturer words; deployment settings, -1
// while not configured (then no answer carries that manufacturer).
struct VendorIds {
  int corvane = -1;
  int varn = -1;
};

struct ParseOptions {
  VendorIds vendors;
  // Scanner side: "ADAPTERNAME" names the model as "1284STRID" does (the
  // later of the two in a record wins). The print side ignores it.
  bool adapterNameIsModel = false;
};

// One device as its answer describes it. Every datagram is read into a fresh
// record, so no value of one device can stick to another.
struct Answer {
  std::string mac;           // 12 upper-case hex digits once MACUAA was read
  std::string ip;            // IPADDRESS as sent (check() prints it back)
  std::string model;         // 1284STRID (or ADAPTERNAME, see options)
  std::string manufacturer;  // kCorvane, kVarn or empty, from the vendor id
  bool hasIds = false;       // PRINTERVIDPID was read
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  bool txtUsed = false;      // a "_host-config" TXT record was applied
};

// Reads one datagram into `out` (which is cleared first). False when it is
// no answer: 12 bytes or fewer, or the QR bit clear (the host's own query).
// True otherwise, whether or not a TXT record was found (see txtUsed).
bool parseAnswer(const std::uint8_t* data, std::size_t size, const ParseOptions& options, Answer& out);

// One DNS character-string: a length byte and that many bytes, cut short at
// a zero byte among them. False (nothing consumed beyond the reader's end)
// when the datagram ends first.
bool readCharacterString(ByteReader& reader, std::string& out);

// The same for the discovery classes' own helper: the string, and its
// length byte in `length` (0 when the datagram ends first).
std::string extractLengthPrefixed(ByteReader& reader, int& length);

// Applies one TXT string ("KEY VALUE") to the answer by the key table;
// a string without a blank, and an unknown key, change nothing. Keys are
// case-sensitive.
void applyTxtString(std::string_view text, const ParseOptions& options, Answer& out);

// The text between the first and the last double quote; with one quote the
// text behind it; without a quote the text unchanged.
std::string removeQuotes(std::string_view text);
// Bit order reversed: bit 0 becomes bit 7.
std::uint8_t reverseBits(std::uint8_t byte);
// Hex digits from the last character backwards; any other character counts
// as the digit 0. Wraps silently beyond 64 bits, as the devices never send.
unsigned long hexStringToULong(std::string_view text);
// MACUAA value: six pairs of hex digits (a pair that does not start with a
// hex digit, or lies beyond the end, reads as 0), each byte bit-reversed and
// printed again as two upper-case hex digits.
std::string macFromUaa(std::string_view value);
// kCorvane, kVarn or "" for a USB vendor id.
const char* manufacturerOf(std::uint16_t vid, const VendorIds& vendors);

// Only digits and '.', exactly three '.': the shape of a dotted IPv4
// address (a URI or target that holds an address instead of a MAC).
bool looksLikeIPv4(std::string_view text);
// Exactly 12 hex digits.
bool isMacAddress(std::string_view text);

// Why an answer is, or is not, a device.
enum class Verdict {
  Device,      // usable: TXT record read, address valid, MAC set, sender matches
  NotAnswer,   // too short, or a query (QR bit clear)
  NoTxt,       // no "_host-config" TXT record in the datagram
  NoAddress,   // no IPADDRESS
  BadAddress,  // IPADDRESS is not a dotted IPv4 address
  NoMac,       // no MACUAA
  Spoofed,     // the datagram came from another address than its IPADDRESS
};
const char* verdictText(Verdict verdict);

// Decides whether a parsed answer describes a device. The address is
// rewritten in its canonical dotted form, so whatever is built from it
// (URIs, device lines) holds nothing but the address. With `from` given,
// the datagram's source must be that address.
Verdict check(Answer& answer, const sockaddr_in* from);

// Parse and check in one: the answer is a device only when the datagram is
// an answer and check() says Device.
bool readDevice(const std::uint8_t* data, std::size_t size, const sockaddr_in* from, const ParseOptions& options,
                Answer& out, Verdict* verdict = nullptr);

// The helper names that the discovery classes of the network backend and
// the print filter carry, over the functions above; `DeviceT` is a device
// class that keeps its record in record().
class AnswerHelpers {
 public:
  explicit AnswerHelpers(const ParseOptions& options) : mOptions(options) {}

  template <class DeviceT>
  void parseTextRecordKeyValue(const std::string& text, DeviceT& device) const {
    applyTxtString(text, mOptions, device.record());
  }
  // A length byte and the string behind it, from the reader's position.
  std::string extractNextString(ByteReader& reader, int& length) const {
    return extractLengthPrefixed(reader, length);
  }
  std::string removeQuotes(const std::string& text) const { return discovery::removeQuotes(text); }
  unsigned long hexStringToLong(const std::string& text) const { return hexStringToULong(text); }
  unsigned char reverse(unsigned char byte) const { return reverseBits(byte); }

 protected:
  ParseOptions mOptions;
};

// Text from an answer made safe for a quoted field of a CUPS device line:
// double quotes and backslashes dropped, control characters turned into
// blanks, cut to at most `maxBytes` without splitting a UTF-8 sequence.
std::string cleanText(std::string_view text, std::size_t maxBytes);

}  // namespace cvn::discovery
