/*
 * Hands each arriving object to its output pads in order, as the same pointer rather than a copy,
 * and stops at the first pad that returns 0.
 */
#include "zyta/etee.h"

#include <new>

namespace ZYTA {

ETee::ETee() { m_Properties.SetProperty("EObjectType", "ETee", "Standard"); }
ETee::~ETee() {}

int ETee::Initialize() {
  SINKPAD* in = new (std::nothrow) SINKPAD(this, 0);
  if (!AddSinkPad(in)) {
    delete in;
    return 0;
  }
  uint32_t outputs = 2;
  m_Properties.GetProperty("TotalSourcePads", &outputs, 2u, "Standard");
  for (uint32_t i = 0; i < outputs; ++i) {
    // A count beyond what the pad list holds stops at the first refusal.
    SOURCEPAD* out = new (std::nothrow) SOURCEPAD(this);
    if (!AddSourcePad(out)) {
      delete out;
      return 0;
    }
  }
  return 1;
}

int ETee::DataArrived(QObject* item, unsigned short) {
  // Starting at 1 makes an element without outputs accept the object instead of reporting a
  // failure.
  int rv = 1;
  for (unsigned short i = 0; i < m_b2SourcePadCount; ++i) {
    rv = m_ppSourcePads[i]->Push(item);
    if (!rv) break;
  }
  return rv;
}

}  // namespace ZYTA
