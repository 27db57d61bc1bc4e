/*
 * Turns the datagrams that answer a DNS-style service query into device records and judges them.
 * readDevice is the whole path: parseAnswer clears the record, checks the header and walks
 * questions and answers up to the first TXT record of the service, and check then gives the
 * verdict. Each string of that TXT record goes through applyTxtString, which picks a handler from
 * kKeys to fill one part of the Answer. The views handed along point into the datagram, so what
 * must outlive it is copied into the Answer's strings.
 */
#include "devcomm/discovery.h"

#include <arpa/inet.h>

#include <cstring>

#include "cvn/bytereader.h"
#include "cvn/printable.h"

namespace cvn::discovery {

// Each label follows its own length byte, so changing a label means changing that byte too: 0x0C
// is the 12 characters of "_host-config". Header, name and the type and class fields take 12 + 25
// + 4 = 41 bytes.
const std::uint8_t kQuery[kQuerySize] = {
    0x00, 0x00,                                                              // id
    0x00, 0x00,                                                              // standard query
    0x00, 0x01,                                                              // one question
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                      // no other records
    0x0C, '_', 'h', 'o', 's', 't', '-', 'c', 'o', 'n', 'f', 'i', 'g',        // first label
    0x04, '_', 'u', 'd', 'p',                                                // second label
    0x05, 'l', 'o', 'c', 'a', 'l',                                           // third label
    0x00,                                                                    // end of the name
    0x00, 0x21,                                                              // SRV
    0x00, 0x01,                                                              // IN
};

namespace {

// Must stay equal to the first label in kQuery, since readRecord compares the answers with it.
constexpr std::string_view kService = "_host-config";
constexpr std::size_t kHeaderSize = 12;
// Top bit of the first flags byte, at offset 2 of the header; DNS sets it in responses and leaves
// it clear in queries.
constexpr std::uint8_t kQrBit = 0x80;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t indexOf(std::string_view text, char c) {
  // An empty view may carry a null pointer, which memchr must not be given even for zero bytes.
  const void* at = text.empty() ? nullptr : std::memchr(text.data(), c, text.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

// Steps over a name up to and including its zero byte.
bool skipName(ByteReader& r) {
  for (;;) {
    std::uint8_t length = 0;
    if (!r.u8(length)) return false;
    if (length == 0) return true;
    if (!r.skip(length)) return false;
  }
}

// One label of a name, as a view into the datagram; `ended` is set when it
// was the terminating zero.
bool readLabel(ByteReader& r, std::string_view& label, bool& ended) {
  std::uint8_t length = 0;
  const std::uint8_t* p = nullptr;
  if (!r.u8(length) || !r.view(p, length)) return false;
  label = std::string_view(reinterpret_cast<const char*>(p), length);
  ended = length == 0;
  return true;
}

// A character-string as a view, cut short at a zero byte.
bool readCharacterView(ByteReader& r, std::string_view& out) {
  std::uint8_t length = 0;
  const std::uint8_t* p = nullptr;
  if (!r.u8(length) || !r.view(p, length)) return false;
  out = std::string_view(reinterpret_cast<const char*>(p), length);
  // Only the view is shortened. The reader has already passed the full length, so the next string
  // starts at the right place.
  out = out.substr(0, indexOf(out, '\0'));
  return true;
}

// Takes the text between the first and the last quote: x"ab"y gives ab. With a single quote the
// rest after it is returned, and with none the text stays as it is.
std::string_view unquoted(std::string_view text) {
  const std::size_t first = indexOf(text, '"');
  if (first == std::string_view::npos) return text;
  const std::string_view rest = text.substr(first + 1);
  const std::size_t last = rest.rfind('"');
  return last == std::string_view::npos ? rest : rest.substr(0, last);
}

void applyTxtRecord(ByteReader txt, const ParseOptions& options, Answer& out) {
  std::string_view text;
  while (txt.remaining() > 0 && readCharacterView(txt, text)) applyTxtString(text, options, out);
  // Set even when the record held no usable string, so check() then answers NoAddress and not
  // NoTxt.
  out.txtUsed = true;
}

// Only Skipped lets parseAnswer go on to the next record; Used and End both stop it.
enum class Record { Used, Skipped, End };

// One answer record: used when it is the service's TXT record, else
// stepped over. End when the datagram ends inside it.
Record readRecord(ByteReader& r, const ParseOptions& options, Answer& out) {
  std::string_view instance, service;
  bool ended = false;
  // The service is expected as the second label. In "printer._host-config._udp.local" the first
  // read takes "printer", the second "_host-config", and skipName passes the rest. A name that
  // ends early leaves `service` empty, which cannot match.
  if (!readLabel(r, instance, ended)) return Record::End;
  if (!ended && !readLabel(r, service, ended)) return Record::End;
  if (!ended && !skipName(r)) return Record::End;
  std::uint16_t type = 0, klass = 0, length = 0;
  std::uint32_t ttl = 0;
  if (!r.u16be(type) || !r.u16be(klass) || !r.u32be(ttl) || !r.u16be(length)) return Record::End;
  if (service == kService && type == kTypeTxt) {
    // A record that claims more data than arrived is read as far as it came.
    ByteReader txt;
    r.sub(txt, length < r.remaining() ? length : r.remaining());
    applyTxtRecord(txt, options, out);
    return Record::Used;
  }
  return r.skip(length) ? Record::Skipped : Record::End;
}

using KeyHandler = void (*)(std::string_view value, const ParseOptions& options, Answer& out);

void applyAddress(std::string_view value, const ParseOptions&, Answer& out) { out.ip.assign(unquoted(value)); }

void applyMac(std::string_view value, const ParseOptions&, Answer& out) { out.mac = macFromUaa(unquoted(value)); }

void applyDeviceId(std::string_view value, const ParseOptions&, Answer& out) {
  const std::size_t quote = indexOf(value, '"');
  out.model.assign(unquoted(quote == std::string_view::npos ? value : value.substr(quote)));
}

void applyAdapterName(std::string_view value, const ParseOptions& options, Answer& out) {
  // This and applyDeviceId both write the model, so when the option is on, the string that comes
  // later in the record wins.
  if (options.adapterNameIsModel) out.model.assign(unquoted(value));
}

void applyIds(std::string_view value, const ParseOptions& options, Answer& out) {
  // The upper 16 bits are the vendor and the lower 16 the product: "12345678" gives vid 0x1234 and
  // pid 0x5678.
  const unsigned long ids = hexStringToULong(unquoted(value));
  out.vid = static_cast<std::uint16_t>(ids >> 16);
  out.pid = static_cast<std::uint16_t>(ids);
  out.hasIds = true;
  out.manufacturer = manufacturerOf(out.vid, options.vendors);
}

// The TXT keys that carry something; every other key is ignored.
struct KeyRule {
  std::string_view key;
  KeyHandler apply;
};
// Keys are compared whole and case-sensitively. A new key needs a handler above and a row here,
// and parseAnswer must clear whatever field it fills.
constexpr KeyRule kKeys[] = {
    {"IPADDRESS", applyAddress},
    {"MACUAA", applyMac},
    {"1284STRID", applyDeviceId},
    {"ADAPTERNAME", applyAdapterName},
    {"PRINTERVIDPID", applyIds},
};

}  // namespace

bool readCharacterString(ByteReader& reader, std::string& out) {
  std::string_view view;
  if (!readCharacterView(reader, view)) return false;
  out.assign(view);
  return true;
}

std::string extractLengthPrefixed(ByteReader& reader, int& length) {
  std::string s;
  std::uint8_t n = 0;
  // Peeked before the read, so `length` is the count byte itself and can exceed the string: the
  // bytes 3, 'A', 0, 'B' give "A" with length 3. When the data is cut short, the string is empty
  // and the length 0.
  length = reader.peek_u8(reader.pos(), n) ? n : 0;
  if (!readCharacterString(reader, s)) length = 0;
  return s;
}

// True means the datagram is a response, not that it held anything useful; one that ends early
// still returns true, and check() sorts it out from txtUsed.
bool parseAnswer(const std::uint8_t* data, std::size_t size, const ParseOptions& options, Answer& out) {
  // Cleared field by field, so a reused record keeps its strings' storage.
  out.mac.clear();
  out.ip.clear();
  out.model.clear();
  out.manufacturer.clear();
  out.hasIds = out.txtUsed = false;
  out.vid = out.pid = 0;
  if (!data || size <= kHeaderSize || (data[2] & kQrBit) == 0) return false;
  ByteReader r(data, size);
  std::uint16_t questions = 0, answers = 0;
  // The question and answer counts sit at offsets 4 and 6. The size test above guarantees that the
  // whole header is there, so these reads cannot run short.
  r.seek(4);
  r.u16be(questions);
  r.u16be(answers);
  r.seek(kHeaderSize);
  for (unsigned q = 0; q < questions; ++q) {
    // The four bytes after a question's name are its type and class.
    if (!skipName(r) || !r.skip(4)) return true;
  }
  for (unsigned a = 0; a < answers; ++a) {
    if (readRecord(r, options, out) != Record::Skipped) break;
  }
  return true;
}

void applyTxtString(std::string_view text, const ParseOptions& options, Answer& out) {
  const std::size_t blank = indexOf(text, ' ');
  if (blank == std::string_view::npos) return;
  const std::string_view key = text.substr(0, blank);
  for (const KeyRule& rule : kKeys) {
    if (rule.key == key) return rule.apply(text.substr(blank + 1), options, out);
  }
}

std::string removeQuotes(std::string_view text) { return std::string(unquoted(text)); }

std::uint8_t reverseBits(std::uint8_t byte) {
  static const std::uint8_t kNibble[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                           0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
  // Each half is mirrored by table and the halves trade places: 0x12 becomes 0x48.
  return static_cast<std::uint8_t>((kNibble[byte & 0xF] << 4) | kNibble[byte >> 4]);
}

unsigned long hexStringToULong(std::string_view text) {
  unsigned long v = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    // A character that is no hex digit counts as 0 but still takes a place, so "1G2" gives 0x102.
    v = v * 16 + static_cast<unsigned long>(d < 0 ? 0 : d);
  }
  return v;
}

// Reverses the bits of each of six bytes and always returns twelve upper-case digits. Missing or
// unreadable bytes become 0, so "12" gives "480000000000".
std::string macFromUaa(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  char mac[12];
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t at = 2 * i;
    int byte = at < value.size() ? hexDigit(value[at]) : -1;
    if (byte < 0) {
      byte = 0;
    } else if (at + 1 < value.size() && hexDigit(value[at + 1]) >= 0) {
      byte = byte * 16 + hexDigit(value[at + 1]);
    }
    const std::uint8_t reversed = reverseBits(static_cast<std::uint8_t>(byte));
    mac[2 * i] = kHex[reversed >> 4];
    mac[2 * i + 1] = kHex[reversed & 0xF];
  }
  return std::string(mac, sizeof(mac));
}

// A negative configured id means unset. With no match the result is an empty string, never null,
// so it can be assigned directly.
const char* manufacturerOf(std::uint16_t vid, const VendorIds& vendors) {
  if (vendors.corvane >= 0 && vid == vendors.corvane) return kCorvane;
  if (vendors.varn >= 0 && vid == vendors.varn) return kVarn;
  return "";
}

bool looksLikeIPv4(std::string_view text) {
  int dots = 0;
  for (char c : text) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

bool isMacAddress(std::string_view text) {
  if (text.size() != 12) return false;
  for (char c : text) {
    if (hexDigit(c) < 0) return false;
  }
  return true;
}

const char* verdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Device:
      return "device";
    case Verdict::NotAnswer:
      return "not an answer";
    case Verdict::NoTxt:
      return "no host-config TXT record";
    case Verdict::NoAddress:
      return "no IPADDRESS";
    case Verdict::BadAddress:
      return "IPADDRESS is no IPv4 address";
    case Verdict::NoMac:
      return "no MACUAA";
    case Verdict::Spoofed:
      return "sender is not the IPADDRESS";
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
  // warn when a new Verdict has no text.
  return "?";
}

// Reports the first test that fails, so the order decides the verdict. Call it after parseAnswer;
// a null `from` leaves out the sender comparison.
Verdict check(Answer& answer, const sockaddr_in* from) {
  if (!answer.txtUsed) return Verdict::NoTxt;
  if (answer.ip.empty()) return Verdict::NoAddress;
  in_addr address{};
  if (inet_pton(AF_INET, answer.ip.c_str(), &address) != 1) return Verdict::BadAddress;
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address, text, sizeof(text));
  // The address is written back in inet_ntop's form, so equal addresses have equal text
  // afterwards.
  answer.ip = text;
  // macFromUaa yields twelve digits for whatever it is given, so this fails when no MACUAA string
  // was seen and the field is still empty.
  if (!isMacAddress(answer.mac)) return Verdict::NoMac;
  if (from && from->sin_addr.s_addr != address.s_addr) return Verdict::Spoofed;
  return Verdict::Device;
}

// `out` is overwritten even when the result is false, and `verdict` may be null.
bool readDevice(const std::uint8_t* data, std::size_t size, const sockaddr_in* from, const ParseOptions& options,
                Answer& out, Verdict* verdict) {
  if (!parseAnswer(data, size, options, out)) {
    if (verdict) *verdict = Verdict::NotAnswer;
    return false;
  }
  const Verdict v = check(out, from);
  if (verdict) *verdict = v;
  return v == Verdict::Device;
}

std::string cleanText(std::string_view text, std::size_t maxBytes) {
  std::string out;
  // Quotes and backslashes go before the limit is applied, so maxBytes counts only bytes that are
  // kept.
  for (char c : blank_controls(text))
    if (c != '"' && c != '\\') out += c;
  if (out.size() <= maxBytes) return out;
  // out[cut] is the first byte to be dropped. For the bytes 61 C3 A9 and a limit of 2 it is A9, a
  // continuation byte, so the cut moves to 1 and only "a" remains.
  std::size_t cut = maxBytes;
  // Back to the start of a UTF-8 sequence (never into a continuation byte).
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out;
}

}  // namespace cvn::discovery
