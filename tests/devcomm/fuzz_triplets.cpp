// Feeds bytes as one reply frame (in a block of exactly their size) to the
// frame predicates, the triplet parsers and the ink-level derivation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devcomm/npa.h"

namespace {
class Reply : public NPACommandwithTriplets {
 public:
  Reply(unsigned char* f, unsigned size) { setFrame(f, size, false); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 70000) return 0;
  auto* frame = static_cast<unsigned char*>(std::malloc(size));
  std::memcpy(frame, data, size);
  {
    Reply list(frame, static_cast<unsigned>(size));
    list.isResponseBusy();
    list.isClearAlert();
    list.isPaperOutAlert();
    list.isCancelPrintAck();
    list.isDeepEquals(list);
    list.processTriplets(list.getData());
    list.getBlackInkLevelValue();
    list.getCyanInkLevelValue();
    Reply single(frame, static_cast<unsigned>(size));
    single.processIndividual(single.getData());
    Reply eject(frame, static_cast<unsigned>(size));
    eject.processPageEjectTriplets();
    eject.getMagentaInkLevelValue();
    eject.getYellowInkLevelValue();
    for (int id : {0x400, 0x414, 0x427}) {
      if (Triplet* t = eject.getTriplet(id)) {
        if (t->getTripletSize() > 0) Triplet::CharToIntWithSize(t->getTripletData(), t->getTripletSize());
      }
    }
  }
  // Trusting the length field alone stays inside frames whose field is
  // honest; only feed those.
  if (size >= 3 && static_cast<size_t>(((frame[1] << 8) | frame[2]) + 3) <= size) {
    NPA view(frame);
    view.getFlag();
    view.isPaperOutAlert();
  }
  std::free(frame);
  return 0;
}
