// The printer's host list: the HBN3 add/remove-host frame, its 28-byte
// answer, and the NPA form of a host-list entry.
//
// HBN3 add/remove-host frame (big-endian; n = host-name length):
//   0..19   fixed head from the request library's builder
//   20..23  payload length 26 + n
//   24..27  add/remove flag
//   28..31  host operating system 0
//   32..35  default scan directory 0
//   36..39  PIN
//   40..45  unique identifier: the twelve hex digits of the MAC address
//   46..47  code page 0
//   48..49  n
//   50..    host name (no terminator)
// Answer: 28 bytes; 0..15 repeat the request's, byte 27 the return code.
#pragma once

#include <string>

#include "commands.h"
#include "devcomm/devproto.h"

class HBN {
 public:
  // No frame, not owner.
  HBN();
  // `size` zero bytes from npalib_allocate, owned; size 0: no frame.
  explicit HBN(unsigned int size);
  virtual ~HBN();
  HBN(const HBN&) = delete;
  HBN& operator=(const HBN&) = delete;

  unsigned char* getHBN3Frame() const { return mFrame; }
  // Bytes of the buffer.
  unsigned int getFrameSize() const { return mSize; }
  // 50 + the host-name length at 48..49; 0 without a frame.
  int getLength() const;
  // Do both frames hold the same first 16 bytes?
  bool isEquals(const HBN& other) const;

  enum : unsigned { kHeadSize = 50, kCompared = 16 };

 protected:
  void setFrame(unsigned char* frame, unsigned int size, bool owns);

  unsigned char* mFrame;
  bool mOwnsFrame;
  unsigned int mSize;
};

class HBN3AddRemoveHostName : public HBN {
 public:
  // The request: the builder's frame, filled in. Arguments the frame cannot
  // carry (see isValidRequest) leave it without frame: nothing is built.
  HBN3AddRemoveHostName(const unsigned char* hostName, int hostNameSize, const unsigned char* pin,
                        const std::string& ipmac, int flag);
  // A view on an answer.
  explicit HBN3AddRemoveHostName(const HBN* answer);
  ~HBN3AddRemoveHostName() override;

  // A host name of 0..kMaxHostName bytes (present when not empty), a PIN,
  // and an `ipmac` of exactly twelve hexadecimal digits.
  static bool isValidRequest(const unsigned char* hostName, int hostNameSize, const unsigned char* pin,
                             const std::string& ipmac);

  void setPayloadLength(int hostNameSize);
  void setAddRemoveFlag(int flag);
  void setHostOS();
  void setDefaultScanDirectory();
  void setPin(const unsigned char* pin);
  void setUniqueId(const std::string& ipmac);
  void setCodePage();
  void setHostName(const unsigned char* hostName, int hostNameSize);

  // Byte 27 of an answer: 0 done; 2, 3, 4 as they are; any other 1.
  int getReturnCode() const;

  enum : unsigned {
    kMaxHostName = 256,     // the longest host name we send
    kBuilderHeadSize = 20,  // what the request library's builder supplies
    kAnswerSize = 28,
    kIdDigits = 12,
  };

 private:
  void putBE32(unsigned int offset, unsigned int value);
  void putBE16(unsigned int offset, unsigned int value);
};

// A host-list entry in NPA framing (no operation sends it). Fields written
// into the builder's frame: 13..16 ESC 'D' 'H' 'L', 17..18 0x0017, 19 0x08,
// 20..21 0x0001, 22 0x12, 23..24 0x0012, 25..26 name length, 27..32 the
// name (6 bytes, the rest zero), 33..36 PIN, 38 zero.
class NPAHostNameListSet : public NPACommand {
 public:
  // A name over kMaxName bytes, a missing name or PIN: no frame.
  NPAHostNameListSet(const unsigned char* hostName, int length, const unsigned char* pin);
  explicit NPAHostNameListSet(const NPA* reply) : NPACommand(reply) {}
  NPAHostNameListSet() : NPACommand(static_cast<const NPA*>(nullptr)) {}

  // 0 when written; 1 and nothing written for a name the field cannot
  // hold or a missing PIN.
  int setHostNameListSet(const unsigned char* hostName, int length, const unsigned char* pin);

  enum : int { kMaxName = 6, kLastOffset = 38 };
};
