// The print filter's own discovery of network printers, thin classes over
// the shared discovery reader: the query, the answers, and the loops that
// locate one printer by MAC (or address), list the supported ones, or poll.
// Every answer is read into a fresh record and counts only when it names
// an address and a MAC and comes from that address.
#pragma once

#include <netinet/in.h>
#include <sys/select.h>

#include <functional>
#include <string>
#include <vector>

#include "devcomm/discovery.h"
#include "devcomm/discoverysettings.h"
#include "devcomm/discoverysocket.h"
#include "filter/ioadapter.h"
#include "filter/syswrappers.h"

// One datagram's bytes: a store of fixed capacity and the bytes in use.
class Data {
 public:
  explicit Data(int capacity) : mBuffer(cvn::discovery::countOf(capacity)) {}
  unsigned char* buffer() { return mBuffer.data(); }
  int bufferSize() const { return static_cast<int>(mBuffer.capacity()); }
  int size() const { return static_cast<int>(mBuffer.size()); }
  void setSize(int n) { mBuffer.setSize(cvn::discovery::countOf(n)); }
  void copy(const void* bytes, int n) { mBuffer.copy(bytes, bytes ? cvn::discovery::countOf(n) : 0); }
  int purge(int n) { return static_cast<int>(mBuffer.purge(cvn::discovery::countOf(n))); }
  void resize(int n) { mBuffer.resize(cvn::discovery::countOf(n)); }

 private:
  cvn::discovery::DatagramBuffer mBuffer;
};

// One discovered printer, kept as the shared discovery record.
class Device {
 public:
  std::string& getMacAddress() { return mRecord.mac; }
  std::string& getIPAddress() { return mRecord.ip; }
  std::string& getModel() { return mRecord.model; }
  std::string& getManufacturer() { return mRecord.manufacturer; }
  void setMacAddress(const std::string& v) { mRecord.mac = v; }
  void setIPAddress(const std::string& v) { mRecord.ip = v; }
  void setModel(const std::string& v) { mRecord.model = v; }
  void setManufacturer(const std::string& v) { mRecord.manufacturer = v; }
  cvn::discovery::Answer& record() { return mRecord; }

 private:
  cvn::discovery::Answer mRecord;
};

class PollListener {
 public:
  virtual ~PollListener();
  virtual void onDiscover(Device& device);
};

// parseTextRecordKeyValue, extractNextString, removeQuotes, hexStringToLong
// and reverse come from the shared helpers.
class BonjourProtocol : public cvn::discovery::AnswerHelpers {
 public:
  explicit BonjourProtocol(const cvn::discovery::ParseOptions& options = cvn::discovery::ParseOptions());
  // The 41-byte query in a new Data of 41 bytes; the caller deletes it.
  Data* makeDnsServiceQueryPacket();
  // Reads one datagram into a fresh record; false when it is no answer.
  bool parsePacket(Data& data, Device& device);
};

class HCP {
 public:
  explicit HCP(const cvn::discovery::Settings& settings = cvn::discovery::Settings());
  // Takes over both wrappers (for tests).
  HCP(const cvn::discovery::Settings& settings, SocketWrapper* sockets, SelectorWrapper* selector);
  ~HCP();
  HCP(const HCP&) = delete;
  HCP& operator=(const HCP&) = delete;

  // Sends the data from a fresh query socket to the broadcast address and
  // `port`; sendto()'s result, -1 when the socket could not be bound.
  int broadcast(Data& data, int port);
  // Sets the budget of the waits that follow.
  void wait(unsigned milliseconds);
  // Waits within what is left of the budget: IO_READABLE, IO_TIMEOUT or
  // IO_SELECT_ERROR.
  int wait();
  bool isTimedOut() const { return mBudget.tv_sec == 0 && mBudget.tv_usec == 0; }
  // One answer into the data (its size the byte count); recvfrom()'s result.
  int receiveReply(Data& data);
  const sockaddr_in& replySource() const { return mReplyFrom; }
  void endBroadcast();

  // The first printer whose MAC, or else whose address, equals `target`.
  bool locateByMacAddress(const std::string& target, Device& device);
  // Every printer of a supported model within the budget; their number.
  int ListDevices(std::vector<Device>& devices);
  // Runs the same search and keeps nothing; the listener is not called.
  void PollDevices(PollListener& listener);
  bool IsSupported(Device& device);

 private:
  // Broadcasts the query and hands every checked answer to `take` until it
  // answers true or the budget is spent; false when nothing could be sent.
  bool search(const std::function<bool(Device&)>& take);

  std::vector<std::string> mSupported;  // no operation adds to it
  int mSocket = -1;
  fd_set mReadSet;
  timeval mBudget{0, 0};
  SocketWrapper* mSockets;     // owned
  SelectorWrapper* mSelector;  // owned
  cvn::discovery::Settings mSettings;
  sockaddr_in mReplyFrom{};
};
