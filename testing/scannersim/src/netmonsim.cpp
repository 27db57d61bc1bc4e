/*
 * Runs the panel's network side on one thread that polls the UDP socket, the four listeners and
 * the accepted connections. Received bytes are buffered per connection, cut into tickles and
 * commands and written to the engine, and after each poll the engine's ready answers are read back
 * and sent as HBN3 messages. The connection list belongs to that thread until Stop has joined it.
 * The registered host, the recorded datagrams and the event list are shared with callers under one
 * mutex, and a condition variable wakes the waiting methods. Start must succeed before the ports
 * mean anything.
 */
#include "scannersim/netmonsim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "devcomm/hbn3.h"
#include "scannersim/tcpsim.h"

namespace scannersim {

namespace {

// Upper bound on one poll. The engine's queue has no descriptor to poll, so delayed answers and
// the stop flag are noticed when this runs out.
constexpr int kPollMs = 5;
constexpr std::size_t kReadSize = 65536;
constexpr int kRegistrationSize = 50;
constexpr int kTypeAt = 19;
constexpr int kDirectionAt = 16;

bool Loopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

bool LoopbackAddress(const std::string& text, sockaddr_in& out, uint16_t port) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1 && Loopback(out.sin_addr);
}

// Returns the descriptor, or -1 with nothing left open. With port 0 in `at` the system picks the
// port, so getsockname is what tells the caller the real one; `port` is written only on success.
int BoundSocket(int type, const sockaddr_in& at, uint16_t& port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in bound = at;
  socklen_t length = sizeof bound;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, 8) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(bound.sin_port);
  return fd;
}

}  // namespace

std::vector<uint8_t> DeviceRequestDatagram(const uint8_t request[8], int portSelector) {
  std::vector<uint8_t> d(32, 0);
  std::memcpy(d.data(), HBN3_MAGIC, HBN3_MAGIC_SIZE);
  // Numbers go in the last byte of their big-endian fields, so the data length 8 at bytes 20 to 23
  // is stored in byte 23.
  d[7] = static_cast<uint8_t>(portSelector);
  d[11] = 2;
  d[15] = 1;
  d[kTypeAt] = 5;
  d[23] = 8;
  std::memcpy(d.data() + 24, request, 8);
  return d;
}

// One accepted connection. An fd of -1 marks it closed but still listed until Serve sweeps the
// list; `pending` holds received bytes not yet consumed as a tickle or command.
struct NetMonSim::Conn {
  int fd = -1;
  int index = 0;
  bool media = false;
  std::vector<uint8_t> pending;
};

NetMonSim::NetMonSim(ScannerSpec spec) : engine_(std::move(spec)) {}

NetMonSim::~NetMonSim() { Stop(); }

bool NetMonSim::Start(const std::string& address, std::string& error) {
  sockaddr_in at{};
  if (!LoopbackAddress(address, at, 0)) {
    error = "not a loopback address: " + address;
    return false;
  }
  address_ = address;
  udp_ = BoundSocket(SOCK_DGRAM, at, udpPort_);
  for (int i = 0; i < kNetMonPorts; ++i) listeners_[i] = BoundSocket(SOCK_STREAM, at, tcpPorts_[i]);
  for (int i = 0; i < kNetMonPorts; ++i) {
    if (udp_ < 0 || listeners_[i] < 0) {
      error = std::string("cannot bind: ") + std::strerror(errno);
      Stop();
      return false;
    }
  }
  // Started last, so the thread finds every socket open, and the port numbers no longer change
  // once it runs.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void NetMonSim::Stop() {
  stop_ = true;
  // Joined before any descriptor is closed, since the thread polls and reads them without a lock.
  // A failed Start gets here with no thread, and the destructor may come after an explicit Stop,
  // hence the checks.
  if (thread_.joinable()) thread_.join();
  for (auto& c : conns_) ::close(c->fd);
  conns_.clear();
  for (int& fd : listeners_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (udp_ >= 0) ::close(udp_);
  udp_ = -1;
}

void NetMonSim::Note(const std::string& event) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.push_back(event);
  changed_.notify_all();
}

std::vector<std::vector<uint8_t>> NetMonSim::Registrations() const {
  std::lock_guard<std::mutex> lock(mu_);
  return registrations_;
}

bool NetMonSim::WaitForRegistration(unsigned ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate looks at the stored history, so a registration that came before the call counts
  // at once.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !registrations_.empty(); });
}

std::vector<std::vector<uint8_t>> NetMonSim::HostDatagrams() const {
  std::lock_guard<std::mutex> lock(mu_);
  return hostDatagrams_;
}

bool NetMonSim::WaitForHostDatagrams(std::size_t n, unsigned ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return hostDatagrams_.size() >= n; });
}

std::vector<std::string> NetMonSim::Events() const {
  std::lock_guard<std::mutex> lock(mu_);
  return events_;
}

// Matches any event since the start, so waiting for a text that has already occurred once returns
// immediately instead of waiting for its repeat.
bool NetMonSim::WaitForEvent(const std::string& event, unsigned ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    for (const std::string& e : events_) {
      if (e == event) return true;
    }
    return false;
  });
}

bool NetMonSim::SendToHost(const std::vector<uint8_t>& datagram, const std::string& from) {
  sockaddr_in to{};
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!haveHost_) return false;
    // Copied under the lock because the serving thread overwrites it at each registration; the
    // send itself then needs no lock.
    to = host_;
  }
  int fd = udp_;
  if (!from.empty()) {
    sockaddr_in at{};
    uint16_t port = 0;
    if (!LoopbackAddress(from, at, 0) || (fd = BoundSocket(SOCK_DGRAM, at, port)) < 0) return false;
  }
  const ssize_t n = ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Closes just the temporary foreign sender's socket; the shared one stays open for Serve.
  if (fd != udp_) ::close(fd);
  return n == static_cast<ssize_t>(datagram.size());
}

// Sends one HBN3 header and its payload, looping over partial sends. Size 0 gives the bare header
// that answers a tickle. MSG_NOSIGNAL turns a vanished host into an error return rather than a
// SIGPIPE that would end the process.
void NetMonSim::SendMessage(int fd, const uint8_t* bytes, std::size_t size) {
  std::vector<uint8_t> message(HBN3_HEADER_SIZE + size);
  hbn3WriteHeader(message.data(), static_cast<uint32_t>(size));
  if (size) std::memcpy(message.data() + HBN3_HEADER_SIZE, bytes, size);
  std::size_t done = 0;
  while (done < message.size()) {
    const ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void NetMonSim::Accept(int listener, int index) {
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  auto conn = std::make_unique<Conn>();
  conn->fd = fd;
  conn->index = index;
  // The host's second connection to a port is the media channel.
  for (const auto& c : conns_) {
    // Media only while an open command channel exists on the same port; once that one has closed,
    // the next connection becomes the command channel.
    if (c->fd >= 0 && c->index == index && !c->media) conn->media = true;
  }
  Note("connect " + std::to_string(tcpPorts_[index]) + (conn->media ? " media" : " command"));
  conns_.push_back(std::move(conn));
}

void NetMonSim::ReadConn(Conn& conn) {
  uint8_t buffer[kReadSize];
  const ssize_t n = ::recv(conn.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  const std::string port = std::to_string(tcpPorts_[conn.index]);
  if (n <= 0) {
    Note("close " + port + (conn.media ? " media" : " command"));
    ::close(conn.fd);
    // Only marked here: erasing the entry would shift the positions Serve matches against its poll
    // array.
    conn.fd = -1;
    return;
  }
  conn.pending.insert(conn.pending.end(), buffer, buffer + n);
  // A tickle is exactly one header long, so it is taken off the front before the rest is read as
  // commands.
  while (conn.pending.size() >= HBN3_HEADER_SIZE && hbn3IsHeader(conn.pending.data(), conn.pending.size())) {
    char last[3];
    std::snprintf(last, sizeof last, "%02x", conn.pending[HBN3_HEADER_SIZE - 1]);
    Note("tickle " + port + " " + last);
    conn.pending.erase(conn.pending.begin(), conn.pending.begin() + HBN3_HEADER_SIZE);
    SendMessage(conn.fd, nullptr, 0);
  }
  if (conn.media) {
    conn.pending.clear();
    return;
  }
  // One command at a time, however TCP cut or joined them; a partial one
  // waits for its rest.
  for (std::size_t size = CommandBytes(conn.pending); size > 0; size = CommandBytes(conn.pending)) {
    engine_.HostWrite(conn.pending.data(), static_cast<int>(size));
    conn.pending.erase(conn.pending.begin(), conn.pending.begin() + static_cast<long>(size));
  }
}

void NetMonSim::PumpEngine() {
  Conn* command = nullptr;
  Conn* media = nullptr;
  for (auto& c : conns_) {
    if (c->fd < 0) continue;
    (c->media ? media : command) = c.get();
  }
  // Without a command channel nothing is read from the engine, so its answers stay queued.
  if (!command) return;
  const std::vector<uint8_t>& pick = engine_.Spec().panel.pick;
  const auto pace = std::chrono::milliseconds(paceMs_.load());
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    // Checked before the read so that a held-back block stays in the engine. With a pace of 50, a
    // block sent at 0 ms makes the passes until 50 ms return here.
    if (pace.count() > 0 && now - lastSent_ < pace) return;
    std::vector<uint8_t> block(kReadSize);
    const int n = engine_.HostRead(block.data(), static_cast<int>(block.size()), 0);
    if (n <= 0) return;
    lastSent_ = now;
    block.resize(static_cast<std::size_t>(n));
    // The pick is recognised by its exact bytes; with no media channel open it goes out on the
    // command channel.
    const bool isPick = !pick.empty() && block == pick;
    SendMessage(isPick && media ? media->fd : command->fd, block.data(), block.size());
  }
}

void NetMonSim::Serve() {
  while (!stop_) {
    // Rebuilt each pass in a fixed order: entry 0 is UDP, 1 to 4 the listeners, and 5 + k is
    // conns_[k].
    std::vector<pollfd> fds;
    fds.push_back({udp_, POLLIN, 0});
    for (int i = 0; i < kNetMonPorts; ++i) fds.push_back({listeners_[i], POLLIN, 0});
    for (const auto& c : conns_) fds.push_back({c->fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), kPollMs) > 0) {
      if (fds[0].revents & POLLIN) {
        uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(udp_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n > 0 && Loopback(from.sin_addr)) {
          std::vector<uint8_t> datagram(buffer, buffer + n);
          const bool registration = n == kRegistrationSize && hbn3IsHeader(buffer, static_cast<std::size_t>(n)) &&
                                    buffer[kTypeAt] == 6 && buffer[kDirectionAt] == 0;
          // Held through the reply below, so a caller woken by WaitForRegistration returns after
          // the answer was sent. Note takes the same mutex and must not be called in this scope.
          std::lock_guard<std::mutex> lock(mu_);
          if (registration) {
            registrations_.push_back(datagram);
            host_ = from;
            haveHost_ = true;
          } else {
            hostDatagrams_.push_back(datagram);
          }
          changed_.notify_all();
          if (registration && answerRegistration_) {
            // The reply is the first 28 bytes of the registration with the direction set to 0x80
            // and bytes 20 to 23 cleared.
            std::vector<uint8_t> reply(datagram.begin(), datagram.begin() + 28);
            reply[kDirectionAt] = 0x80;
            std::memset(reply.data() + 20, 0, 4);
            ::sendto(udp_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
          }
        }
      }
      // Reads first: a channel the host closed is gone before its next
      // connection is told command from media.
      for (std::size_t k = 0; k < conns_.size() && 1 + kNetMonPorts + k < fds.size(); ++k) {
        if (fds[1 + kNetMonPorts + k].revents & (POLLIN | POLLHUP | POLLERR)) ReadConn(*conns_[k]);
      }
      for (int i = 0; i < kNetMonPorts; ++i) {
        if (fds[static_cast<std::size_t>(1 + i)].revents & POLLIN) Accept(listeners_[i], i);
      }
      // Closed entries are dropped only now, when no loop depends on their positions any more.
      std::vector<std::unique_ptr<Conn>> open;
      for (auto& c : conns_) {
        if (c->fd >= 0) open.push_back(std::move(c));
      }
      conns_.swap(open);
    }
    PumpEngine();
  }
}

}  // namespace scannersim
