// A simulated printer: serves one descriptor (a socketpair end in tests, a
// loopback TCP connection in the printersim program), cuts the host's bytes
// into NPA frames and answers each as its scenario says. It keeps a
// transcript of both directions and the print payload reassembled from the
// print-data packets it accepted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scenario.h"

class FrameCutter;
class NPA;

namespace printersim {

struct Entry {
  bool fromHost;     // request or data from the host; else what the printer sent
  Bytes bytes;       // exactly as they crossed (raw input: empty, see text)
  std::string text;  // one decoded line
};

// A print-data packet as the printer reads it.
struct Packet {
  bool valid = false;
  bool wantsAck = false;  // flag 0x10: a local channel waits for the ack
  bool first = false;     // start bit of the sequence
  std::uint32_t sequence = 0;
  unsigned pad = 0;
  std::size_t payloadOffset = 0;
  std::size_t payloadSize = 0;
};
bool isPrintData(const Bytes& frame);
// The 9-byte HBN3 tickle of the print side or the scanner side.
bool isTickle(const Bytes& bytes);
Packet readPacket(const Bytes& frame);
// One line naming what a frame is.
std::string describe(const Bytes& frame, bool fromHost);

class PrinterSim {
 public:
  explicit PrinterSim(Scenario scenario);
  ~PrinterSim();
  PrinterSim(const PrinterSim&) = delete;
  PrinterSim& operator=(const PrinterSim&) = delete;

  // Serves `fd` (borrowed) on a thread of its own.
  void start(int fd);
  // Stops the thread and waits for it.
  void stop();
  // Serves `fd` on the calling thread until the host closes it, the
  // scenario disconnects, or stop() is called from elsewhere.
  void serve(int fd);
  // The same with the host's bytes coming in on `fd` and the printer's
  // going out on `outFd` (a CUPS backend's standard input and back channel).
  void serve(int fd, int outFd);

  // Called on the simulator's thread for each transcript entry as it is made.
  void setObserver(std::function<void(const Entry&)> observer);
  // Off: nothing of the traffic is kept (no transcript, requests, payload
  // or raw bytes), only counted; for long runs. Set before start().
  void setKeepTraffic(bool keep) { mKeep = keep; }

  std::vector<Entry> transcript() const;
  // Requests (frames from the host) seen so far, print data included.
  std::vector<Bytes> requests() const;
  Bytes payload() const;
  Bytes rawInput() const;
  // Bytes that joined the payload, and raw bytes, kept or not.
  std::size_t payloadSize() const;
  std::size_t rawSize() const;
  // Waits until `n` frames came from the host; false after `ms`.
  bool waitForRequests(std::size_t n, unsigned ms) const;

 private:
  void handle(const Bytes& frame);
  void handleRaw(const std::uint8_t* data, std::size_t n);
  // Host bytes: HBN3 add/remove-host frames, which are no NPA frames, are
  // taken out before the cutter sees the stream.
  void route(FrameCutter& cutter, const std::uint8_t* data, std::size_t n);
  void handleHbn3(const Bytes& frame);
  void handleTickle(const Bytes& tickle);
  const Answer* answerFor(const Bytes& frame, bool printData);
  // The next answer of the rule at `rule`, or of the first rule of `kind`
  // (null when the scenario has none).
  const Answer* nextAnswer(std::size_t rule);
  const Answer* firstAnswerOf(Rule::Kind kind);
  // Keeps a host frame for the tests when the simulator keeps requests.
  void keepRequest(const Bytes& frame);
  void run(const Answer& answer, const Bytes& request, const Packet* packet);
  // A reply as the printer's duplex unit has it: the duplexer property of
  // a query-all reply, the answer to two-sided job parameters.
  Bytes asTheDuplexerSays(Bytes reply, const Bytes& request) const;
  // Sends printer bytes; in envelope mode wrapped in an HBN3 message
  // unless `exact`.
  void send(const Bytes& bytes, bool exact = false);
  void record(bool fromHost, const Bytes& bytes, const std::string& text);
  void accept(const Bytes& frame, const Packet& packet);

  Scenario mScenario;
  std::vector<std::size_t> mUsed;  // answers taken per rule
  int mFd = -1;
  int mOutFd = -1;
  Step mSplit;
  std::atomic<bool> mStop{false};
  bool mGone = false;  // disconnected
  std::thread mThread;
  std::function<void(const Entry&)> mObserver;
  bool mKeep = true;
  Bytes mHbn;  // an HBN3 frame on its way in

  mutable std::mutex mMutex;  // over what tests read
  mutable std::condition_variable mChanged;
  std::vector<Entry> mTranscript;
  std::vector<Bytes> mRequests;
  Bytes mPayload;
  Bytes mRaw;
  std::set<std::uint32_t> mAccepted;  // sequence numbers already in the payload
  std::size_t mPayloadBytes = 0;
  std::size_t mRawBytes = 0;
};

}  // namespace printersim
