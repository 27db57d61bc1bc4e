// The frame cutter over arbitrary streams, delivered in pieces whose sizes
// the first bytes choose; every frame handed out must lie inside its bytes.
#include <cstddef>
#include <cstdint>

#include "devcomm/npa.h"
#include "framecutter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t pieceA = 1 + data[0] % 64, pieceB = 1 + data[1] * 37;
  data += 2;
  size -= 2;
  FrameCutter cutter(
      [](NPA* f) {
        volatile unsigned sum = f->getFlag() + f->getCommand() + f->getSubCommand();
        for (unsigned i = 0; i < f->getFrameSize(); ++i) sum = sum + f->getNPAFrame()[i];
        (void)sum;
        f->release();
      },
      1000);
  size_t at = 0;
  unsigned long long now = 0;
  for (int i = 0; at < size; ++i) {
    size_t n = (i % 2 ? pieceB : pieceA);
    if (n > size - at) n = size - at;
    cutter.feed(data + at, n, now);
    at += n;
    now += (data[at - 1] & 1) ? 600 : 1;  // now and then a stall
    cutter.idle(now);
  }
  return 0;
}
