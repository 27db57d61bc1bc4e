/*
 * Finds printers by broadcasting a DNS service query over UDP and parsing the answers. search runs
 * the whole round: broadcast opens the socket and sends, wait(milliseconds) sets the time budget,
 * then wait() and receiveReply alternate until the callback is satisfied, the time is up or
 * waiting fails. The lookups differ in the callback they hand to search. The socket, the budget
 * and the last sender's address are members shared by these steps, so one HCP object can run only
 * one search at a time.
 */
#include "filter/netdiscovery.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "filterlog.h"

namespace d = cvn::discovery;

namespace {

const char kSrc[] = "filter/hcp";
constexpr int kReplyCapacity = 1024;

}  // namespace

PollListener::~PollListener() = default;

void PollListener::onDiscover(Device&) {}

BonjourProtocol::BonjourProtocol(const d::ParseOptions& options) : AnswerHelpers(options) {}

// The caller owns the returned packet; search holds it in a unique_ptr.
Data* BonjourProtocol::makeDnsServiceQueryPacket() {
  Data* query = new Data(static_cast<int>(d::kQuerySize));
  query->copy(d::kQuery, static_cast<int>(d::kQuerySize));
  return query;
}

bool BonjourProtocol::parsePacket(Data& data, Device& device) {
  return d::parseAnswer(data.buffer(), static_cast<std::size_t>(data.size()), mOptions, device.record());
}

HCP::HCP(const d::Settings& settings) : HCP(settings, new SocketWrapper, new SelectorWrapper) {}

// Takes ownership of both wrappers; the destructor deletes them after closing the socket.
HCP::HCP(const d::Settings& settings, SocketWrapper* sockets, SelectorWrapper* selector)
    : mSockets(sockets), mSelector(selector), mSettings(settings) {
  FD_ZERO(&mReadSet);
}

HCP::~HCP() {
  endBroadcast();
  delete mSockets;
  delete mSelector;
}

int HCP::broadcast(Data& data, int port) {
  // Closes the socket of an earlier round, whose descriptor would otherwise be lost when mSocket
  // is overwritten.
  endBroadcast();
  mSocket = d::openQuerySocket(mSettings.localPort());
  if (mSocket < 0) {
    std::fprintf(stderr, "Broadcast: bind: %s\n", std::strerror(errno));
    return -1;
  }
  const int sent = static_cast<int>(d::sendToBroadcast(mSocket, data.buffer(), static_cast<std::size_t>(data.size()),
                                                       mSettings, static_cast<std::uint16_t>(port)));
  // A result below 1 means the query did not go out, so no socket stays open to wait on.
  if (sent < 1) endBroadcast();
  return sent;
}

// Starts a new budget without waiting: 1500 ms becomes 1 s and 500000 us.
void HCP::wait(unsigned milliseconds) {
  mBudget.tv_sec = static_cast<time_t>(milliseconds / 1000);
  mBudget.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
}

// select() writes the time left back into the budget, so successive waits
// share it.
int HCP::wait() {
  if (mSocket < 0 || mSocket >= FD_SETSIZE) return IO_SELECT_ERROR;
  FD_ZERO(&mReadSet);
  FD_SET(mSocket, &mReadSet);
  const int n = mSelector->Select(mSocket + 1, &mReadSet, nullptr, nullptr, &mBudget);
  if (n == 0) return IO_TIMEOUT;
  return n > 0 && FD_ISSET(mSocket, &mReadSet) ? IO_READABLE : IO_SELECT_ERROR;
}

int HCP::receiveReply(Data& data) {
  // RecvFrom reads length as the room for the address and overwrites it, so it is set anew for
  // each call.
  socklen_t length = sizeof(mReplyFrom);
  mReplyFrom = sockaddr_in{};
  const int n = static_cast<int>(mSockets->RecvFrom(mSocket, data.buffer(), static_cast<std::size_t>(data.bufferSize()),
                                                    0, reinterpret_cast<sockaddr*>(&mReplyFrom), &length));
  if (n < 1) {
    std::fprintf(stderr, "ReceiveReply: %s\n", n < 0 ? std::strerror(errno) : "empty datagram");
    return n;
  }
  // Limits size() to this datagram; the buffer is reused and may hold the tail of a longer,
  // earlier one.
  data.setSize(n);
  return n;
}

void HCP::endBroadcast() {
  if (mSocket < 0) return;
  ::close(mSocket);
  // The -1 makes repeated calls harmless, which broadcast, search and the destructor rely on.
  mSocket = -1;
}

// The callback returns true to stop the search. The result is false when the query could not be
// sent; true does not mean that a printer was found.
bool HCP::search(const std::function<bool(Device&)>& take) {
  BonjourProtocol protocol(mSettings.parseOptions());
  const std::unique_ptr<Data> query(protocol.makeDnsServiceQueryPacket());
  if (broadcast(*query, mSettings.broadcastPort) < 1) return false;
  wait(mSettings.budgetMs);
  Data reply(kReplyCapacity);
  bool done = false;
  while (!done && !isTimedOut() && wait() == IO_READABLE) {
    // A failed receive, like an unusable answer below, skips that datagram only; the next wait
    // uses what is left of the budget.
    if (receiveReply(reply) < 1) continue;
    // A fresh record for each answer keeps fields of an earlier printer out of this one.
    Device device;
    d::Verdict verdict;
    if (!d::readDevice(reply.buffer(), static_cast<std::size_t>(reply.size()), &mReplyFrom, mSettings.parseOptions(),
                       device.record(), &verdict)) {
      FLOG(SLOG_LEVEL_ERR, "answer from %s ignored: %s", d::addressText(mReplyFrom).c_str(), d::verdictText(verdict));
      continue;
    }
    done = take(device);
  }
  endBroadcast();
  return true;
}

// The target may be a MAC or an IP address. Both are compared as plain text, so the spelling must
// match exactly. device is left untouched when nothing matches.
bool HCP::locateByMacAddress(const std::string& target, Device& device) {
  FLOG(SLOG_LEVEL_WRN, "locateByMacAddress");
  bool found = false;
  search([&](Device& candidate) {
    found = candidate.getMacAddress() == target || candidate.getIPAddress() == target;
    if (found) {
      device = candidate;
      FLOG(SLOG_LEVEL_NFO, "macAddress : %s ", device.getMacAddress().c_str());
      FLOG(SLOG_LEVEL_NFO, "ipAddress : %s ", device.getIPAddress().c_str());
    }
    return found;
  });
  return found;
}

bool HCP::IsSupported(Device& device) {
  for (const std::string& model : mSupported) {
    if (model == device.getModel()) return true;
  }
  return false;
}

int HCP::ListDevices(std::vector<Device>& devices) {
  search([&](Device& candidate) {
    if (IsSupported(candidate)) devices.push_back(candidate);
    // Returning false keeps the search going after a match, so slower printers are heard too. The
    // count returned below includes entries the vector already held.
    return false;
  });
  return static_cast<int>(devices.size());
}

void HCP::PollDevices(PollListener&) {
  std::vector<Device> seen;
  search([&](Device& candidate) {
    seen.push_back(candidate);
    return false;
  });
}
