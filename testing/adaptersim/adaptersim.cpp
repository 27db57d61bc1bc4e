/*
 * Plays the device side of a pty: one thread collects bytes, cuts them into packets, classifies
 * each, picks a scripted or default answer and writes it back. The mutex guards what other threads
 * may set or read meanwhile: scripts and their use counts, the hook, the received list, the name
 * and the address. The buffer of unframed bytes belongs to the serving thread alone and needs no
 * lock. The constructor starts the thread last, and the destructor stops it before closing the
 * descriptors.
 */
#include "adaptersim/adaptersim.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cvn/bytereader.h>
#include <thread>

namespace adaptersim {

namespace {

const uint8_t kStart = 0xA5;
const uint8_t kCommand = 0xE0;
const uint8_t kSubWrap = 0x63;
const uint8_t kSubQuery = 0xD8;
const uint8_t kSubSet = 0xDA;
// Bytes in front of a wrapped packet; the last two of them hold its length.
const size_t kWrapHead = 9;
const size_t kSetHead = 7;

struct QueryRow {
  uint8_t group;
  uint8_t id;
  Request kind;
};
const QueryRow kQueries[] = {
    {0x28, 0x08, Request::NetworkName},
    {0x28, 0x15, Request::TroubleCode},
    {0x0A, 0x02, Request::Address},
    {0x06, 0x1F, Request::AdapterDescriptor},
};

// High byte first: 300 is stored as 0x01 0x2C.
void putLength(Bytes& b, size_t at, size_t value) {
  b[at] = static_cast<uint8_t>(value >> 8);
  b[at + 1] = static_cast<uint8_t>(value);
}

// Reads fixed offsets: command at 4, sub-command at 5, group at 7, id at 8. The table is consulted
// for queries only; a set request is a reset for 0x06/0x14 and a configuration otherwise.
Request kindOf(const Bytes& inner) {
  cvn::ByteReader in(inner.data(), inner.size());
  uint8_t command = 0, sub = 0, group = 0, id = 0;
  if (!in.peek_u8(4, command) || command != kCommand || !in.peek_u8(5, sub)) return Request::Other;
  in.peek_u8(7, group);
  in.peek_u8(8, id);
  if (sub == kSubSet) return group == 0x06 && id == 0x14 ? Request::Reset : Request::Configuration;
  if (sub != kSubQuery) return Request::Other;
  for (const QueryRow& q : kQueries)
    if (q.group == group && q.id == id) return q.kind;
  return Request::Other;
}

}  // namespace

const char* requestName(Request r) {
  switch (r) {
    case Request::Configuration:
      return "configuration";
    case Request::Reset:
      return "reset";
    case Request::NetworkName:
      return "network name";
    case Request::TroubleCode:
      return "trouble code";
    case Request::Address:
      return "address";
    case Request::AdapterDescriptor:
      return "adapter descriptor";
    default:
      return "other";
  }
}

Answer Answer::silence() {
  Answer a;
  a.silent = true;
  return a;
}

Answer Answer::payload(Bytes payload, uint8_t flag) {
  Answer a;
  a.bytes = std::move(payload);
  a.flag = flag;
  return a;
}

Answer Answer::raw(Bytes bytes) {
  Answer a;
  a.framed = false;
  a.bytes = std::move(bytes);
  return a;
}

// Works on a copy, so one answer can be scripted both whole and split.
Answer Answer::split(size_t at, int gap) const {
  Answer a = *this;
  a.splitAt = at;
  a.gapMs = gap;
  return a;
}

Received AdapterSim::classify(const Bytes& packet) {
  Received r;
  r.bytes = packet;
  r.inner = packet;
  cvn::ByteReader in(packet.data(), packet.size());
  uint8_t command = 0, sub = 0;
  uint16_t n = 0;
  // After seek(7) and the two length bytes the reader stands at offset 9, which is kWrapHead, so
  // has(n) checks that the inner packet fits. If it does not, the packet counts as unwrapped, and
  // its wrapping sub-command makes it Other.
  if (in.peek_u8(4, command) && command == kCommand && in.peek_u8(5, sub) && sub == kSubWrap && in.seek(7) &&
      in.u16be(n) && in.has(n)) {
    r.wrapped = true;
    r.inner.assign(packet.begin() + kWrapHead, packet.begin() + kWrapHead + n);
  }
  r.kind = kindOf(r.inner);
  return r;
}

// For a 10-byte query and a 1-byte payload the inner reply is 10 + 2 + 1 = 13 bytes with length
// field 10. Wrapped, it becomes 22 bytes with an outer length of 19 and an inner length of 13.
Bytes AdapterSim::frame(const Received& r, const Answer& a) {
  if (a.silent) return {};
  if (!a.framed) return a.bytes;
  // The reply repeats a query whole, and the head of a set request.
  size_t headSize = r.kind == Request::Configuration || r.kind == Request::Reset ? kSetHead : r.inner.size();
  Bytes inner(r.inner.begin(), r.inner.begin() + std::min(headSize, r.inner.size()));
  // Only ever grows the head: a shorter request is padded with zeros so that the header bytes
  // written below exist.
  inner.resize(std::max<size_t>(inner.size(), kSetHead), 0);
  inner[0] = kStart;
  inner[3] = Answer::kReplyFlag;
  inner.push_back(static_cast<uint8_t>(a.bytes.size() >> 8));
  inner.push_back(static_cast<uint8_t>(a.bytes.size()));
  inner.insert(inner.end(), a.bytes.begin(), a.bytes.end());
  // The length field counts what follows it, so the start byte and the field's own two bytes are
  // left out.
  putLength(inner, 1, inner.size() - 3);
  if (!r.wrapped) {
    // Without an outer frame the answer's flag has to go into the packet itself.
    inner[3] = a.flag;
    return inner;
  }
  Bytes outer = {kStart, 0, 0, a.flag, kCommand, kSubWrap, 0x02, 0, 0};
  // Six bytes of the outer head follow its length field.
  putLength(outer, 1, inner.size() + 6);
  putLength(outer, 7, inner.size());
  outer.insert(outer.end(), inner.begin(), inner.end());
  return outer;
}

// A failing step returns early and leaves running_ false, which ok() reports; the destructor then
// closes whatever was opened, since unopened descriptors are still -1.
AdapterSim::AdapterSim() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof(name)) != 0)
    return;
  path_ = name;
  // Held open for the adapter's lifetime: the line settings stay and the
  // master never sees a hang-up between a client's attempts.
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t;
  if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return;
  // Packets are binary: without raw mode the terminal layer would echo replies back and translate
  // or act on control bytes.
  cfmakeraw(&t);
  if (tcsetattr(slave_, TCSANOW, &t) != 0) return;
  // A full pty then makes write fail with EAGAIN, which send handles by waiting, instead of
  // blocking.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (pipe2(wake_, O_CLOEXEC) != 0) return;
  running_ = pthread_create(&thread_, nullptr, &AdapterSim::loop, this) == 0;
}

AdapterSim::~AdapterSim() {
  // The byte ends the poll in serve, which has no timeout. The join comes before the closes so
  // that the thread never uses a closed or reused descriptor.
  if (running_) {
    char c = 0;
    while (write(wake_[1], &c, 1) < 0 && errno == EINTR) {
    }
    pthread_join(thread_, nullptr);
  }
  for (int fd : {master_, slave_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void AdapterSim::script(Request kind, std::vector<Answer> answers, Wrapping which) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[{kind, which}] = std::move(answers);
  // A new script starts from its first answer, even if an earlier one for the same key was partly
  // used.
  used_[{kind, which}] = 0;
}

void AdapterSim::setNetworkName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  networkName_ = name;
}

void AdapterSim::setAddress(const Bytes& four) {
  std::lock_guard<std::mutex> lock(mutex_);
  address_ = four;
}

void AdapterSim::onRequest(std::function<void(const Received&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<Received> AdapterSim::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// Polls every 2 ms. The count is checked before the deadline, so a timeout of 0 still looks once.
bool AdapterSim::waitForRequests(size_t n, int timeoutMs) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (received_.size() >= n) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void* AdapterSim::loop(void* self) {
  static_cast<AdapterSim*>(self)->serve();
  return nullptr;
}

void AdapterSim::serve() {
  for (;;) {
    struct pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the read, so a stop request wins over waiting packets.
    if (fds[1].revents) return;
    uint8_t buf[4096];
    ssize_t n = read(master_, buf, sizeof(buf));
    if (n > 0) {
      pending_.insert(pending_.end(), buf, buf + n);
      takeFrames();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // No client holds the node just now.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// Whole frames by their length field; bytes before a start byte are noise.
void AdapterSim::takeFrames() {
  for (;;) {
    auto start = std::find(pending_.begin(), pending_.end(), kStart);
    // With no start byte in the buffer, find returns the end and everything is discarded.
    pending_.erase(pending_.begin(), start);
    cvn::ByteReader in(pending_.data(), pending_.size());
    uint8_t first = 0;
    uint16_t length = 0;
    // Nothing has been removed yet, so an incomplete frame stays in pending_ and is parsed again
    // from its start when more bytes arrive. A length of 10 needs 13 bytes in all.
    if (!in.u8(first) || !in.u16be(length) || !in.has(length)) return;
    Bytes packet(pending_.begin(), pending_.begin() + 3 + length);
    pending_.erase(pending_.begin(), pending_.begin() + 3 + length);
    Received r = classify(packet);
    std::function<void(const Received&)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the answer goes out, so waitForRequests may return while the client is
      // still waiting for its reply.
      received_.push_back(r);
      // Copied out so that the hook runs without the mutex and may itself call script or received,
      // which would otherwise deadlock.
      hook = hook_;
    }
    if (hook) hook(r);
    answer(r);
  }
}

Answer AdapterSim::nextAnswer(const Received& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The script for the exact wrapping is tried first; a missing or empty one falls through to Any,
  // then to the default.
  for (Wrapping w : {r.wrapped ? Wrapping::Wrapped : Wrapping::Unwrapped, Wrapping::Any}) {
    auto it = scripts_.find({r.kind, w});
    if (it == scripts_.end() || it->second.empty()) continue;
    size_t i = used_[{r.kind, w}]++;
    // With two answers the third request has i = 2, which is cut to 1 and repeats the last one.
    return it->second[std::min(i, it->second.size() - 1)];
  }
  return defaultAnswer(r.kind);
}

// Reads the name and address under the lock nextAnswer already holds; locking the mutex again here
// would deadlock.
Answer AdapterSim::defaultAnswer(Request kind) const {
  switch (kind) {
    case Request::Configuration:
    case Request::Reset:
      return Answer::payload({0x01});
    case Request::NetworkName: {
      Bytes name(networkName_.begin(), networkName_.end());
      // The name goes out with a terminating zero, so "home" makes a 5-byte payload.
      name.push_back(0);
      return Answer::payload(name);
    }
    case Request::TroubleCode:
      return Answer::payload({0x00});
    case Request::Address:
      return Answer::payload(address_);
    case Request::AdapterDescriptor:
      return Answer::payload({0x01, 0x2D});
    default:
      return Answer::silence();
  }
}

void AdapterSim::answer(const Received& r) {
  Answer a = nextAnswer(r);
  Bytes bytes = frame(r, a);
  // A split at or past the end would leave an empty second piece, so the answer goes out whole; a
  // silent answer also ends here with nothing to write.
  if (a.splitAt == 0 || a.splitAt >= bytes.size()) {
    send(bytes);
    return;
  }
  send(Bytes(bytes.begin(), bytes.begin() + a.splitAt));
  // Sleeps on the serving thread, so later requests wait until the second piece is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(a.gapMs));
  send(Bytes(bytes.begin() + a.splitAt, bytes.end()));
}

// Continues after partial writes. When the pty is full it waits up to 100 ms for room and tries
// again; any error other than EAGAIN or EINTR drops the rest.
void AdapterSim::send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    struct pollfd p = {master_, POLLOUT, 0};
    poll(&p, 1, 100);
  }
}

}  // namespace adaptersim
