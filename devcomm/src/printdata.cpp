/*
 * Cuts a caller's buffer into sequence-numbered packets and classifies the printer's answers to
 * them. The constructor allocates one packet buffer; each setPacket overwrites it with the next
 * piece, advancing mIndex and the sequence number, so a packet must be sent before the next is
 * built. PrintDataAnswers keeps the replies that matter to a sender, and answerNumber and
 * answerNumberOf make their numbers comparable with a sequence.
 */
#include "printdata.h"

#include <cstdlib>
#include <cstring>

#include "devcomm/devproto.h"
#include "hdlog.h"

namespace {

const char kSrc[] = "src/printdata";

// Payloads from this size on get the library's full-size buffer.
const int kFullBufferFrom = 32691 - 76 + 1;

enum : unsigned char { kSubCommand = 0x03, kStartBit = 0x80, kAckWanted = 0x10 };

void putBE32(unsigned char* p, int v) {
  const unsigned int u = static_cast<unsigned int>(v);
  p[0] = static_cast<unsigned char>(u >> 24);
  p[1] = static_cast<unsigned char>(u >> 16);
  p[2] = static_cast<unsigned char>(u >> 8);
  p[3] = static_cast<unsigned char>(u);
}

}  // namespace

// Ten bytes with padding need 12 + 12 header + 64 trailer = 88. From 32616 bytes on, the full
// 32768 is used, which also holds the largest packet of a longer buffer.
unsigned int NPAPrintData::bufferSizeFor(int length, bool pad) {
  if (length >= kFullBufferFrom) return kMaxPacketSize;
  unsigned int n = static_cast<unsigned int>(length);
  if (pad && n % 4) n += 4 - n % 4;
  return n + kHeaderSize + kTrailerSize;
}

NPAPrintData::NPAPrintData()
    : NPA(),
      mNPAWrapping(true),
      mStartSequence(0),
      mPrintData(nullptr),
      mPrintDataLength(0),
      mIndex(0),
      mPad(true),
      mPacketSize(0),
      mCapacity(0),
      mPlain(nullptr) {}

NPAPrintData::NPAPrintData(unsigned char* data, int length, bool pad)
    : NPA(),
      mNPAWrapping(true),
      mStartSequence(0),
      mPrintData(data),
      mPrintDataLength(length),
      mIndex(0),
      mPad(pad),
      mPacketSize(0),
      mCapacity(0),
      mPlain(nullptr) {
  if (length < 0 || (length > 0 && !data)) {
    mPrintDataLength = 0;
    return;  // no frame: nothing can be sent
  }
  const unsigned int size = bufferSizeFor(length, pad);
  HDTRACE(length >= kFullBufferFrom ? "Data length is bigger than MAX_DATA_SIZE"
                                    : "Data length is less than MAX_DATA_SIZE");
  if (unsigned char* frame = npalib_createNPAPrintData(size)) {
    setFrame(frame, size, true);
    mCapacity = size;
    return;
  }
  HDTRACE("NPA wrapping not supported.");
  mNPAWrapping = false;
  const unsigned int plain = length >= kFullBufferFrom ? static_cast<unsigned int>(kMaxPacketSize)
                                                       : static_cast<unsigned int>(length);
  // malloc(0) may return null, which would look like a failed allocation, so an empty payload asks
  // for 1 byte.
  mPlain = static_cast<unsigned char*>(std::malloc(plain ? plain : 1));
  if (!mPlain) return;
  mCapacity = plain;
  // Not owned by NPA, whose destructor would use npalib_free on malloc memory. Size 1 stands in
  // for 0, which getFrameSize would take as "unknown".
  setFrame(mPlain, plain ? plain : 1, false);
}

// The fallback buffer goes back to the allocator it came from; a library
// buffer is released by NPA.
NPAPrintData::~NPAPrintData() { std::free(mPlain); }

void NPAPrintData::setPacket(bool startSequence) {
  HDTRACE("mStartSequence: %d", mStartSequence);
  HDTRACE("mPacketSize: %d", mPacketSize);
  HDTRACE("mIndex: %d", mIndex);
  if (!mFrame || !hasPacket()) {
    mPacketSize = 0;
    return;
  }
  if (mNPAWrapping) {
    buildWrapped(startSequence);
  } else {
    buildUnwrapped();
  }
  // After a build, getCurrentSequence gives the number of the next packet, not of the one just
  // built.
  ++mStartSequence;
}

// A payload of 32693 bytes gives a full packet, then one with 1 byte: pad 3, size 12 + 3 + 1 + 64
// = 80, length field 77. Full packets need no padding, as 32692 is a multiple of 4.
void NPAPrintData::buildWrapped(bool startSequence) {
  unsigned char* f = mFrame;
  const int left = mPrintDataLength - mIndex;
  int n = left >= kMaxDataSize ? kMaxDataSize : left;
  int pad = 0;
  if (left < kMaxDataSize && mPad && n % 4) pad = 4 - n % 4;
  // The buffer was sized for the worst packet of this buffer; this guard
  // only keeps a wrong size from ever writing past it.
  if (static_cast<unsigned int>(kHeaderSize + pad + n + kTrailerSize) > mCapacity) {
    mPacketSize = 0;
    mIndex = mPrintDataLength;
    return;
  }
  // Must come before the trailer loop, which copies these four bytes.
  putBE32(f + 6, mStartSequence);
  if (startSequence || mStartSequence == 1) {
    HDTRACE("Start Sequence OR 6 byte by 0x80. ");
    f[5] |= kStartBit;
  } else {
    HDTRACE("Set 6 byte to 0x03. ");
    // Assigned rather than OR-ed, to clear a start bit the previous packet left in the reused
    // buffer.
    f[5] = kSubCommand;
  }
  if (n == kMaxDataSize) HDTRACE("(mPrintDataLength - mIndex) >= MAX_DATA_SIZE ");
  f[10] = kTrailerWords;
  f[11] = static_cast<unsigned char>(pad);
  if (pad) std::memset(f + kHeaderSize, 0, static_cast<size_t>(pad));
  std::memcpy(f + kHeaderSize + pad, mPrintData + mIndex, static_cast<size_t>(n));
  mIndex += n;
  int size = kHeaderSize + pad + n;
  for (int i = 0; i < kTrailerWords; ++i, size += 4) std::memcpy(f + size, f + 6, 4);
  const unsigned int length = static_cast<unsigned int>(size - 3);
  f[1] = static_cast<unsigned char>(length >> 8);
  f[2] = static_cast<unsigned char>(length);
  mPacketSize = size;
}

void NPAPrintData::buildUnwrapped() {
  const unsigned int left = static_cast<unsigned int>(mPrintDataLength - mIndex);
  const unsigned int most = static_cast<unsigned int>(kMaxPacketSize);
  unsigned int n = left < most ? left : most;
  if (n > mCapacity) n = mCapacity;
  std::memcpy(mFrame, mPrintData + mIndex, n);
  mIndex += static_cast<int>(n);
  mPacketSize = static_cast<int>(n);
}

// Call after each setPacket, since the next build may clear the start bit again. The cleared
// acknowledgement flag stays, as building does not write offset 3.
void NPAPrintData::setNetworkSkipBytes() {
  if (!mFrame || !mNPAWrapping || mPacketSize < kHeaderSize) return;
  mFrame[5] |= kStartBit;
  mFrame[3] &= static_cast<unsigned char>(~kAckWanted);
}

// Data bytes 00 01 02 give 258. A frame of another size gives 0, the same as an unnumbered answer.
unsigned int answerNumber(const NPA& reply) {
  if (reply.getFrameSize() != 9) return 0;
  const unsigned char* f = reply.getNPAFrame();
  return (static_cast<unsigned int>(f[6]) << 16) | (static_cast<unsigned int>(f[7]) << 8) | f[8];
}

// Keeps the 24 bits an answer can carry: sequence 0x01000002 compares as 2.
unsigned int answerNumberOf(int sequence) { return static_cast<unsigned int>(sequence) & 0xFFFFFFu; }

// The reference passed in belongs to this call, so an unwanted frame must be released here or it
// would leak.
void PrintDataAnswers::receive(NPA* frame) {
  if (!frame) return;
  if (classifyPrintDataReply(*frame) == PrintDataReply::Other) {
    frame->release();
    return;
  }
  Response::receive(frame);
}

// The cancel acknowledge is a 12-byte frame, so it is tested before the 9-byte check turns it
// away. Flag 0x90 counts as a requery, because an acknowledgement needs exactly 0x10.
PrintDataReply classifyPrintDataReply(const NPA& reply) {
  if (reply.isCancelPrintAck()) return PrintDataReply::Cancelled;
  if (reply.getFrameSize() != 9 || reply.getLengthField() != 6) return PrintDataReply::Other;
  const unsigned char flag = reply.getFlag();
  if (flag == NPA_FLAG_DATA_ACK) return PrintDataReply::Acknowledged;
  if (flag & NPA_FLAG_REQUERY_BIT) return PrintDataReply::Requery;
  return PrintDataReply::Other;
}
