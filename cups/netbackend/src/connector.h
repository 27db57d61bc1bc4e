// The backend's sockets: the UDP socket the discovery query goes out on and
// its answers come back to, and a TCP connection to a printer (built for
// completeness; the backend hands printing to CUPS's socket backend).
#pragma once

#include <netinet/in.h>

#include <string>

#include "data.h"
#include "devcomm/discoverysettings.h"
#include "devcomm/discoverysocket.h"
#include "selector.h"

class Connector {
 public:
  // Owns a selector of its own.
  Connector();
  // Uses `selector`, which the caller keeps.
  explicit Connector(Selector* selector);
  ~Connector();
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  // Where Broadcast sends and which local port it binds (default: the
  // devices' values).
  void UseSettings(const cvn::discovery::Settings& settings) { mSettings = settings; }

  // Sends the data to the broadcast address and `port` from a fresh UDP
  // socket bound to the local port; the socket then waits in the selector
  // for answers. sendto()'s result, or bind()'s on a bind failure.
  int Broadcast(Data& data, int port);
  // One answer when the selector saw the socket readable: its byte count
  // (the data's size), 0 when not readable, negative on failure.
  int ReceiveReply(Data& data);
  // The sender of the last answer ReceiveReply took.
  const sockaddr_in& ReplySource() const { return mReplyFrom; }
  void EndBroadcast();

  // 0 when connected; -1 for an empty or unreadable address, else the
  // error number that ended the attempts.
  int Connect(const std::string& address, int port);
  int Send(Data& data);
  int Receive(Data& data);
  int Disconnect();
  bool IsConnected() const { return mConnected; }
  int GetSocket() const { return mConnected ? mTcp : -1; }
  bool CanSend() const { return mConnected && mSelector->IsWriteReady(mTcp); }
  bool CanReceive() const { return mConnected && mSelector->IsReadReady(mTcp); }
  int WaitForReply(long seconds, long microseconds) { return mSelector->Wait(seconds, microseconds); }
  int WaitForEvent(long seconds, long microseconds) { return mSelector->Wait(seconds, microseconds); }
  int WaitForEvent() { return mSelector->Wait(); }

  // Waits of Connect; tests shorten them.
  void SetConnectTiming(const cvn::discovery::ConnectTiming& timing) { mConnectTiming = timing; }

 private:
  // A failure other than a retry disconnects.
  void disconnectOnFailure();

  bool mConnected = false;
  int mBroadcast = -1;
  int mTcp = -1;
  sockaddr_in mPeer{};
  sockaddr_in mReplyFrom{};
  Selector* mSelector;
  bool mOwnsSelector;  // the selector is this connector's own
  cvn::discovery::Settings mSettings;
  cvn::discovery::ConnectTiming mConnectTiming;
};
