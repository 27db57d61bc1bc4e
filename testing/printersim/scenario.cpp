/*
 * Turns scenario text into rules and settings, and builds the fixed printer frames that steps can
 * name. A file is read whole, then cut into lines: an unindented line is a setting or opens a
 * rule, and an indented one adds an answer to the rule opened last. One parser state runs through
 * all the helpers with the line number, the totals held against the limits and the open rule. The
 * first error ends the parse and leaves the scenario partly filled. Steps such as "busy" or
 * "alert" are turned into bytes during parsing, through the same frame builders that other code
 * can call.
 */
#include "scenario.h"

#include <fstream>
#include <sstream>

#include "devcomm/hbn3.h"

namespace printersim {

namespace {

// Refers to the caller's scenario and error string, so it must not outlive them. `steps` and
// `bytes` are totals over the whole scenario, not per line. The open rule is kept as an index
// because adding a rule can move the vector's elements; -1 means no rule is open.
struct Parser {
  Scenario& sc;
  std::string& error;
  int line = 0;
  unsigned steps = 0;
  std::size_t bytes = 0;
  long current = -1;  // index of the rule whose answers follow

  // The result is false in all cases, so a caller can report and leave in one statement.
  bool fail(const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }
};

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly two hex digits.
bool hexByte(const std::string& w, std::uint8_t& out) {
  if (w.size() != 2) return false;
  const int hi = hexDigit(w[0]), lo = hexDigit(w[1]);
  if (hi < 0 || lo < 0) return false;
  out = static_cast<std::uint8_t>(hi * 16 + lo);
  return true;
}

// The nine-digit cap is what keeps `v` from overflowing: 999999999 fits in 32 bits. It counts
// leading zeros too, so a ten-digit "0000000005" is refused. `out` changes only on success, which
// lets callers preset a default.
bool decimal(const std::string& w, unsigned limit, unsigned& out) {
  if (w.empty() || w.size() > 9) return false;
  unsigned v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > limit) return false;
  out = v;
  return true;
}

// `out` must come in empty, because its whole size is added to the scenario's total. `from` skips
// the step's own name.
bool hexList(Parser& p, const std::vector<std::string>& w, std::size_t from, Bytes& out) {
  for (std::size_t i = from; i < w.size(); ++i) {
    std::uint8_t b;
    if (!hexByte(w[i], b)) return p.fail("not a hex byte: " + w[i]);
    out.push_back(b);
  }
  p.bytes += out.size();
  if (p.bytes > kMaxBytes) return p.fail("too many bytes in the scenario");
  return true;
}

// "OFF=HH[,HH...]"
bool byteSet(Parser& p, const std::string& w, ByteSet& out) {
  const std::size_t eq = w.find('=');
  if (eq == std::string::npos) return p.fail("expected OFFSET=HH: " + w);
  if (!decimal(w.substr(0, eq), kMaxOffset, out.offset)) return p.fail("bad offset: " + w);
  std::string rest = w.substr(eq + 1);
  std::size_t at = 0;
  // The bound is <= so that a trailing comma yields one more, empty item, which hexByte refuses.
  // "12=01,02" sets offsets 12 and 13; "12=01," and "12=" are errors.
  while (at <= rest.size()) {
    const std::size_t comma = rest.find(',', at);
    const std::string item = rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::uint8_t b;
    if (!hexByte(item, b)) return p.fail("not a hex byte: " + item);
    out.bytes.push_back(b);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (out.offset + out.bytes.size() > kMaxOffset) return p.fail("offset too large: " + w);
  return true;
}

// Up to four hex digits.
bool hexId(const std::string& w, unsigned& out) {
  // Four digits at most keep the value within the two identifier bytes of a triplet.
  if (w.empty() || w.size() > 4) return false;
  out = 0;
  for (char c : w) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    out = out * 16 + static_cast<unsigned>(d);
  }
  return true;
}

// "ID=HH,HH*N,..." (hex identifier; HH*N is N copies; nothing after '='
// is an empty value) appended as a triplet: identifier, size, value.
bool tripletItem(Parser& p, const std::string& w, Bytes& out) {
  // "427=64" appends 04 27 01 64, "300=FF*3" appends 03 00 03 FF FF FF, and "300=" appends 03 00
  // 00.
  const std::size_t eq = w.find('=');
  unsigned id = 0;
  if (eq == std::string::npos || !hexId(w.substr(0, eq), id)) return p.fail("expected ID=HH[,HH*N...]: " + w);
  Bytes value;
  const std::string rest = w.substr(eq + 1);
  std::size_t at = 0;
  // Skipping the loop for an empty `rest` is what allows an empty value; a trailing comma after a
  // byte is still an error.
  while (!rest.empty() && at <= rest.size()) {
    const std::size_t comma = rest.find(',', at);
    const std::string item = rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const std::size_t star = item.find('*');
    std::uint8_t b;
    unsigned copies = 1;
    if (!hexByte(item.substr(0, star), b)) return p.fail("not a hex byte: " + item);
    if (star != std::string::npos && (!decimal(item.substr(star + 1), 255, copies) || copies == 0)) {
      return p.fail("HH*N takes 1 to 255 copies: " + item);
    }
    value.insert(value.end(), copies, b);
    // Checked after each item, so the size written below fits its single byte.
    if (value.size() > 255) return p.fail("a triplet holds at most 255 bytes: " + w);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  out.push_back(static_cast<std::uint8_t>(id >> 8));
  out.push_back(static_cast<std::uint8_t>(id));
  out.push_back(static_cast<std::uint8_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  p.bytes += value.size() + 3;
  if (p.bytes > kMaxBytes) return p.fail("too many bytes in the scenario");
  return true;
}

// "triplets [FLAG] ITEM..." (a list: count at offsets 8..9, triplets from
// 10) or "triplet [FLAG] ITEM" (one triplet from offset 8): the request
// echoed with them.
bool parseTriplets(Parser& p, const std::vector<std::string>& w, Step& s) {
  // Both forms become an echo with one byte set at offset 8. "triplets 300=01 301=02" puts 00 02
  // 03 00 01 01 03 01 01 02 there, while "triplet 300=01" puts just 03 00 01 01. "triplets"
  // without items is allowed and gives the count 00 00.
  const bool list = w[0] == "triplets";
  s.kind = StepKind::Echo;
  std::size_t i = 1;
  // A word without '=' can only be the flag; without one the step keeps its default 0x40.
  if (i < w.size() && w[i].find('=') == std::string::npos) {
    if (!hexByte(w[i], s.flag)) return p.fail(w[0] + " flag is one hex byte: " + w[i]);
    ++i;
  }
  const std::size_t count = w.size() - i;
  if (!list && count != 1) return p.fail("triplet takes one ID=VALUE");
  if (count > 0xFFFF) return p.fail("too many triplets");
  Bytes body;
  if (list) {
    body.push_back(static_cast<std::uint8_t>(count >> 8));
    body.push_back(static_cast<std::uint8_t>(count));
  }
  for (; i < w.size(); ++i) {
    if (!tripletItem(p, w[i], body)) return false;
  }
  if (8 + body.size() > kMaxOffset) return p.fail("reply too large");
  s.sets.push_back({8, body});
  return true;
}

// Leaves `exact` false, unlike the "raw" step, so these frames can still be wrapped in envelope
// mode.
Step frameStep(const Bytes& whole) {
  Step s;
  s.kind = StepKind::Raw;
  s.bytes = whole;
  return s;
}

bool parseAlert(Parser& p, const std::vector<std::string>& w, Step& s) {
  if (w.size() < 2) return p.fail("alert needs a kind");
  if (w[1] == "por" && w.size() == 2) {
    s = frameStep(porAlertFrame());
    return true;
  }
  if (w[1] == "busy" && w.size() == 2) {
    s = frameStep(busyAlertFrame());
    return true;
  }
  if (w[1] == "eject" && w.size() == 6) {
    unsigned level[4];
    for (int i = 0; i < 4; ++i) {
      if (!decimal(w[2 + i], 255, level[i])) return p.fail("alert eject K C M Y, levels 0..255");
    }
    s = frameStep(pageEjectAlertFrame(static_cast<std::uint8_t>(level[0]), static_cast<std::uint8_t>(level[1]),
                                      static_cast<std::uint8_t>(level[2]), static_cast<std::uint8_t>(level[3])));
    return true;
  }
  if (w[1] == "ds" && (w.size() == 4 || w.size() == 5)) {
    std::uint8_t cat, code;
    unsigned type = 1;
    if (!hexByte(w[2], cat) || !hexByte(w[3], code)) return p.fail("alert ds CAT CODE [TYPE]");
    // Type stays 1 when the word is left out; the limit refuses 3 and up, and zero is refused
    // separately.
    if (w.size() == 5 && (!decimal(w[4], 2, type) || type == 0)) return p.fail("alert type is 1 or 2");
    s = frameStep(dsAlertFrame(cat, code, type));
    return true;
  }
  return p.fail("unknown alert: " + w[1]);
}

// Expects a fresh step, since branches set only the fields they need. Where a branch tests the
// word count, a surplus word makes it fall through to the end: "busy now" is reported as an
// unknown step.
bool parseStep(Parser& p, const std::string& text, Step& s) {
  const std::vector<std::string> w = words(text);
  if (w.empty()) return p.fail("empty step");
  const std::string& op = w[0];
  if (op == "echo") {
    s.kind = StepKind::Echo;
    std::size_t i = 1;
    if (i < w.size() && w[i].find('=') == std::string::npos) {
      if (!hexByte(w[i], s.flag)) return p.fail("echo flag is one hex byte: " + w[i]);
      ++i;
    }
    for (; i < w.size(); ++i) {
      ByteSet set;
      if (!byteSet(p, w[i], set)) return false;
      s.sets.push_back(set);
    }
    return true;
  }
  if (op == "triplets" || op == "triplet") return parseTriplets(p, w, s);
  if (op == "notfree" && w.size() == 1) {
    s.kind = StepKind::Echo;
    s.sets.push_back({8, {0x01}});
    return true;
  }
  if (op == "busy" && w.size() == 1) {
    s = frameStep(busyFrame());
    return true;
  }
  if (op == "cancelack" && w.size() == 1) {
    s = frameStep(cancelAckFrame());
    return true;
  }
  if (op == "frame") {
    s.kind = StepKind::Frame;
    if (!hexList(p, w, 1, s.bytes)) return false;
    // The upper bound is what a frame's two length bytes can express.
    if (s.bytes.size() < 3 || s.bytes.size() > 0xFFFF) return p.fail("frame needs flag, command, sub-command");
    return true;
  }
  if (op == "raw") {
    s.kind = StepKind::Raw;
    s.exact = true;
    if (!hexList(p, w, 1, s.bytes)) return false;
    if (s.bytes.empty()) return p.fail("raw needs bytes");
    return true;
  }
  if (op == "ack" && w.size() <= 2) {
    s.kind = StepKind::Ack;
    // Replaces the step's general default of 0x40 before an explicit flag is read.
    s.flag = 0x10;
    if (w.size() == 2 && !hexByte(w[1], s.flag)) return p.fail("ack flag is one hex byte");
    return true;
  }
  if (op == "requery" && w.size() == 1) {
    s.kind = StepKind::Ack;
    s.flag = 0x90;
    return true;
  }
  if (op == "alert") return parseAlert(p, w, s);
  if (op == "silent" && w.size() == 1) {
    s.kind = StepKind::Silent;
    return true;
  }
  if (op == "delay" && w.size() == 2) {
    s.kind = StepKind::Delay;
    if (!decimal(w[1], kMaxDelayMs, s.ms)) return p.fail("delay takes milliseconds");
    return true;
  }
  if (op == "split" && (w.size() == 2 || w.size() == 3)) {
    s.kind = StepKind::Split;
    // A piece size of 0 is accepted and means whole writes again, so a later step can end
    // splitting.
    if (!decimal(w[1], 0xFFFF, s.n)) return p.fail("split takes a piece size");
    if (w.size() == 3 && !decimal(w[2], kMaxDelayMs, s.ms)) return p.fail("split pause is milliseconds");
    return true;
  }
  if (op == "hbnanswer" && w.size() == 2) {
    s.kind = StepKind::HbnAnswer;
    if (!hexByte(w[1], s.flag)) return p.fail("hbnanswer takes the return code as one hex byte");
    return true;
  }
  if (op == "header" && w.size() <= 2) {
    s.kind = StepKind::Header;
    if (w.size() == 2 && !decimal(w[1], 0xFFFFFF, s.n)) return p.fail("header takes a payload length");
    return true;
  }
  if (op == "disconnect" && w.size() == 1) {
    s.kind = StepKind::Disconnect;
    return true;
  }
  return p.fail("unknown step: " + text);
}

// "delay 50; ack" gives two steps in that order. A trailing ';' leaves an empty part, which
// parseStep refuses.
bool parseAnswer(Parser& p, const std::string& text, Answer& out) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t semi = text.find(';', at);
    const std::string part = text.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    Step s;
    if (!parseStep(p, part, s)) return false;
    // Counts over all answers: step 10000 passes, the next one fails.
    if (++p.steps > kMaxSteps) return p.fail("too many steps");
    out.push_back(s);
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return true;
}

bool parseRuleHead(Parser& p, const std::vector<std::string>& w) {
  Rule r;
  r.line = p.line;
  if (w.size() == 2 && w[1] == "start") {
    r.kind = Rule::Kind::Start;
  } else if (w.size() == 2 && w[1] == "printdata") {
    r.kind = Rule::Kind::PrintData;
  } else if (w.size() == 2 && w[1] == "any") {
    r.kind = Rule::Kind::Any;
  } else if (w.size() == 2 && w[1] == "hbn3") {
    r.kind = Rule::Kind::Hbn3;
  } else if (w.size() == 2 && w[1] == "tickle") {
    r.kind = Rule::Kind::Tickle;
  } else if (w.size() >= 3 && w.size() <= 5) {
    // Two to four hex bytes make the key, so "on F0 73" is the shortest request rule. A lone byte,
    // as in "on F0", ends in the error below.
    r.kind = Rule::Kind::Request;
    for (std::size_t i = 1; i < w.size(); ++i) {
      std::uint8_t b;
      if (!hexByte(w[i], b)) return p.fail("on CMD SUB [D0 [D1]], hex bytes: " + w[i]);
      r.key.push_back(b);
    }
  } else {
    return p.fail("on start | printdata | any | hbn3 | tickle | CMD SUB [D0 [D1]]");
  }
  p.sc.rules.push_back(r);
  p.current = static_cast<long>(p.sc.rules.size()) - 1;
  return true;
}

bool parseLine(Parser& p, std::string text) {
  // Comments are cut first, so a '#' also ends a "host" line and can't be part of its text.
  const std::size_t hash = text.find('#');
  if (hash != std::string::npos) text.resize(hash);
  const std::vector<std::string> w = words(text);
  // Blank and comment lines leave before the open rule is touched, so they may stand between its
  // answers.
  if (w.empty()) return true;
  const bool indented = text[0] == ' ' || text[0] == '\t';
  if (indented) {
    if (p.current < 0) return p.fail("answer outside a rule");
    Answer a;
    if (!parseAnswer(p, text, a)) return false;
    p.sc.rules[static_cast<std::size_t>(p.current)].answers.push_back(a);
    return true;
  }
  // A setting closes the open rule as well, so an indented line after it is an error until the
  // next "on".
  p.current = -1;
  if (w[0] == "on") return parseRuleHead(p, w);
  if (w[0] == "default" && w.size() == 2 && (w[1] == "echo" || w[1] == "silent")) {
    p.sc.defaultEcho = w[1] == "echo";
    return true;
  }
  if (w[0] == "input" && w.size() == 2 && (w[1] == "npa" || w[1] == "raw")) {
    p.sc.rawInput = w[1] == "raw";
    return true;
  }
  if (w[0] == "duplex" && w.size() == 2 && (w[1] == "unit" || w[1] == "none")) {
    p.sc.duplexer = w[1] == "unit" ? Duplexer::Fitted : Duplexer::Absent;
    return true;
  }
  if (w[0] == "envelope" && w.size() == 2 && w[1] == "hbn3") {
    p.sc.envelope = true;
    return true;
  }
  if (w[0] == "acks" && w.size() == 2 && (w[1] == "numbered" || w[1] == "unnumbered")) {
    p.sc.unnumberedAcks = w[1] == "unnumbered";
    return true;
  }
  // Reuses the step's syntax for the initial setting: "split 5 20" means pieces of 5 bytes with 20
  // ms between them. It doesn't count towards the step limit.
  if (w[0] == "split") {
    Step s;
    if (!parseStep(p, text, s)) return false;
    p.sc.split = s;
    return true;
  }
  if (w[0] == "host") {
    // Taken from the text rather than from the words, to keep the spacing inside the line.
    // Repeated "host" lines add up, whereas a repeated setting replaces the earlier one.
    const std::size_t at = text.find("host") + 4;
    const std::size_t first = text.find_first_not_of(" \t", at);
    p.sc.hostLines.push_back(first == std::string::npos ? std::string() : text.substr(first));
    return true;
  }
  return p.fail("unknown directive: " + w[0]);
}

}  // namespace

// Clears `out` first, so nothing of an earlier scenario remains. `error` is written only on
// failure.
bool parseScenario(const std::string& text, Scenario& out, std::string& error) {
  out = Scenario();
  Parser p{out, error};
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    // Lets the last line do without a newline.
    if (nl == std::string::npos) nl = text.size();
    ++p.line;
    if (nl - at > kMaxLineLength) return p.fail("line too long");
    std::string line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!parseLine(p, line)) return false;
    at = nl + 1;
  }
  // Can be checked only at the end, since answers follow their rule's head. The error names the
  // line of the head, not the last line read.
  for (const Rule& r : out.rules) {
    if (r.answers.empty()) {
      p.line = r.line;
      return p.fail("rule without answers");
    }
  }
  return true;
}

bool loadScenario(const std::string& path, Scenario& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string text;
  char buf[4096];
  // The last block is usually short: read() then fails, but gcount() still tells how many bytes
  // arrived. The loop ends when a read brings none.
  while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > 1024 * 1024) {
      error = "scenario file too large";
      return false;
    }
  }
  return parseScenario(text, out, error);
}

// The length counts from the flag on, without the start byte and the length itself: five bytes
// give A5 00 05 and then those five. Callers must stay within 0xFFFF bytes, as the higher bits are
// dropped.
Bytes frameOf(const Bytes& fromFlag) {
  Bytes f;
  const std::size_t length = fromFlag.size();
  f.push_back(0xA5);
  f.push_back(static_cast<std::uint8_t>(length >> 8));
  f.push_back(static_cast<std::uint8_t>(length));
  f.insert(f.end(), fromFlag.begin(), fromFlag.end());
  return f;
}

Bytes busyFrame() { return frameOf({0x40, 0xFF, 0x80, 0x00, 0x00}); }

Bytes cancelAckFrame() { return frameOf({0x40, 0xF0, 0x73, 0x01, 0x01, 0x08, 0x01, 0x08, 0x00}); }

Bytes porAlertFrame() { return frameOf({0x40, 0xFF, 0x01, 0x00, 0x00}); }

// The same bytes as busyFrame(), so a receiver can't tell the two apart by content.
Bytes busyAlertFrame() { return frameOf({0x40, 0xFF, 0x80, 0x00, 0x00}); }

// Indexes are written as frame offset minus 3, because frameOf adds the first three bytes later.
// The frame is 26 bytes long with length 00 17. Category and code go to offsets 24 and 25 for type
// 2, otherwise to 22 and 23.
Bytes dsAlertFrame(std::uint8_t category, std::uint8_t code, unsigned type) {
  Bytes body(26 - 3, 0);  // offsets 3..25
  body[0] = 0x40;
  body[1] = 0xF0;
  body[2] = 0x73;
  body[3] = 0x01;
  body[13 - 3] = 0x00;
  body[14 - 3] = static_cast<std::uint8_t>(type);
  const unsigned at = type == 2 ? 24 : 22;
  body[at - 3] = category;
  body[at + 1 - 3] = code;
  return frameOf(body);
}

Bytes pageEjectAlertFrame(std::uint8_t black, std::uint8_t cyan, std::uint8_t magenta, std::uint8_t yellow) {
  // This is a finished frame, so from here on indexes are plain frame offsets, and the triplets
  // are appended from offset 26.
  Bytes f = dsAlertFrame(0x40, 0x15, 2);
  // The number of triplets, four levels and four capacities; it must change along with the loops
  // below.
  f[15] = 0x00;
  f[16] = 0x08;
  const std::uint8_t levels[4] = {black, cyan, magenta, yellow};
  const std::uint16_t capacities[4] = {0x414, 0x415, 0x418, 0x419};
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t id = static_cast<std::uint16_t>(0x427 + i);
    f.insert(f.end(), {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x01, levels[i]});
  }
  for (std::uint16_t id : capacities) {
    // Each capacity is the two-byte value 03 E8, which is 1000.
    f.insert(f.end(), {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x02, 0x03, 0xE8});
  }
  // frameOf wrote the length of the short alert. The triplets add 4*4 + 4*5 = 36 bytes, so the
  // frame grows from 26 to 62 and the length from 23 to 59 (00 3B).
  const std::size_t length = f.size() - 3;
  f[1] = static_cast<std::uint8_t>(length >> 8);
  f[2] = static_cast<std::uint8_t>(length);
  return f;
}

Bytes hbn3Header(std::uint32_t length) {
  Bytes h(HBN3_HEADER_SIZE);
  hbn3WriteHeader(h.data(), length);
  return h;
}

Bytes hbnAnswerOf(const Bytes& request, std::uint8_t code) {
  Bytes a(28, 0);
  // A request shorter than 16 bytes is copied as far as it goes, and the rest stays zero.
  for (std::size_t i = 0; i < 16 && i < request.size(); ++i) a[i] = request[i];
  a[27] = code;
  return a;
}

}  // namespace printersim
