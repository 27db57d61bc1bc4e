/*
 * Reads "key = value" lines into a Settings object. loadSettings fetches a bounded regular file,
 * parseSettings splits it into numbered lines, and applyLine looks the key up in kRules and runs
 * its setter. A setter stores its value only after checking it, so a bad line leaves the field as
 * it was, adds a message to `problems`, and the remaining lines still apply. When a key is
 * repeated, the last valid line wins.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cvn/bytereader.h"
#include "devcomm/discoverysettings.h"

namespace cvn::discovery {

namespace {

// Dropping '\r' lets files with CRLF line ends work, as parseSettings splits at '\n' alone.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal number within [low, high].
bool readNumber(std::string_view text, unsigned long low, unsigned long high, unsigned long& out) {
  // Nine digits reach at most 999999999, which fits a 32-bit unsigned long, so the sum below
  // cannot overflow. Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v < low || v > high) return false;
  out = v;
  return true;
}

// Each setter answers the problem with the value, or "" when it was taken.
using Setter = std::string (*)(std::string_view value, Settings& s);

std::string setAddress(std::string_view value, Settings& s) {
  const std::string text(value);
  in_addr a{};
  if (value.size() >= INET_ADDRSTRLEN || inet_pton(AF_INET, text.c_str(), &a) != 1) {
    return "not a dotted IPv4 address";
  }
  s.broadcastAddress = a;
  return "";
}

// Field and lower bound are template arguments so that each use is a plain function that fits the
// Setter pointer in kRules. Low also picks the message: with 1 port 0 is refused, with 0 it is
// accepted.
template <std::uint16_t Settings::*Field, unsigned long Low>
std::string setPort(std::string_view value, Settings& s) {
  unsigned long v = 0;
  if (!readNumber(value, Low, 65535, v)) return Low ? "not a port number 1..65535" : "not a port number 0..65535";
  s.*Field = static_cast<std::uint16_t>(v);
  return "";
}

std::string setBindPort(std::string_view value, Settings& s) {
  unsigned long v = 0;
  if (!readNumber(value, 0, 65535, v)) return "not a port number 0..65535";
  s.bindPort = static_cast<int>(v);
  return "";
}

std::string setBudget(std::string_view value, Settings& s) {
  unsigned long v = 0;
  // The message spells out the range by hand, so it has to change together with kMaxBudgetMs.
  if (!readNumber(value, 1, kMaxBudgetMs, v)) return "not a time of 1..600000 ms";
  s.budgetMs = static_cast<unsigned>(v);
  return "";
}

// Hex, "0x" optional, at most four digits; empty unsets the id.
bool readVendorId(std::string_view value, int& out) {
  if (value.empty()) {
    out = -1;
    return true;
  }
  // The prefix goes only when something follows it. A bare "0x" keeps its 'x' and is refused by
  // the digit loop.
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value.remove_prefix(2);
  // Four digits end at 0xFFFF, so an accepted id fits the 16-bit vid it is compared with in
  // manufacturerOf.
  if (value.empty() || value.size() > 4) return false;
  int v = 0;
  for (char c : value) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return false;
    v = v * 16 + d;
  }
  out = v;
  return true;
}

template <int VendorIds::*Field>
std::string setVendor(std::string_view value, Settings& s) {
  return readVendorId(value, s.vendors.*Field) ? "" : "not a USB vendor id (hex, at most four digits)";
}

struct SettingRule {
  std::string_view key;
  Setter set;
};
constexpr SettingRule kRules[] = {
    {"BroadcastAddress", setAddress},
    {"BroadcastPort", setPort<&Settings::broadcastPort, 1>},
    {"BindPort", setBindPort},
    {"DiscoveryBudgetMs", setBudget},
    {"DevicePort", setPort<&Settings::devicePort, 1>},
    {"UdpLocalPort", setPort<&Settings::udpLocalPort, 0>},
    {"CorvaneUsbVendorId", setVendor<&VendorIds::corvane>},
    {"VarnUsbVendorId", setVendor<&VendorIds::varn>},
};

// The problem with one line, or "" when it was applied (or is a comment).
std::string applyLine(std::string_view line, Settings& settings) {
  line = trim(line);
  // Comments are passed over before the length test, so a long comment is not reported.
  if (line.empty() || line.front() == '#') return "";
  if (line.size() > kMaxSettingsLine) return "line too long";
  // Splits at the first '='; further ones belong to the value.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "no '=' in the line";
  const std::string_view key = trim(line.substr(0, equals));
  const std::string_view value = trim(line.substr(equals + 1));
  for (const SettingRule& rule : kRules) {
    if (rule.key != key) continue;
    const std::string problem = rule.set(value, settings);
    return problem.empty() ? "" : std::string(key) + ": " + problem;
  }
  // The key is cut to 64 bytes to keep the message short.
  return "unknown key '" + std::string(key.substr(0, 64)) + "'";
}

}  // namespace

std::string Settings::broadcastText() const {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &broadcastAddress, text, sizeof(text));
  return text;
}

// Does not reset `settings`: fields that the text does not name keep the values the caller put
// there.
void parseSettings(std::string_view text, Settings& settings, std::vector<std::string>& problems) {
  ByteReader r(text.data(), text.size());
  unsigned number = 0;
  while (r.remaining() > 0) {
    // Blank and comment lines count too, so the number matches what an editor shows. A final
    // newline starts no extra line.
    ++number;
    const std::uint8_t* start = r.data() + r.pos();
    const void* newline = std::memchr(start, '\n', r.remaining());
    const std::size_t length = newline ? static_cast<const std::uint8_t*>(newline) - start : r.remaining();
    const std::uint8_t* p = nullptr;
    // Takes the line and moves the reader past it; the newline itself is consumed separately, if
    // there is one.
    r.view(p, length);
    if (newline) r.skip(1);
    const std::string problem = applyLine(std::string_view(reinterpret_cast<const char*>(p), length), settings);
    if (!problem.empty()) problems.push_back("line " + std::to_string(number) + ": " + problem);
  }
}

// True means the file was read, not that each line was accepted, so callers need to look at
// `problems` as well.
bool loadSettings(const std::string& path, Settings& settings, std::vector<std::string>& problems) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    problems.push_back(path + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  std::string text;
  // Checks the descriptor already open, so the test and the reads concern the same file. The size
  // limit also bounds the allocation below.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxSettingsFile;
  if (!ok) {
    problems.push_back(path + ": not a regular file of at most 64 KiB");
  } else {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, &text[got], text.size() - got);
      // A read interrupted by a signal is repeated; end of file or another error ends the loop.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // If the file shrank after fstat, this removes the zero bytes that resize had put at the end.
    text.resize(got);
  }
  ::close(fd);
  if (ok) parseSettings(text, settings, problems);
  return ok;
}

}  // namespace cvn::discovery
