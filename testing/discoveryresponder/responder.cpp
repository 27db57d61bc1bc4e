/*
 * Turns a text script into DNS answers and sends them over UDP on loopback. parseScript() collects
 * one Reply per unindented line and lets the indented lines below change it; datagramsOf() encodes
 * a Reply, both for the size check while parsing and for sending. A Responder needs a successful
 * listen() before serve(), which runs either on the caller's thread or on the one start() creates.
 * For each query, serve() stores it under mMutex, wakes waitForQueries() and then plays the whole
 * script back to the sender. stop() raises mStop, which serve() checks between polls.
 */
#include "responder.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace discoveryresponder {

namespace {

// DNS numbers of the records the devices send.
enum : std::uint16_t { kTypeTxt = 16, kTypeSrv = 33, kClassIn = 1, kCacheFlush = 0x8000 };
enum : std::uint32_t { kTtl = 4500 };
enum : std::uint16_t { kDataPort = 9100 };

// High byte first, as DNS wants it: 9100 (0x238C) becomes 23 8C. Bits above the low 16 are
// dropped.
void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// One length byte, then the text; names and TXT strings share this form. The byte can count to
// 255, and applyOption() holds script names to 63 and TXT strings to 255 bytes.
void putLabel(Bytes& b, const std::string& label) {
  b.push_back(static_cast<std::uint8_t>(label.size()));
  b.insert(b.end(), label.begin(), label.end());
}

Bytes serviceName(const Reply& r) {
  Bytes n;
  putLabel(n, r.instance);
  putLabel(n, r.service);
  putLabel(n, "_udp");
  putLabel(n, "local");
  // The zero-length root label ends the name. Names are written out in full, without compression
  // pointers.
  n.push_back(0);
  return n;
}

Bytes record(const Bytes& name, std::uint16_t type, const Bytes& data) {
  Bytes b = name;
  put16(b, type);
  // In multicast DNS the top bit of the class asks receivers to replace cached records, so the
  // field reads 0x8001.
  put16(b, kCacheFlush | kClassIn);
  put32(b, kTtl);
  // The length is taken from the finished data, so callers need not count.
  put16(b, static_cast<unsigned>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes srvRecord(const Reply& r) {
  Bytes data;
  put16(data, 0);  // priority
  put16(data, 0);  // weight
  put16(data, kDataPort);
  putLabel(data, r.instance);
  putLabel(data, "local");
  data.push_back(0);
  return record(serviceName(r), kTypeSrv, data);
}

Bytes txtRecord(const Reply& r) {
  Bytes data;
  // Each string carries its own length byte, in script order; duplicates are kept.
  for (const std::string& s : r.strings) putLabel(data, s);
  return record(serviceName(r), kTypeTxt, data);
}

// Builds the 12-byte header of id, flags and four counts, then the optional question, then the
// records. The question count and the question itself both hang on r.question and must stay in
// step.
Bytes datagram(const Reply& r, const std::vector<Bytes>& records) {
  Bytes b;
  put16(b, 0);                        // id
  // 0x8400 is 0x8000 (response) plus 0x0400 (authoritative).
  put16(b, r.query ? 0x0000 : 0x8400);  // QR and authoritative, or a query
  put16(b, r.question ? 1 : 0);
  put16(b, static_cast<unsigned>(records.size()));
  put16(b, 0);
  put16(b, 0);
  if (r.question) {
    putLabel(b, "_host-config");
    putLabel(b, "_udp");
    putLabel(b, "local");
    b.push_back(0);
    put16(b, kTypeSrv);
    put16(b, kClassIn);
  }
  for (const Bytes& rec : records) b.insert(b.end(), rec.begin(), rec.end());
  // Cutting comes last, after counts and lengths are written, so the datagram announces more than
  // it holds: with truncate 20, the header and 8 more bytes remain. Zero means no cut.
  if (r.truncate && b.size() > r.truncate) b.resize(r.truncate);
  return b;
}

// Carriage return counts as blank, so scripts with CRLF line ends read the same. Text of blanks
// alone is caught first, as it has no first character to start from.
std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A TXT string with its escapes (\n \r \t \" \\ \xHH) resolved.
bool unescape(const std::string& in, std::string& out, std::string& why) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i >= in.size()) return why = "backslash at the end", false;
    switch (in[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        // `i` stands on the x, so the digits are at i + 1 and i + 2, and -1 stands for one that is
        // missing or not hex. "\x41" gives 4 * 16 + 1 = 65, the letter A. Skipping two leaves `i`
        // on the last digit, and the loop steps past it.
        const int hi = i + 1 < in.size() ? hexValue(in[i + 1]) : -1;
        const int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
        if (hi < 0 || lo < 0) return why = "\\x needs two hex digits", false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return why = std::string("unknown escape \\") + in[i], false;
    }
  }
  // Checked after the escapes are resolved, because the limit applies to the bytes sent: "\x41" is
  // four characters here but one byte there.
  if (out.size() > 255) return why = "TXT string longer than 255 bytes", false;
  return true;
}

bool readNumber(const std::string& s, unsigned long most, unsigned long& out) {
  // Nine digits at most keep the value below 2^32, so std::stoul() cannot throw for range. Signs
  // and blanks are refused as well.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoul(s);
  return out <= most;
}

bool readLoopback(const std::string& s, in_addr& out) {
  return inet_pton(AF_INET, s.c_str(), &out) == 1 && isLoopback(out);
}

// Reads the words left in the stream, so "0a ff" adds 10 and 255. No words at all is a success,
// which is why parseScript() also tests for empty bytes.
bool readHexBytes(std::istringstream& words, Bytes& out) {
  for (std::string w; words >> w;) {
    if (w.size() != 2 || hexValue(w[0]) < 0 || hexValue(w[1]) < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hexValue(w[0]) * 16 + hexValue(w[1])));
    if (out.size() > kMaxDatagram) return false;
  }
  return true;
}

// One indented line that sets something of the reply above it.
bool applyOption(const std::string& word, const std::string& rest, Reply& r, std::string& why) {
  unsigned long n = 0;
  // The !isRaw tests let options that shape an encoded answer fall through to "unknown line" under
  // a raw one; repeat and delay work for both kinds.
  if (word == "txt" && !r.isRaw) {
    std::string s;
    if (!unescape(rest, s, why)) return false;
    r.strings.push_back(s);
  } else if (word == "instance" && !r.isRaw) {
    if (rest.size() > 63) return why = "label longer than 63 bytes", false;
    r.instance = rest;
  } else if (word == "service" && !r.isRaw) {
    if (rest.size() > 63) return why = "label longer than 63 bytes", false;
    r.service = rest;
  } else if (word == "question" && !r.isRaw) {
    r.question = true;
  } else if (word == "srv" && !r.isRaw) {
    r.srv = true;
  } else if (word == "notxt" && !r.isRaw) {
    r.txt = false;
  } else if (word == "split" && !r.isRaw) {
    r.split = true;
  } else if (word == "query" && !r.isRaw) {
    r.query = true;
  } else if (word == "truncate" && !r.isRaw) {
    // Zero is refused because datagram() takes it as "do not truncate".
    if (!readNumber(rest, kMaxDatagram, n) || n == 0) return why = "truncate needs 1.." + std::to_string(kMaxDatagram), false;
    r.truncate = n;
  } else if (word == "repeat") {
    if (!readNumber(rest, kMaxRepeat, n) || n == 0) return why = "repeat needs 1..100", false;
    r.repeat = static_cast<unsigned>(n);
  } else if (word == "delay") {
    if (!readNumber(rest, kMaxDelayMs, n)) return why = "delay needs 0..60000 ms", false;
    r.delayMs = static_cast<unsigned>(n);
  } else {
    return why = "unknown line '" + word + "'", false;
  }
  return true;
}

}  // namespace

bool isLoopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

bool parseScript(const std::string& text, Script& out, std::string& error) {
  out = Script();
  if (text.size() > kMaxScriptBytes) return error = "script larger than 1 MiB", false;
  std::istringstream lines(text);
  int number = 0;
  std::size_t bytes = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (line.size() > kMaxLine) return fail("line too long");
    // Has to be read from the untrimmed line, since trim() removes the very blanks that mark an
    // option.
    const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    const std::string body = trim(line);
    if (body.empty() || body[0] == '#') continue;
    const std::size_t blank = body.find_first_of(" \t");
    const std::string word = body.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : trim(body.substr(blank));
    if (indented) {
      if (out.replies.empty()) return fail("indented line without an answer above it");
      std::string why;
      // Options go to the latest answer, so their place in the script decides what they change.
      if (!applyOption(word, rest, out.replies.back(), why)) return fail(why);
      continue;
    }
    if (out.replies.size() >= kMaxReplies) return fail("too many answers");
    Reply r;
    r.line = number;
    std::istringstream words(rest);
    std::string from;
    words >> from;
    if (word != "answer" && word != "raw") return fail("unknown directive '" + word + "'");
    if (!readLoopback(from, r.from)) return fail("source must be a 127.x.x.x address");
    if (word == "raw") {
      r.isRaw = true;
      // The address has already been taken from `words`, so just the byte columns remain.
      if (!readHexBytes(words, r.raw) || r.raw.empty()) return fail("raw needs bytes as two hex digits each");
    } else if (words >> from) {
      return fail("answer takes only its source address");
    }
    out.replies.push_back(r);
  }
  // Sizes can be checked only now, because options below an answer still change its datagrams.
  // Each datagram counts once towards the total, whatever its repeat.
  for (const Reply& r : out.replies) {
    for (const Bytes& d : datagramsOf(r)) {
      bytes += d.size();
      if (d.size() > kMaxDatagram) return error = "line " + std::to_string(r.line) + ": answer too long", false;
    }
  }
  if (bytes > kMaxScriptBytes) return error = "answers larger than 1 MiB", false;
  return true;
}

bool loadScript(const std::string& path, Script& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot read " + path, false;
  // Reads one byte more than allowed, so that parseScript() can tell a file over the limit from
  // one exactly at it. gcount() then gives the real length of a shorter file.
  std::string text(kMaxScriptBytes + 1, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parseScript(text, out, error);
}

std::vector<Bytes> datagramsOf(const Reply& r) {
  if (r.isRaw) return {r.raw};
  std::vector<Bytes> records;
  if (r.srv) records.push_back(srvRecord(r));
  if (r.txt) records.push_back(txtRecord(r));
  // All records share one datagram, even when there are none and just the header is sent. With
  // `split` each record gets its own, so no records means no datagrams.
  if (!r.split) return {datagram(r, records)};
  std::vector<Bytes> out;
  for (const Bytes& rec : records) out.push_back(datagram(r, {rec}));
  return out;
}

Bytes answerWith(const std::vector<std::string>& strings, const std::string& instance) {
  Reply r;
  r.instance = instance;
  r.strings = strings;
  return datagramsOf(r).front();
}

Responder::Responder(Script script) : mScript(std::move(script)) {}

Responder::~Responder() {
  // The thread must be joined before the socket is closed, as serve() still uses mFd.
  stop();
  if (mFd >= 0) close(mFd);
}

bool Responder::listen(const std::string& address, std::uint16_t port, std::string& error) {
  if (!readLoopback(address, mAddress)) return error = "listen address must be 127.x.x.x", false;
  mFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = mAddress;
  a.sin_port = htons(port);
  socklen_t len = sizeof(a);
  // getsockname() writes the bound address back into `a`, so with port 0 mPort becomes the port
  // the system picked.
  if (mFd < 0 || bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      getsockname(mFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // The message is made before close(), which may change errno.
    error = std::string("cannot listen: ") + std::strerror(errno);
    if (mFd >= 0) close(mFd);
    mFd = -1;
    return false;
  }
  mPort = ntohs(a.sin_port);
  return true;
}

std::string Responder::address() const {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &mAddress, text, sizeof(text));
  return text;
}

void Responder::start() {
  // Cleared before the thread exists; left set by an earlier stop(), it would end serve() at once.
  mStop = false;
  mThread = std::thread([this] { serve(); });
}

void Responder::stop() {
  mStop = true;
  // Not joinable when serve() runs on the caller's own thread or has been joined already, so
  // stop() may be repeated.
  if (mThread.joinable()) mThread.join();
}

void Responder::serve(std::size_t maxQueries, std::function<void(const Query&)> observer) {
  std::size_t answered = 0;
  // Larger than any UDP payload, so no query is cut short.
  Bytes buffer(65536);
  while (!mStop && mFd >= 0 && (maxQueries == 0 || answered < maxQueries)) {
    pollfd p{mFd, POLLIN, 0};
    // The 20 ms limit is how soon an idle loop notices mStop. A timeout and a poll() interrupted
    // by a signal both return to the loop condition.
    if (poll(&p, 1, 20) <= 0) continue;
    Query q;
    socklen_t len = sizeof(q.from);
    const ssize_t n = recvfrom(mFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&q.from), &len);
    if (n < 0) continue;
    q.bytes.assign(buffer.begin(), buffer.begin() + n);
    if (observer) observer(q);
    {
      // Held just for the insertion: answer() may sleep for a script's delays, and queries() must
      // not wait for that.
      std::lock_guard<std::mutex> lock(mMutex);
      mQueries.push_back(q);
    }
    mChanged.notify_all();
    // A query from outside 127.x.x.x is recorded and counts towards maxQueries but gets no answer.
    if (isLoopback(q.from.sin_addr)) answer(q.from);
    ++answered;
  }
}

void Responder::answer(const sockaddr_in& to) {
  for (const Reply& r : mScript.replies) {
    // Delays add up, since replies go out one after another: with 100 and then 50 ms, the second
    // leaves at least 150 ms after the query. Further queries wait in the socket meanwhile.
    if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
    // Each reply gets its own socket, because binding is what sets the source address the script
    // asks for. The port stays 0, so the system picks one.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr = r.from;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) {
      if (s >= 0) close(s);
      // A source that cannot be bound loses just its own reply; the rest of the script goes on.
      continue;
    }
    const std::vector<Bytes> datagrams = datagramsOf(r);
    for (unsigned k = 0; k < r.repeat; ++k) {
      for (const Bytes& d : datagrams) {
        if (sendto(s, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) >= 0) ++mSent;
      }
    }
    close(s);
  }
}

std::vector<Query> Responder::queries() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mQueries;
}

bool Responder::waitForQueries(std::size_t n, unsigned ms) const {
  std::unique_lock<std::mutex> lock(mMutex);
  // The condition is tested before waiting, so queries that came earlier count and n = 0 returns
  // at once. The lock is released during the wait, which lets serve() add entries. False means the
  // time ran out first.
  return mChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mQueries.size() >= n; });
}

std::unique_ptr<Responder> serveOnLoopback(const std::string& scriptText) {
  Script script;
  std::string error;
  if (!parseScript(scriptText, script, error)) throw std::runtime_error(error);
  std::unique_ptr<Responder> responder(new Responder(script));
  // The socket is bound before the thread starts, so a query sent right after this function
  // returns is queued, not lost. On an exception the unique_ptr destroys the responder.
  if (!responder->listen("127.0.0.1", 0, error)) throw std::runtime_error(error);
  responder->start();
  return responder;
}

}  // namespace discoveryresponder
