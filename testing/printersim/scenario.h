// A printer scenario: what the simulated printer answers to each request,
// read from a small text file (format in README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace printersim {

using Bytes = std::vector<std::uint8_t>;

enum class StepKind {
  Echo,        // the request with another flag and bytes set
  Frame,       // a frame: flag, command, sub-command, data
  Raw,         // bytes exactly as given
  Ack,         // 9-byte acknowledge with the request's command and a flag
  Silent,      // nothing
  Delay,       // pause before the next step
  Split,       // later writes go out in pieces
  Disconnect,  // the printer goes away
  HbnAnswer,   // 28-byte answer to an HBN3 add/remove-host frame
  Header,      // an HBN3 header announcing `n` payload bytes, never wrapped
};

struct ByteSet {
  unsigned offset;
  Bytes bytes;
};

struct Step {
  StepKind kind = StepKind::Silent;
  std::uint8_t flag = 0x40;   // Echo, Ack; HbnAnswer: the return code
  std::vector<ByteSet> sets;  // Echo
  Bytes bytes;                // Frame (from offset 3), Raw
  bool exact = false;         // Raw from the scenario: never wrapped in an envelope
  unsigned n = 0;             // Split: piece size (0: whole writes); Header: payload length
  unsigned ms = 0;            // Delay; Split: pause between pieces
};

// What one request gets: its steps in order.
using Answer = std::vector<Step>;

struct Rule {
  enum class Kind { Start, Request, PrintData, Any, Hbn3, Tickle };
  Kind kind = Kind::Any;
  Bytes key;  // Request: command, sub-command and up to two data bytes
  // The n-th request a rule takes gets answers[n]; the last one repeats.
  std::vector<Answer> answers;
  int line = 0;
};

// The printer's duplex unit (the "duplex" setting): as its replies say
// (Reported), fitted, or absent.
enum class Duplexer { Reported, Fitted, Absent };

struct Scenario {
  std::vector<Rule> rules;
  bool defaultEcho = true;  // requests no rule takes: echoed, or no answer
  bool rawInput = false;    // the host sends raw bytes, not frames
  bool envelope = false;    // a network printer: answers go out in HBN3 messages
  bool unnumberedAcks = false;  // acknowledges carry no sequence (data 00 00 00)
  Step split;               // initial split (Split step; n 0: whole writes)
  Duplexer duplexer = Duplexer::Reported;
  std::vector<std::string> hostLines;  // "host" lines, for the driving tool
};

// Limits that keep a scenario from any file small.
enum : unsigned {
  kMaxLineLength = 4096,
  kMaxSteps = 10000,
  kMaxBytes = 70000,  // total bytes of all Frame and Raw steps
  kMaxDelayMs = 600000,
  kMaxOffset = 65537,
};

// Parses a scenario; on failure `error` says "line N: ..." and false.
bool parseScenario(const std::string& text, Scenario& out, std::string& error);
bool loadScenario(const std::string& path, Scenario& out, std::string& error);

// The frames the named steps stand for.
Bytes busyFrame();
Bytes cancelAckFrame();
Bytes porAlertFrame();
Bytes busyAlertFrame();
// Device-status alert of `type` (1 or 2) with category and code.
Bytes dsAlertFrame(std::uint8_t category, std::uint8_t code, unsigned type);
// Page-eject alert (type 2, 40 15) with eight page-eject triplets: the ink
// levels (0x427..0x42A) and four capacities.
Bytes pageEjectAlertFrame(std::uint8_t black, std::uint8_t cyan, std::uint8_t magenta, std::uint8_t yellow);
// The answer to an HBN3 add/remove-host frame: its first 16 bytes, zeros,
// the return code at offset 27.
Bytes hbnAnswerOf(const Bytes& request, std::uint8_t code);
// The 9-byte HBN3 header of a message of `length` payload bytes.
Bytes hbn3Header(std::uint32_t length);
// A whole frame from offset 3 on: start byte and length added.
Bytes frameOf(const Bytes& fromFlag);

}  // namespace printersim
