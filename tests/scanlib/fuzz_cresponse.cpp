// A reply as received, through every accessor: the reply's fields, the
// properties record with its sources and resolutions, and the status record
// and page marker reading of the transports.
#include <cstdint>

#include "scanlib/cresponse.h"
#include "scanlib/databuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  CResponse r;
  if (r.setHeader(data, static_cast<int>(size)) != 0) return 0;
  int sink = r.getReply() + r.getStatus() + r.getADFStatus() + r.getRecordResponse() + r.isFlipped();
  if (CProps* p = r.getProperties()) {
    sink += p->getMajor() + p->getMinor() + p->getCodeset() + p->getCompression() + p->getAlignmentClr() +
            p->getAlignmentGry() + p->getNumOfSources();
    for (int s = 0; s <= p->getSourceCount(); ++s) {
      CSources* src = p->getSource(s);
      if (!src) continue;
      int v = 0;
      sink += src->getType() + src->getBarId() + src->getNumOfRes() + src->getOrgOffset(&v) + src->getWidth(&v) +
              src->getHeight(&v) + v;
      for (int k = 0; k <= src->getResCount(); ++k) {
        if (CScanRes* res = src->getScanRes(k)) sink += res->getHorRes(&v) + res->getVerRes(&v) + res->getColorDepth() + res->isEqual();
      }
    }
  }
  if (IsStatusRecord(data, static_cast<int>(size))) {
    ImageData image;
    sink += ApplyStatusRecord(r, data, static_cast<int>(size), &image);
  }
  return sink == 0x7FFFFFFF ? 1 : 0;
}
