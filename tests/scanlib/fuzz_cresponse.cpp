// A reply as received, through every accessor: the reply's fields, the
// properties record with its sources and resolutions, and the status record
// and page marker reading of the transports.
#include <cstdint>

#include "scanlib/cresponse.h"
#include "scanlib/databuffer.h"

namespace {
unsigned g_sink = 0;
void Use(int v) { g_sink ^= static_cast<unsigned>(v); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  CResponse r;
  // A refused header ends the run, so the status record part below sees only input that setHeader
  // accepted.
  if (r.setHeader(data, static_cast<int>(size)) != 0) return 0;
  for (int v : {r.getReply(), r.getStatus(), r.getADFStatus(), r.getRecordResponse(), r.isFlipped()}) Use(v);
  if (CProps* p = r.getProperties()) {
    for (int v : {p->getMajor(), p->getMinor(), p->getCodeset(), p->getCompression(), p->getAlignmentClr(),
                  p->getAlignmentGry(), p->getNumOfSources()}) {
      Use(v);
    }
    // The bound is inclusive on purpose of reach: with a count of 3, indexes 0 to 3 are asked for,
    // and a null result is skipped.
    for (int s = 0; s <= p->getSourceCount(); ++s) {
      CSources* src = p->getSource(s);
      if (!src) continue;
      int offset = 0, width = 0, height = 0;
      // A braced list is evaluated left to right, so offset, width and height at its end are read
      // after the getters that take their addresses.
      for (int v : {src->getType(), src->getBarId(), src->getNumOfRes(), src->getOrgOffset(&offset),
                    src->getWidth(&width), src->getHeight(&height), offset, width, height}) {
        Use(v);
      }
      for (int k = 0; k <= src->getResCount(); ++k) {
        CScanRes* res = src->getScanRes(k);
        if (!res) continue;
        int hor = 0, ver = 0;
        for (int v : {res->getHorRes(&hor), res->getVerRes(&ver), res->getColorDepth(), res->isEqual(), hor, ver}) {
          Use(v);
        }
      }
    }
  }
  // The same raw bytes are read again as a status record, applied to the reply already filled from
  // them.
  if (IsStatusRecord(data, static_cast<int>(size))) {
    ImageData image;
    Use(ApplyStatusRecord(r, data, static_cast<int>(size), &image));
  }
  return 0;
}
