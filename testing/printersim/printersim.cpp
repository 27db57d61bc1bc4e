/*
 * Plays the printer's side of a connection by the rules of a scenario. serve reads the host's
 * bytes, and route sends them either to the frame cutter, whose frames reach handle, or to the
 * HBN3 collector; raw mode only counts and keeps them. A matching rule gives an answer whose steps
 * run carries out, and send wraps, splits and writes each message. The serving thread fills the
 * transcript, requests and payload under mMutex, so other threads can read copies meanwhile. mGone
 * ends the service once the host is lost or the scenario disconnects.
 */
#include "printersim.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "devcomm/hbn3.h"
#include "devcomm/npa.h"
#include "framecutter.h"

namespace printersim {

namespace {

// Keeps transcript lines short: of 30 bytes the first 24 are shown, followed by " ...".
std::string hex(const std::uint8_t* p, std::size_t n, std::size_t limit = 24) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n && i < limit; ++i) {
    std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  if (n > limit) s += " ...";
  return s;
}

// The steady clock keeps the cutter's idle timing free of jumps when the system time is set.
unsigned long long nowMs() {
  using namespace std::chrono;
  return static_cast<unsigned long long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Writes all bytes; false when the host is gone.
bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    // A pseudo-terminal or pipe is no socket, so send fails with ENOTSOCK and plain write takes
    // over. MSG_NOSIGNAL does not cover that path: a closed pipe raises SIGPIPE there unless the
    // process ignores it.
    if (w < 0 && errno == ENOTSOCK) w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Answers with the request itself, its flag replaced and the step's bytes laid over it. A set
// reaching past the end grows the frame with zeros: two bytes at offset 8 turn a 6-byte request
// into 10 bytes. The length field is therefore written last and counts what follows its own two
// bytes, here 10 - 3 = 7.
Bytes echoOf(const Bytes& request, const Step& s) {
  Bytes r = request;
  if (r.size() > 3) r[3] = s.flag;
  for (const ByteSet& set : s.sets) {
    if (r.size() < set.offset + set.bytes.size()) r.resize(set.offset + set.bytes.size(), 0);
    for (std::size_t i = 0; i < set.bytes.size(); ++i) r[set.offset + i] = set.bytes[i];
  }
  if (r.size() >= 3) {
    const std::size_t length = r.size() - 3;
    r[1] = static_cast<std::uint8_t>(length >> 8);
    r[2] = static_cast<std::uint8_t>(length);
  }
  return r;
}

// Names the command being acknowledged, without the first-packet bit 0x80 of the sub-command. The
// sequence number travels in three bytes, high byte first, so 0x012345 becomes 01 23 45; it is 0
// for a request without a packet or when acks are unnumbered.
Bytes ackOf(const Bytes& request, std::uint8_t flag, const Packet* packet, bool numbered) {
  const std::uint8_t cmd = request.size() > 4 ? request[4] : 0;
  const std::uint8_t sub = request.size() > 5 ? static_cast<std::uint8_t>(request[5] & 0x7F) : 0;
  const std::uint32_t seq = packet && numbered ? packet->sequence : 0;
  return frameOf({flag, cmd, sub, static_cast<std::uint8_t>(seq >> 16), static_cast<std::uint8_t>(seq >> 8),
                  static_cast<std::uint8_t>(seq)});
}

// Query-all replies carry the duplexer as property 0x521; the job
// parameters ask for two-sided printing with duplex status 3 (offset 11)
// and are answered at offset 8 ("0" taken, "1" refused).
constexpr unsigned kDuplexerProperty = 0x521;
bool isQueryAll(const Bytes& f) { return f.size() >= 6 && f[4] == 0x03 && f[5] == 0x01; }
bool asksTwoSided(const Bytes& f) { return f.size() >= 12 && f[4] == 0x04 && f[5] == 0x03 && f[11] == 3; }

// Needs a frame of at least three bytes, or the subtraction wraps round.
void fixLength(Bytes& f) {
  const std::size_t length = f.size() - 3;
  f[1] = static_cast<std::uint8_t>(length >> 8);
  f[2] = static_cast<std::uint8_t>(length);
}

// A triplet-list reply (count at 8..9, triplets from 10) whose duplexer
// property says `fitted`; added when the list lacks it.
Bytes withDuplexer(Bytes reply, bool fitted) {
  if (reply.size() < 10) reply.resize(10, 0);
  const unsigned count = (reply[8] << 8) | reply[9];
  std::size_t at = 10;
  // Each triplet is a two-byte id, a size byte and the value. The walk is bounded by the reply's
  // real size as well as by the count, because a scenario can state a count that its bytes do not
  // fill.
  for (unsigned i = 0; i < count && at + 3 <= reply.size(); ++i) {
    const unsigned id = (reply[at] << 8) | reply[at + 1];
    const std::size_t size = reply[at + 2];
    if (at + 3 + size > reply.size()) break;
    if (id == kDuplexerProperty && size > 0) {
      // The value is big-endian of whatever size the scenario gave, so all bytes are cleared and
      // the last one carries 0 or 1: a fitted duplexer in two bytes reads 00 01.
      std::fill(reply.begin() + static_cast<std::ptrdiff_t>(at + 3),
                reply.begin() + static_cast<std::ptrdiff_t>(at + 3 + size), 0);
      reply[at + 2 + size] = fitted ? 1 : 0;
      return reply;
    }
    at += 3 + size;
  }
  // After a full walk `at` is just behind the last triplet. The new one, 05 21 01 01 when fitted,
  // adds four bytes, so the count and the frame length both have to follow.
  reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(at),
               {static_cast<std::uint8_t>(kDuplexerProperty >> 8), static_cast<std::uint8_t>(kDuplexerProperty),
                0x01, static_cast<std::uint8_t>(fitted ? 1 : 0)});
  reply[8] = static_cast<std::uint8_t>((count + 1) >> 8);
  reply[9] = static_cast<std::uint8_t>(count + 1);
  fixLength(reply);
  return reply;
}

}  // namespace

bool isPrintData(const Bytes& f) { return f.size() >= 6 && f[4] == 0x01 && (f[5] & 0x7F) == 0x03; }

// Checks a print-data frame and locates its payload; valid is set only at the very end. Head is 12
// bytes, then up to three zero pad bytes, the payload and a trailer that repeats the sequence
// number f[10] times. A 100-byte frame with f[10] = 1 and a pad of 2 has its payload at 14, and
// 100 - 4 - 14 = 82 bytes of it.
Packet readPacket(const Bytes& f) {
  Packet p;
  if (!isPrintData(f) || f.size() < 12) return p;
  // Read before the checks, so a malformed packet that asks for an ack still gets one from the
  // default answer, though accept leaves its payload out.
  p.wantsAck = (f[3] & 0x10) != 0;
  p.first = (f[5] & 0x80) != 0;
  p.sequence = (static_cast<std::uint32_t>(f[6]) << 24) | (static_cast<std::uint32_t>(f[7]) << 16) |
               (static_cast<std::uint32_t>(f[8]) << 8) | f[9];
  const std::size_t trailer = 4u * f[10];
  p.pad = f[11];
  if (12 + p.pad + trailer > f.size() || p.pad > 3) return p;
  for (std::size_t at = f.size() - trailer; at < f.size(); at += 4) {
    if (f[at] != f[6] || f[at + 1] != f[7] || f[at + 2] != f[8] || f[at + 3] != f[9]) return p;
  }
  for (unsigned i = 0; i < p.pad; ++i) {
    if (f[12 + i] != 0) return p;
  }
  p.payloadOffset = 12 + p.pad;
  p.payloadSize = f.size() - trailer - p.payloadOffset;
  p.valid = true;
  return p;
}

bool isTickle(const Bytes& f) {
  // The size is compared first because std::equal reads as many bytes of the constants as the
  // frame has.
  return f.size() == HBN3_HEADER_SIZE && (std::equal(f.begin(), f.end(), HBN3_TICKLE_PRINT) ||
                                          std::equal(f.begin(), f.end(), HBN3_TICKLE_SCAN));
}

std::string describe(const Bytes& f, bool fromHost) {
  if (fromHost && isTickle(f)) return "tickle";
  // HBN3 messages do not start with 0xA5, so they must be recognised before the test below would
  // list them as plain bytes.
  if (!fromHost && f.size() == HBN3_HEADER_SIZE && hbn3IsHeader(f.data(), f.size())) {
    std::uint32_t length = 0;
    hbn3PayloadLength(f.data(), f.size(), length);
    return "hbn3 header length=" + std::to_string(length);
  }
  if (!fromHost && f.size() == 28 && f[0] == 'H' && f[1] == 'B' && f[2] == 'N' && f[3] == '3') {
    return "hbn3 answer return=" + std::to_string(f[27]);
  }
  if (f.size() < 6 || f[0] != 0xA5) return std::string(fromHost ? "host bytes " : "printer bytes ") + hex(f.data(), f.size());
  char head[96];
  if (fromHost && isPrintData(f)) {
    const Packet p = readPacket(f);
    if (!p.valid) return "printdata malformed (" + std::to_string(f.size()) + " bytes)";
    std::snprintf(head, sizeof(head), "printdata seq=%u%s flag=%02X payload=%zu pad=%u", p.sequence,
                  p.first ? " first" : "", f[3], p.payloadSize, p.pad);
    return head;
  }
  std::snprintf(head, sizeof(head), "%s flag=%02X cmd=%02X sub=%02X", fromHost ? "request" : "reply", f[3], f[4],
                f[5]);
  std::string s = head;
  if (f.size() > 6) s += " data=" + hex(f.data() + 6, f.size() - 6);
  s += " (" + std::to_string(f.size()) + " bytes)";
  return s;
}

// The other two members are initialised from mScenario, not from the moved-from parameter, so
// mScenario has to be declared before them. mUsed holds one counter per rule.
PrinterSim::PrinterSim(Scenario scenario)
    : mScenario(std::move(scenario)), mUsed(mScenario.rules.size(), 0), mSplit(mScenario.split) {}

PrinterSim::~PrinterSim() { stop(); }

void PrinterSim::setObserver(std::function<void(const Entry&)> observer) { mObserver = std::move(observer); }

// Serves on a thread of its own. An earlier run must be stopped first, since assigning to a
// std::thread that is still joinable terminates the process. The caller keeps ownership of the
// descriptor; nothing here closes it.
void PrinterSim::start(int fd) {
  mStop = false;
  mThread = std::thread([this, fd] { serve(fd); });
}

// serve looks at mStop at least every 20 ms while it waits for input, but a delay step in progress
// is slept to its end before the join returns.
void PrinterSim::stop() {
  mStop = true;
  if (mThread.joinable()) mThread.join();
}

void PrinterSim::serve(int fd) { serve(fd, fd); }

void PrinterSim::serve(int fd, int outFd) {
  mFd = fd;
  mOutFd = outFd;
  mGone = false;
  FrameCutter cutter(
      [this](NPA* f) {
        Bytes frame(f->getNPAFrame(), f->getNPAFrame() + f->getFrameSize());
        f->release();
        // One read can complete several frames. After a disconnect the remaining ones are still
        // released, but no longer answered.
        if (!mGone) handle(frame);
      },
      1000);
  for (const Rule& r : mScenario.rules) {
    // Start rules speak before the host does. They have no request to echo, and they use their
    // first answer without advancing the rule's counter.
    if (r.kind == Rule::Kind::Start) run(r.answers.front(), Bytes(), nullptr);
  }
  std::vector<std::uint8_t> buf(65536);
  while (!mStop && !mGone) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, 20);
    if (ready < 0 && errno != EINTR) break;
    // A time-out or an interrupted poll gives the cutter its chance to act on a frame that has
    // stopped growing.
    if (ready <= 0) {
      cutter.idle(nowMs());
      continue;
    }
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Linux reports the closed far side of a pseudo-terminal as an error (EIO) on the master
    // instead of as end of file, so both end the loop.
    if (n <= 0) break;  // the host closed the channel
    if (mScenario.rawInput) {
      handleRaw(buf.data(), static_cast<std::size_t>(n));
    } else {
      route(cutter, buf.data(), static_cast<std::size_t>(n));
    }
  }
  mChanged.notify_all();
}

// An HBN3 frame starts with "HBN3" where no NPA frame is on its way: the
// 9-byte tickle, or an add/remove-host frame of 50 + the host-name length
// at offsets 48..49.
void PrinterSim::route(FrameCutter& cutter, const std::uint8_t* data, std::size_t n) {
  static const std::uint8_t kMagic[4] = {'H', 'B', 'N', '3'};
  while (n > 0) {
    // Bytes go to the cutter while it holds part of a frame, since an 'H' there is just data. Once
    // mHbn has begun to collect, it goes first, also across reads.
    if (mHbn.empty() && (cutter.pending() != 0 || data[0] != kMagic[0])) {
      cutter.feed(data, n, nowMs());
      return;
    }
    const std::size_t tickle = HBN3_HEADER_SIZE, head = 50;
    // The target grows with what is known: 9 bytes decide on a tickle, 50 give the name length,
    // and a 12-byte name makes it 62. Never taking more than the target leaves the following bytes
    // for the next round.
    const std::size_t need = mHbn.size() < tickle ? tickle
                             : mHbn.size() < head ? head
                                                  : head + ((mHbn[48] << 8) | mHbn[49]);
    const std::size_t take = std::min(n, need - mHbn.size());
    mHbn.insert(mHbn.end(), data, data + take);
    data += take;
    n -= take;
    const std::size_t magic = std::min<std::size_t>(mHbn.size(), 4);
    // The prefix is checked as soon as bytes arrive, so input that merely begins with 'H' goes on
    // to the cutter whole. The swap empties mHbn first, which lets the next round choose the way
    // afresh.
    if (!std::equal(mHbn.begin(), mHbn.begin() + static_cast<std::ptrdiff_t>(magic), kMagic)) {
      Bytes other;
      other.swap(mHbn);
      cutter.feed(other.data(), other.size(), nowMs());
      continue;
    }
    if (isTickle(mHbn)) {
      Bytes tickle;
      tickle.swap(mHbn);
      handleTickle(tickle);
      continue;
    }
    if (mHbn.size() >= 50 && mHbn.size() == 50 + static_cast<std::size_t>((mHbn[48] << 8) | mHbn[49])) {
      Bytes frame;
      frame.swap(mHbn);
      handleHbn3(frame);
    }
  }
}

// The fixed offsets rely on route, which hands over a frame only when its 50-byte head and its
// name are complete.
void PrinterSim::handleHbn3(const Bytes& frame) {
  keepRequest(frame);
  const unsigned flag = (frame[24] << 24) | (frame[25] << 16) | (frame[26] << 8) | frame[27];
  char text[96];
  std::snprintf(text, sizeof(text), "hbn3 add/remove host flag=%u name=%zu bytes id=%s", flag, frame.size() - 50,
                hex(frame.data() + 40, 6).c_str());
  record(true, frame, text);
  if (const Answer* a = firstAnswerOf(Rule::Kind::Hbn3)) return run(*a, frame, nullptr);
  send(hbnAnswerOf(frame, 0));
}

// A network printer answers the tickle with an HBN3 message (by default an
// empty one) unless its scenario says otherwise.
void PrinterSim::handleTickle(const Bytes& tickle) {
  keepRequest(tickle);
  record(true, tickle, "tickle");
  if (const Answer* a = firstAnswerOf(Rule::Kind::Tickle)) return run(*a, tickle, nullptr);
  // Sent exact because the answer is a bare header already; with the envelope on it would
  // otherwise be wrapped in a second one.
  send(hbn3Header(0), true);
}

void PrinterSim::keepRequest(const Bytes& frame) {
  if (!mKeep) return;
  std::lock_guard<std::mutex> lock(mMutex);
  mRequests.push_back(frame);
}

// Each rule's answers are taken in turn; its last one repeats.
const Answer* PrinterSim::nextAnswer(std::size_t rule) {
  const Rule& r = mScenario.rules[rule];
  // With two answers the first request gets index 0 and the later ones index 1. A rule must have
  // at least one answer, or size() - 1 wraps.
  const std::size_t n = mUsed[rule] < r.answers.size() ? mUsed[rule] : r.answers.size() - 1;
  ++mUsed[rule];
  return &r.answers[n];
}

// Takes the first rule of the kind in scenario order, so a second rule of the same kind is never
// reached.
const Answer* PrinterSim::firstAnswerOf(Rule::Kind kind) {
  for (std::size_t i = 0; i < mScenario.rules.size(); ++i) {
    if (mScenario.rules[i].kind == kind) return nextAnswer(i);
  }
  return nullptr;
}

void PrinterSim::record(bool fromHost, const Bytes& bytes, const std::string& text) {
  if (!mKeep) return;
  Entry e{fromHost, bytes, text};
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mTranscript.push_back(e);
  }
  // Called with the lock released, so an observer may ask for the transcript or the payload
  // without a deadlock. It runs on the serving thread and holds up the answers while it works.
  if (mObserver) mObserver(e);
  mChanged.notify_all();
}

void PrinterSim::handleRaw(const std::uint8_t* data, std::size_t n) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mRawBytes += n;
    if (mKeep) mRaw.insert(mRaw.end(), data, data + n);
  }
  if (mKeep) record(true, Bytes(), "raw " + std::to_string(n) + " bytes");
}

const Answer* PrinterSim::answerFor(const Bytes& f, bool printData) {
  for (std::size_t i = 0; i < mScenario.rules.size(); ++i) {
    const Rule& r = mScenario.rules[i];
    if (printData && r.kind == Rule::Kind::PrintData) return nextAnswer(i);
    if (!printData && r.kind == Rule::Kind::Request) {
      bool same = true;
      // The key is matched from offset 4, the command byte: key 03 01 fits any request with
      // command 03 and sub 01, whatever follows. A frame shorter than the key does not match. The
      // first match wins, so a longer key has to stand before a shorter one that also fits.
      for (std::size_t k = 0; k < r.key.size(); ++k) same = same && 4 + k < f.size() && f[4 + k] == r.key[k];
      if (same) return nextAnswer(i);
    }
  }
  return firstAnswerOf(Rule::Kind::Any);
}

void PrinterSim::handle(const Bytes& frame) {
  const bool printData = isPrintData(frame);
  keepRequest(frame);
  // record checks mKeep itself; testing it here as well saves building the description for each
  // frame when nothing is kept.
  if (mKeep) record(true, frame, describe(frame, true));
  Packet packet;
  if (printData) packet = readPacket(frame);
  const Answer* answer = answerFor(frame, printData);
  // When a rule answers print data, its payload is taken only by an ack step with flag 0x10. A
  // packet answered with silence or another flag is not marked as accepted, so the host can send
  // it again and have it counted then.
  if (answer) return run(*answer, frame, printData ? &packet : nullptr);
  // No rule: a cooperative printer.
  if (printData) {
    if (!packet.wantsAck) return accept(frame, packet);
    Step ack;
    ack.kind = StepKind::Ack;
    ack.flag = 0x10;
    return run({ack}, frame, &packet);
  }
  if (mScenario.defaultEcho) {
    Step echo;
    echo.kind = StepKind::Echo;
    run({echo}, frame, nullptr);
  }
}

// A packet joins the payload once, however often it is sent again.
void PrinterSim::accept(const Bytes& frame, const Packet& packet) {
  if (!packet.valid) return;
  std::lock_guard<std::mutex> lock(mMutex);
  // The sequence number alone identifies a packet. Payload is appended in order of arrival, not
  // sorted by number, and its size is counted even when the bytes are not kept.
  if (!mAccepted.insert(packet.sequence).second) return;
  mPayloadBytes += packet.payloadSize;
  if (!mKeep) return;
  const auto begin = frame.begin() + static_cast<std::ptrdiff_t>(packet.payloadOffset);
  mPayload.insert(mPayload.end(), begin, begin + static_cast<std::ptrdiff_t>(packet.payloadSize));
}

void PrinterSim::run(const Answer& answer, const Bytes& request, const Packet* packet) {
  for (const Step& s : answer) {
    // Checked before each step, so a failed write or a stop drops the rest of the answer.
    if (mGone || mStop) return;
    switch (s.kind) {
      case StepKind::Echo:
        send(asTheDuplexerSays(echoOf(request, s), request));
        break;
      case StepKind::Frame:
        send(frameOf(s.bytes));
        break;
      case StepKind::Raw:
        send(s.bytes, s.exact);
        break;
      case StepKind::Ack:
        // Taken before the ack leaves, so a host that has seen the ack finds the packet in
        // payload() and payloadSize().
        if (packet && s.flag == 0x10) accept(request, *packet);
        send(ackOf(request, s.flag, packet, !mScenario.unnumberedAcks));
        break;
      case StepKind::Silent:
        record(false, Bytes(), "silent");
        break;
      case StepKind::Delay:
        sleepMs(s.ms);
        break;
      case StepKind::Split:
        // The new splitting outlasts this answer and holds for each later message until another
        // split step.
        mSplit = s;
        break;
      case StepKind::HbnAnswer:
        send(hbnAnswerOf(request, s.flag));
        break;
      case StepKind::Header:
        send(hbn3Header(s.n), true);
        break;
      case StepKind::Disconnect:
        record(false, Bytes(), "disconnect");
        shutdown(mFd, SHUT_RDWR);
        // shutdown does nothing for a descriptor that is not a socket; this mark is what ends
        // serve in either case.
        mGone = true;
        break;
    }
  }
}

// Applied to echo steps only; frames and raw bytes a scenario spells out go as written. With
// Reported the scenario's own property stands, otherwise the query-all reply and the refusal of
// two-sided jobs are kept in agreement.
Bytes PrinterSim::asTheDuplexerSays(Bytes reply, const Bytes& request) const {
  if (mScenario.duplexer == Duplexer::Reported) return reply;
  const bool fitted = mScenario.duplexer == Duplexer::Fitted;
  if (isQueryAll(request)) return withDuplexer(std::move(reply), fitted);
  if (!fitted && asksTwoSided(request)) {
    if (reply.size() < 9) {
      reply.resize(9, 0);
      fixLength(reply);
    }
    reply[8] = '1';
  }
  return reply;
}

void PrinterSim::send(const Bytes& message, bool exact) {
  // The transcript gets the message once, before the envelope and the splitting, and even if the
  // write then fails.
  if (mKeep) record(false, message, describe(message, false));
  Bytes wrapped;
  if (mScenario.envelope && !exact) {
    wrapped = hbn3Header(static_cast<std::uint32_t>(message.size()));
    wrapped.insert(wrapped.end(), message.begin(), message.end());
  }
  const Bytes& bytes = wrapped.empty() ? message : wrapped;
  // Without a split the whole message is one piece. With pieces of 4, 10 bytes go as 4, 4 and 2,
  // pausing between pieces but not before the first. The piece is 0 only for an empty message, for
  // which the loop does not run.
  const std::size_t piece = mSplit.n ? mSplit.n : bytes.size();
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (at && mSplit.ms) sleepMs(mSplit.ms);
    const std::size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
    if (!writeAll(mOutFd, bytes.data() + at, n)) {
      mGone = true;
      return;
    }
  }
}

std::vector<Entry> PrinterSim::transcript() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mTranscript;
}

std::vector<Bytes> PrinterSim::requests() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mRequests;
}

Bytes PrinterSim::payload() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mPayload;
}

Bytes PrinterSim::rawInput() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mRaw;
}

// Counted apart from the kept bytes, so it is right even when payload() stays empty because
// nothing is kept.
std::size_t PrinterSim::payloadSize() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mPayloadBytes;
}

std::size_t PrinterSim::rawSize() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mRawBytes;
}

// False when the time runs out first. keepRequest does not signal; the wake-up comes from the
// record call that follows it, so that order matters. Only kept requests count, and raw input adds
// none.
bool PrinterSim::waitForRequests(std::size_t n, unsigned ms) const {
  std::unique_lock<std::mutex> lock(mMutex);
  return mChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mRequests.size() >= n; });
}

}  // namespace printersim
