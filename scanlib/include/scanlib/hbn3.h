// Reassembly of a device's HBN3 message stream (devcomm/hbn3.h) as TCP
// hands it over in arbitrary pieces: setHBNData appends what a receive got,
// getHBNData hands out payload bytes with the envelope headers taken out.
//
// A header is taken only between messages, so payload that happens to spell
// "HBN3" stays data. Held bytes live in one 80,000-byte buffer between a
// start and an end offset; they move to its front only when an append would
// not fit behind them, so no call copies the whole buffer.
#pragma once

#include <cstdint>

#include "scanlib/clogger.h"

class HBN3 {
 public:
  enum : int {
    HBN3_OK = 0,
    HBN3_FAILED = 1,   // no buffer, or the bytes do not fit
    HBN3_PARTIAL = 1,  // getHBNData: bytes handed out, the next header not yet whole
    HBN3_NO_DATA = 3,  // nothing to hand out (setHBNData: size below 1)
    // getHBNData: a message longer than the buffer (or of 2^31 bytes and
    // more); the stream cannot be followed, it ends as a read error.
    HBN3_STREAM_ERROR = 15,
  };
  static constexpr int kBufferSize = 80000;

  HBN3();
  ~HBN3();
  HBN3(const HBN3&) = delete;
  HBN3& operator=(const HBN3&) = delete;

  // 0 when at least 9 bytes begin with "HBN3", else 1.
  int CheckHeader(const unsigned char* data, int length) const;
  // The payload length of a header (more than 8 bytes), else -1.
  int64_t getHBNSize(const unsigned char* data, int length) const;
  // The scanner side's tickle in a new 9-byte array (delete[] by the
  // caller); 0, or 1 without memory.
  int getTickleData(unsigned char** out, int* len) const;

  int createBuffer();
  // Frees the buffer and forgets the message in progress (closing a
  // connection); the next append allocates a fresh one.
  void destroyBuffer();
  // Takes whole headers off the front while no message is in progress; 0
  // when the held bytes now begin with payload or nothing is held, 1 when
  // they begin with an incomplete header (or no header at all).
  int updateSize();
  int setHBNData(const unsigned char* data, int size);
  // Hands out payload bytes into out (room for kBufferSize bytes) and their
  // count in *size.
  int getHBNData(unsigned char* out, int* size);

  // Payload bytes of the current message not yet handed out.
  int64_t getPendingSize() const { return iSize; }
  int getHeldSize() const { return iPtr - iHead; }
  bool hasBuffer() const { return pBuff != nullptr; }

 private:
  bool takeHeader();
  void handOut(unsigned char* out, int count);
  void logTickleInside(const unsigned char* data, int count);

  int64_t iSize = 0;
  unsigned char* pBuff = nullptr;  // owned
  int iHead = 0;                   // first held byte
  int iPtr = 0;                    // end of the held bytes
  int iBuffSize = kBufferSize;
  bool bBroken = false;
  CLogger log;
};
