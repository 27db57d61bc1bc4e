#include "framecutter.h"

#include <cstring>

#include "devcomm/npa.h"

void FrameCutter::feed(const std::uint8_t* data, std::size_t n, unsigned long long nowMs) {
  if (!data || n == 0) return idle(nowMs);
  dropStalled(nowMs);
  mBuf.insert(mBuf.end(), data, data + n);
  mLastProgress = nowMs;
  cut();
}

void FrameCutter::idle(unsigned long long nowMs) { dropStalled(nowMs); }

// Only the start byte of a stalled frame is dropped: it may have been a
// stray 0xA5 whose "length" swallowed a real frame behind it, which the
// search from the next byte on then finds. A frame found incomplete there
// gets a stall time of its own. An ESC reply waiting for its end ends here:
// the channel fell quiet.
void FrameCutter::dropStalled(unsigned long long nowMs) {
  if (pending() == 0 || nowMs - mLastProgress < mStallMillis) return;
  if (mBuf[mPos] == kEsc) {
    emitEscReply(pending());
  } else {
    drop(1);
  }
  mLastProgress = nowMs;
  cut();
}

void FrameCutter::drop(std::size_t n) {
  mPos += n;
  mDropped += n;
}

void FrameCutter::cut() {
  while (pending() != 0) {
    const std::uint8_t b = mBuf[mPos];
    if (b == NPA_START_BYTE) {
      if (!cutFrame()) break;
    } else if (b == kEsc) {
      if (!cutEscReply()) break;
    } else {
      drop(1);
    }
  }
  // Keep the buffer as small as what is still waiting.
  if (mPos == mBuf.size()) {
    mBuf.clear();
    mPos = 0;
  } else if (mPos > 4096 && mPos > mBuf.size() / 2) {
    mBuf.erase(mBuf.begin(), mBuf.begin() + static_cast<std::ptrdiff_t>(mPos));
    mPos = 0;
  }
}

bool FrameCutter::cutFrame() {
  if (pending() < 3) return false;
  const std::uint8_t* head = mBuf.data() + mPos;
  const std::size_t length = (static_cast<std::size_t>(head[1]) << 8) | head[2];
  if (length < 3) {
    drop(3);
    return true;
  }
  const std::size_t total = length + 3;
  if (pending() < total) return false;
  emit(head, total);
  mPos += total;
  return true;
}

// An ESC reply carries no length. It ends where the next frame starts (a
// start byte), at kMaxEscReply bytes, or when the channel falls quiet
// (dropStalled); until one of them is seen it waits, so how the channel
// splits the bytes changes nothing.
bool FrameCutter::cutEscReply() {
  const std::uint8_t* at = mBuf.data() + mPos;
  const std::size_t n = pending() < kMaxEscReply ? pending() : kMaxEscReply;
  const void* start = std::memchr(at + 1, NPA_START_BYTE, n - 1);
  if (start) {
    emitEscReply(static_cast<std::size_t>(static_cast<const std::uint8_t*>(start) - at));
    return true;
  }
  if (n < kMaxEscReply) return false;
  emitEscReply(n);
  return true;
}

void FrameCutter::emitEscReply(std::size_t n) {
  if (n < 3) {
    // Not even ESC and its two command letters: nothing a receiver can read.
    drop(n);
    return;
  }
  NPA* f = new NPA(static_cast<unsigned int>(n + 3));
  if (f && f->getNPAFrame()) {
    std::memcpy(f->getNPAFrame() + 3, mBuf.data() + mPos, n);
    mSink(f);
  } else {
    delete f;
  }
  mPos += n;
}

void FrameCutter::emit(const std::uint8_t* frame, std::size_t total) {
  NPA* f = new NPA(static_cast<unsigned int>(total));
  if (!f) return;
  if (!f->getNPAFrame()) {
    delete f;
    return;
  }
  std::memcpy(f->getNPAFrame(), frame, total);
  mSink(f);
}
