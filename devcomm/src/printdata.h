// Print-data packets: how printer commands travel to the device. One object
// cuts one caller buffer into packets, one at a time, into a packet buffer
// allocated once at its final size; it is also the reply queue of the send.
//
//   offset 0        0xA5
//   offset 1..2     packet size - 3, big-endian
//   offset 3        flag 0x10: the sender wants an acknowledgement
//                   (0x00 in the network form)
//   offset 4        command 0x01
//   offset 5        sub-command 0x03; 0x83 on the first packet of the
//                   device's sequence and on every packet of the network form
//   offset 6..9     sequence number, big-endian
//   offset 10       trailer length in 4-byte words: 0x10
//   offset 11       pad count p, 0..3
//   offset 12       p zero bytes, then the payload (at most kMaxDataSize)
//   then            the four sequence bytes, 16 times
//
// Bytes 0 and 3..5 come from the request library's print-data template.
// When the library gives no packet buffer, the buffer's bytes go out
// unwrapped in chunks (the fallback); the acknowledgement rules stay.
#pragma once

#include "devcomm/npa.h"
#include "response.h"

class NPAPrintData : public NPA, public Response {
 public:
  enum : int {
    kMaxDataSize = 32692,  // payload of one packet: the packet is then 32768 bytes
    kHeaderSize = 12,
    kTrailerWords = 0x10,
    kTrailerSize = 4 * kTrailerWords,
    kMaxPacketSize = kHeaderSize + kMaxDataSize + kTrailerSize,
  };

  // Packetiser for `length` bytes at `data` (borrowed; valid for the whole
  // send). Without a packet buffer (isNPASupported false) nothing can be
  // sent: allocation failed, or the arguments are unusable.
  NPAPrintData(unsigned char* data, int length, bool pad);
  // No buffer and no frame.
  NPAPrintData();
  ~NPAPrintData() override;

  void setSequence(int sequence) { mStartSequence = sequence; }
  int getCurrentSequence() const { return mStartSequence; }
  int getPacketSize() const { return mPacketSize; }
  bool hasPacket() const { return mIndex < mPrintDataLength; }
  bool isWrapped() const { return mNPAWrapping; }
  int getIndex() const { return mIndex; }

  // Builds the next packet into the packet buffer; `startSequence` marks it
  // as the first of the device's sequence (so does sequence number 1).
  // Allocates nothing.
  void setPacket(bool startSequence);
  // The network form of a built packet: no acknowledgement wanted, the
  // start bit on every packet.
  void setNetworkSkipBytes();

  // Bytes of the packet buffer for `length` payload bytes (the library's
  // buffer size).
  static unsigned int bufferSizeFor(int length, bool pad);

 private:
  void buildWrapped(bool startSequence);
  void buildUnwrapped();

  bool mNPAWrapping;
  int mStartSequence;
  unsigned char* mPrintData;
  int mPrintDataLength;
  int mIndex;
  bool mPad;
  int mPacketSize;
  unsigned int mCapacity;   // bytes of the packet buffer
  unsigned char* mPlain;    // the fallback buffer (C allocator), owned
};

// What a reply means to the print-data sender.
enum class PrintDataReply {
  Acknowledged,  // 9-byte frame with flag exactly 0x10: the packet arrived
  Requery,       // 9-byte frame with flag bit 0x80: send it again later
  Cancelled,     // cancel-print acknowledge: the printer cancelled the job
  Other,         // anything else: not for the sender
};
PrintDataReply classifyPrintDataReply(const NPA& reply);

// The packet sequence an acknowledgement or requery carries in its three
// data bytes (the low 24 bits of the sequence), or 0 when the printer does
// not number its answers (all three bytes 0).
unsigned int answerNumber(const NPA& reply);
unsigned int answerNumberOf(int sequence);

// The device object's queue of print-data answers (acknowledgements,
// requeries, cancel acknowledges), registered with the reader for the
// object's whole life: an answer that arrives between two sends is still
// seen, and dropped as stale, before the next packet goes. Other frames are
// not kept; at most kMaxQueued answers wait, the oldest making room.
class PrintDataAnswers : public Response {
 public:
  enum : size_t { kMaxQueued = 64 };
  PrintDataAnswers() { setQueueLimit(kMaxQueued); }
  void receive(NPA* frame) override;
};
