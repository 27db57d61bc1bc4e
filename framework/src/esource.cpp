/*
 * Pushes kObjectCount numbered objects out of the first output pad, which Initialize must have
 * created before Run is called.
 */
#include "zyta/esource.h"

#include <new>

#include "zyta/qobject.h"

namespace ZYTA {

ESource::ESource() { m_Properties.SetProperty("EObjectType", "ESource", "Standard"); }
ESource::~ESource() {}

int ESource::Initialize() {
  uint16_t outputs = 1;
  m_Properties.GetProperty("TotalSourcePads", &outputs, static_cast<uint16_t>(1), "Standard");
  for (unsigned i = 0; i < outputs; ++i) {
    SOURCEPAD* out = new (std::nothrow) SOURCEPAD(this);
    if (!AddSourcePad(out)) {
      delete out;
      return 0;
    }
  }
  return 1;
}

int ESource::DataArrived(QObject*, unsigned short) { return 0; }

int ESource::Run() {
  SOURCEPAD* out = GetSourcePad(0);
  if (!out) {
    // Without an output there is nowhere to send the objects.
    ErrorMessage("Run(): No source pad\n");
    return 0;
  }
  // One stack object serves for the whole run and only its Count changes. A receiver that keeps
  // the pointer sees later counts, and must not use it after Run returns.
  QObject item;
  for (int32_t n = 0; n < kObjectCount; ++n) {
    item.m_Properties.SetProperty("Count", n, "Standard");
    out->Push(&item);
  }
  return 1;
}

}  // namespace ZYTA
