/*
 * Carries Data buffers over two sockets, one for a broadcast query and its replies, one for a TCP
 * connection. Each is listed in the selector once it is usable, and EndBroadcast and Disconnect
 * take it out again. Replies are taken on the readiness of the selector's last wait, so a caller
 * broadcasts, waits and then receives. A descriptor of -1 means its socket is closed.
 */
#include "connector.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nblog.h"

namespace {
const char kSrc[] = "netbackend/connector";
}  // namespace

Connector::Connector() : mSelector(new Selector), mOwnsSelector(true) {}

Connector::Connector(Selector* selector) : mSelector(selector), mOwnsSelector(false) {}

Connector::~Connector() {
  // Uses the selector, so it comes before the delete.
  EndBroadcast();
  if (mTcp >= 0) close(mTcp);
  if (mOwnsSelector) delete mSelector;
}

int Connector::Broadcast(Data& data, int port) {
  NBLOG(SLOG_LEVEL_WRN, "begin data.size=%d port=%d", data.Size(), port);
  EndBroadcast();
  mBroadcast = cvn::discovery::openQuerySocket(mSettings.localPort());
  if (mBroadcast < 0) {
    // Saved first because the output calls below may change errno.
    const int error = errno;
    std::fprintf(stderr, "Broadcast: bind: %s\n", std::strerror(error));
    NBLOG(SLOG_LEVEL_ERR, "end bind with error ret=%d", -1);
    return -1;
  }
  const int sent = static_cast<int>(cvn::discovery::sendToBroadcast(
      mBroadcast, data.Buffer(), static_cast<std::size_t>(data.Size()), mSettings, static_cast<std::uint16_t>(port)));
  if (sent < 1) {
    NBLOG(SLOG_LEVEL_ERR, "error in sendto ret=%d", sent);
    close(mBroadcast);
    mBroadcast = -1;
  } else {
    mSelector->AddRead(mBroadcast);
  }
  NBLOG(SLOG_LEVEL_WRN, "end with ret=%d", sent);
  return sent;
}

int Connector::ReceiveReply(Data& data) {
  int n = 0;
  // Without a wait that found the socket readable this returns 0 instead of blocking, and data
  // keeps its old size.
  if (mBroadcast >= 0 && mSelector->IsReadReady(mBroadcast)) {
    n = static_cast<int>(cvn::discovery::receiveDatagram(mBroadcast, data.Buffer(),
                                                         static_cast<std::size_t>(data.BufferSize()), mReplyFrom));
    if (n > 0) {
      data.SetSize(n);
      slog_logb_(SLOG_LEVEL_WRN, __LINE__, kSrc, "ReceiveReply", data.Buffer(), n);
    }
  }
  NBLOG(SLOG_LEVEL_WRN, "end with data.size=%d ret=%d", data.Size(), n);
  return n;
}

void Connector::EndBroadcast() {
  if (mBroadcast < 0) return;
  // Taken out before the close, since the system may give the same number to another descriptor.
  mSelector->Remove(mBroadcast);
  close(mBroadcast);
  mBroadcast = -1;
}

int Connector::Connect(const std::string& address, int port) {
  Disconnect();
  int error = 0;
  const int fd =
      cvn::discovery::connectDevice(address, static_cast<std::uint16_t>(port), mConnectTiming, error, mPeer);
  if (fd < 0) return error;
  mTcp = fd;
  mConnected = true;
  mSelector->AddReadWrite(mTcp);
  NBLOG(SLOG_LEVEL_WRN, "connection established");
  return 0;
}

void Connector::disconnectOnFailure() {
  // Reads the errno of the caller's failed call, so nothing may run in between.
  if (errno != EAGAIN && errno != EINTR) Disconnect();
}

int Connector::Send(Data& data) {
  if (!mConnected) return -1;
  // With MSG_NOSIGNAL a peer that has closed gives EPIPE here instead of a SIGPIPE that could end
  // the process.
  const int n = static_cast<int>(send(mTcp, data.Buffer(), static_cast<std::size_t>(data.Size()), MSG_NOSIGNAL));
  if (n < 0) disconnectOnFailure();
  return n;
}

int Connector::Receive(Data& data) {
  if (!mConnected) return -1;
  const int n = static_cast<int>(recv(mTcp, data.Buffer(), static_cast<std::size_t>(data.BufferSize()), 0));
  if (n > 0) {
    data.SetSize(n);
    return 0;
  }
  if (n < 0) disconnectOnFailure();
  return n;
}

int Connector::Disconnect() {
  if (!mConnected) return 0;
  mSelector->Remove(mTcp);
  shutdown(mTcp, SHUT_RDWR);
  close(mTcp);
  mTcp = -1;
  mConnected = false;
  return 0;
}
