// Cuts the byte stream from the printer into NPA frames, whatever pieces
// the channel delivers it in.
//
// - A frame starts at 0xA5; bytes before a start byte are dropped one by
//   one, so the stream resynchronises on the next 0xA5.
// - A frame is complete when length field + 3 bytes are there. When no
//   byte arrives for the stall time, the waiting frame's start byte is
//   dropped and the search goes on behind it, so a stray 0xA5 cannot hide
//   the frames that follow it.
// - A length field below 3 (no flag, command, sub-command) drops its three
//   header bytes.
// - A reply that starts with ESC (0x1B) has no length: it runs up to the
//   next start byte, at most kMaxEscReply bytes, or, when no start byte
//   follows, until the channel stays quiet for the stall time. It is wrapped
//   as a frame whose length field is the reply's size and whose offsets 3..
//   hold the reply; one of fewer than 3 bytes (a stray ESC) is dropped. The
//   frames behind it are cut as ever.
// - The same bytes give the same frames however the channel splits them
//   (as long as no stall falls between the pieces).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class NPA;

class FrameCutter {
 public:
  enum : std::size_t { kMaxEscReply = 8300 };
  enum : unsigned char { kEsc = 0x1B };

  // Gets every complete frame with one reference, which it then holds.
  using Sink = std::function<void(NPA*)>;

  FrameCutter(Sink sink, unsigned stallMillis) : mSink(std::move(sink)), mStallMillis(stallMillis) {}

  // Bytes as the channel delivered them, at time `nowMs`.
  void feed(const std::uint8_t* data, std::size_t n, unsigned long long nowMs);
  // Nothing arrived; gives up the start of a frame stalled for the stall time.
  void idle(unsigned long long nowMs);

  std::size_t pending() const { return mBuf.size() - mPos; }
  // Bytes dropped so far (resynchronisation, stalls, bad lengths).
  std::size_t dropped() const { return mDropped; }

 private:
  void cut();
  bool cutFrame();     // at a start byte; false when the frame is incomplete
  bool cutEscReply();  // at ESC; false when its end is not known yet
  void emitEscReply(std::size_t n);
  void emit(const std::uint8_t* frame, std::size_t total);
  void drop(std::size_t n);
  void dropStalled(unsigned long long nowMs);

  Sink mSink;
  unsigned mStallMillis;
  std::vector<std::uint8_t> mBuf;
  std::size_t mPos = 0;
  unsigned long long mLastProgress = 0;
  std::size_t mDropped = 0;
};
