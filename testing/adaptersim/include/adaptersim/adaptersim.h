// A simulated network adapter of a USB printer. It opens a pty in raw mode
// and keeps its slave side open, so the slave's path (path()) stands in for
// the USB printer node, however often a client opens and closes it. A thread
// reads the packets that arrive on the master side, frames them by their
// NPA length field, records them and answers each with scripted bytes.
//
// An answer repeats the request's head with the reply flags, then a 2-byte
// length and the payload; for a wrapped request the outer frame carries the
// answer's flag (0xD4 for an error reply). Without a script every request
// gets a working adapter's answer: configuration and reset accepted, no
// trouble, the network name, the address, the descriptor ending in 0x2D.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace adaptersim {

using Bytes = std::vector<uint8_t>;

enum class Request { Configuration, Reset, NetworkName, TroubleCode, Address, AdapterDescriptor, Other };

const char* requestName(Request r);

struct Received {
  Request kind = Request::Other;
  bool wrapped = false;
  Bytes bytes;  // the whole packet as it arrived
  Bytes inner;  // the packet inside the wrapping (the packet itself when not wrapped)
};

struct Answer {
  static const uint8_t kReplyFlag = 0x40;
  static const uint8_t kErrorFlag = 0xD4;

  // Nothing at all.
  static Answer silence();
  // A framed answer around `payload`.
  static Answer payload(Bytes payload, uint8_t flag = kReplyFlag);
  // Exactly these bytes.
  static Answer raw(Bytes bytes);
  // The same answer sent in two pieces: the first `at` bytes, then after
  // `gapMs` the rest.
  Answer split(size_t at, int gapMs) const;

  bool silent = false;
  bool framed = true;
  Bytes bytes;  // payload when framed, else the whole answer
  uint8_t flag = kReplyFlag;
  size_t splitAt = 0;  // 0: one piece
  int gapMs = 0;
};

enum class Wrapping { Any, Wrapped, Unwrapped };

class AdapterSim {
 public:
  AdapterSim();
  ~AdapterSim();
  AdapterSim(const AdapterSim&) = delete;
  AdapterSim& operator=(const AdapterSim&) = delete;

  bool ok() const { return running_; }
  // The node a client opens.
  const std::string& path() const { return path_; }

  // Answers to `kind` (of the given wrapping) in this order; the last one
  // repeats. A script for Wrapped or Unwrapped goes before one for Any.
  void script(Request kind, std::vector<Answer> answers, Wrapping which = Wrapping::Any);
  // What the working adapter answers.
  void setNetworkName(const std::string& name);
  void setAddress(const Bytes& four);
  // Called on the adapter's thread for every request before it is answered.
  void onRequest(std::function<void(const Received&)> hook);

  std::vector<Received> received() const;
  // Waits until `n` requests have arrived.
  bool waitForRequests(size_t n, int timeoutMs) const;

  // The bytes of the answer to `r` as the adapter would send them.
  static Bytes frame(const Received& r, const Answer& a);
  // Classifies one packet.
  static Received classify(const Bytes& packet);

 private:
  static void* loop(void* self);
  void serve();
  void takeFrames();
  void answer(const Received& r);
  Answer nextAnswer(const Received& r);
  Answer defaultAnswer(Request kind) const;
  void send(const Bytes& bytes);

  int master_ = -1;
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;
  pthread_t thread_{};
  bool running_ = false;

  mutable std::mutex mutex_;
  Bytes pending_;
  std::vector<Received> received_;
  std::map<std::pair<Request, Wrapping>, std::vector<Answer>> scripts_;
  std::map<std::pair<Request, Wrapping>, size_t> used_;
  std::function<void(const Received&)> hook_;
  std::string networkName_ = "home";
  Bytes address_ = {192, 168, 1, 5};
};

}  // namespace adaptersim
