// Any bytes through the stream reader: it stops at the first byte that does
// not fit, within its decoding limit, and never reads past the input; the
// swaths it read are placed on their sheets as the preview places them.
#include "prnplace.h"
#include "prnstream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prn::Document document;
  prn::Limits limits;
  limits.maxDecodedBytes = 64u << 20;
  std::string why;
  size_t where = 0;
  prn::Decode(data, size, &document, &why, &where, limits);
  // Placing visits every bit of every plane: only for small documents.
  uint64_t planeBytes = 0;
  for (const prn::Swath& s : document.swaths)
    for (const prn::Segment& g : s.segments) planeBytes += g.plane.size();
  if (planeBytes <= (1u << 20)) {
    uint64_t dots = 0;
    for (const prn::SwathSheet& sheet : prn::SwathSheets(document))
      prn::PlaceSheetDots(document, sheet, [&](int64_t, int64_t, prn::Ink) { ++dots; }, &why);
  }
  return 0;
}
