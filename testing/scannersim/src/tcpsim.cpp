/*
 * Runs a scanner simulator behind a loopback TCP port. One thread accepts a connection, waits for
 * a header-sized tickle, then alternates between passing complete host commands to the scanner and
 * sending its output as length-prefixed messages. The spec decides how those messages are split,
 * merged, delayed or given a false length. A wake pipe shared by both poll loops ends the thread,
 * so the destructor can join it before closing any descriptor.
 */
#include "scannersim/tcpsim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "devcomm/hbn3.h"

namespace scannersim {

namespace {

constexpr std::size_t kHeader = HBN3_HEADER_SIZE;
constexpr int kMaxTransfer = 80000 - static_cast<int>(kHeader);
// Messages sent before the host's commands are looked at again: a scanner
// that never stops sending still hears a cancel.
constexpr int kMessagesPerRound = 1024;

// send may take only part of the buffer, so this repeats until all is gone. MSG_NOSIGNAL turns a
// closed peer into an error return; without it SIGPIPE could end the whole test process.
bool SendAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t s = ::send(fd, p, n, MSG_NOSIGNAL);
    if (s < 0 && errno == EINTR) continue;
    if (s <= 0) return false;
    p += s;
    n -= static_cast<std::size_t>(s);
  }
  return true;
}

}  // namespace

SimTcp::SimTcp(SimScanner& scanner, TcpSpec spec) : scanner_(scanner), spec_(spec) {}

// The order matters: flag and wake byte first, then join, then close, so the thread never polls a
// closed descriptor. The byte is never read, which keeps the pipe readable for whichever poll loop
// looks next.
SimTcp::~SimTcp() {
  stop_ = true;
  if (wakeFds_[1] >= 0) {
    const char b = 1;
    (void)!write(wakeFds_[1], &b, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]}) {
    if (fd >= 0) close(fd);
  }
}

// Port 0 lets the system pick a free port, and getsockname then reports the real one. The thread
// starts last, once the listening socket is ready. After a failure the descriptors opened so far
// stay with the object for the destructor.
bool SimTcp::Start(std::uint16_t port) {
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return false;
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  const int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 4) != 0) return false;
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// n is a total since the simulator was created, not a number of further closings.
bool SimTcp::WaitClosed(int n, int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (closed_.load() < n) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void SimTcp::Serve() {
  while (!stop_) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return;
    // Connections are served one at a time; a second host waits in the listen backlog until the
    // first is done.
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    const int one = 1;
    // Without this the kernel could hold back small sends and merge them, which would undo
    // byte-by-byte delivery.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ServeConnection(fd);
    close(fd);
    // Counted after close, so a successful WaitClosed means the descriptor is already gone.
    ++closed_;
  }
}

bool SimTcp::SendMessage(int fd, const std::uint8_t* bytes, std::size_t size) {
  if (spec_.delivery != Delivery::ByteByByte) return SendAll(fd, bytes, size);
  for (std::size_t i = 0; i < size; ++i) {
    if (!SendAll(fd, bytes + i, 1)) return false;
  }
  return true;
}

// One connection: the tickle first, then commands in and messages out
// until the host closes, the engine disconnects or the simulator stops.
void SimTcp::ServeConnection(int fd) {
  std::vector<std::uint8_t> in;
  bool tickled = false;
  // Header and transfer side by side: each message goes out in one send.
  std::vector<std::uint8_t> message(kHeader + static_cast<std::size_t>(kMaxTransfer));
  bool more = false;  // the last round stopped with messages still ready
  while (!stop_) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    // With messages still pending the poll only peeks; otherwise it waits 2 ms, which bounds how
    // long new scanner output goes unnoticed.
    const int ready = poll(p, 2, more ? 0 : 2);
    if (ready < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::uint8_t buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.insert(in.end(), buf, buf + n);
    }
    if (!tickled) {
      // Nothing is sent or interpreted until a full header has arrived. Only its size counts, and
      // bytes behind it stay in the buffer as the first command.
      if (in.size() < kHeader) continue;
      ++tickles_;
      in.erase(in.begin(), in.begin() + static_cast<long>(kHeader));
      tickled = true;
      if (spec_.answerTickle) {
        std::vector<std::uint8_t> answer(kHeader);
        hbn3WriteHeader(answer.data(), 0);
        if (!SendAll(fd, answer.data(), answer.size())) return;
      }
    }
    // One receive can hold several commands or part of one. An incomplete tail gives 0 and waits
    // here for more bytes.
    for (std::size_t n = CommandBytes(in); n > 0; n = CommandBytes(in)) {
      if (scanner_.HostWrite(in.data(), static_cast<int>(n)) < 0) return;
      in.erase(in.begin(), in.begin() + static_cast<long>(n));
    }
    std::vector<std::uint8_t> batch;
    more = false;
    for (int sent = 0;; ++sent) {
      if (sent == kMessagesPerRound) {
        more = true;
        break;
      }
      // An empty transfer goes out as a header alone.
      const int got = scanner_.HostRead(message.data() + kHeader, kMaxTransfer, 0);
      if (got == -ENODEV) return;
      if (got < 0) break;
      // The count starts at 0 and runs on across connections: forgeAt 2 picks the third message.
      // Only the length in the header changes; the bytes sent still follow the real size.
      const bool forge = sentMessages_++ == spec_.forgeAt && spec_.forgedLength != 0;
      hbn3WriteHeader(message.data(), forge ? spec_.forgedLength : static_cast<std::uint32_t>(got));
      const std::size_t size = kHeader + static_cast<std::size_t>(got);
      if (spec_.paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(spec_.paceMs));
      if (spec_.delivery == Delivery::Coalesced) {
        batch.insert(batch.end(), message.begin(), message.begin() + static_cast<long>(size));
        continue;
      }
      if (!SendMessage(fd, message.data(), size)) return;
    }
    if (!batch.empty() && !SendAll(fd, batch.data(), batch.size())) return;
  }
}

// An NPA frame carries its length behind the start byte, an ESC record at
// offsets 4 and 5.
std::size_t CommandBytes(const std::vector<std::uint8_t>& in) {
  // Returns the size of the first complete command, or 0 while bytes are lacking. A5 00 04 needs 3
  // + 4 = 7 bytes, high byte first; an ESC record with 10 00 at offsets 4 and 5 needs 8 + 16 = 24,
  // low byte first. Any other start takes the whole buffer as one command.
  if (in.empty()) return 0;
  if (in[0] == 0xA5) {
    if (in.size() < 3) return 0;
    const std::size_t n = 3 + ((std::size_t{in[1]} << 8) | in[2]);
    return in.size() >= n ? n : 0;
  }
  if (in[0] == 0x1B) {
    if (in.size() < 8) return 0;
    const std::size_t n = 8 + (std::size_t{in[4]} | (std::size_t{in[5]} << 8));
    return in.size() >= n ? n : 0;
  }
  return in.size();
}

std::string DiscoveryAnswer(const std::string& ip, const std::string& macuaa, int vid, int pid,
                            const std::string& model) {
  char ids[16];
  // The masks keep each id to four digits, so 0x12 and 0xAB give "001200AB".
  std::snprintf(ids, sizeof ids, "%04X%04X", vid & 0xFFFF, pid & 0xFFFF);
  return "answer " + ip + "\n  txt IPADDRESS " + ip + "\n  txt MACUAA " + macuaa + "\n  txt PRINTERVIDPID " + ids +
         "\n  txt 1284STRID \"" + model + "\"\n";
}

}  // namespace scannersim
