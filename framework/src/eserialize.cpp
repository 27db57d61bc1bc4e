/*
 * Records each arriving QObject through one file writer and then hands the same object to a
 * configurable number of output pads. Initialize has to run before data arrives, because it
 * creates the input pad, the outputs and the writer. An object that cannot be written is reported
 * as an error and is not forwarded.
 */
#include "zyta/eserialize.h"

#include <new>

#include "zyta/qobject.h"
#include "zyta/sobject.h"

namespace ZYTA {

ESerialize::ESerialize() : m_pWriter(nullptr), m_b2PassthroughPads(0) {
  m_Properties.SetProperty("EObjectType", "ESerialize", "Standard");
}

ESerialize::~ESerialize() { delete m_pWriter; }

int ESerialize::Initialize() {
  EObject::Initialize();
  SINKPAD* in = new (std::nothrow) SINKPAD(this, 0);
  // The pad is deleted here only when AddSinkPad refuses it; an accepted pad is left to the
  // element.
  if (!AddSinkPad(in)) {
    delete in;
    return 0;
  }
  m_Properties.GetProperty("Passthrough", &m_b2PassthroughPads, static_cast<uint16_t>(0), "Standard");
  for (unsigned i = 0; i < m_b2PassthroughPads; ++i) {
    SOURCEPAD* out = new (std::nothrow) SOURCEPAD(this);
    if (!AddSourcePad(out)) {
      delete out;
      return 0;
    }
  }
  delete m_pWriter;
  // Without "Filename" the recording goes to standard output; a file that
  // cannot be opened leaves a writer that writes nothing.
  m_pWriter = new (std::nothrow) SFileWrite(m_Properties.GetValue("Filename", "Standard"), 0);
  return 1;
}

int ESerialize::DataArrived(QObject* item, unsigned short sinkPadIndex) {
  if (!item) {
    ErrorMessage("DataArrived(%d): QObject pointer is NULL\n", sinkPadIndex);
    return 0;
  }
  char type[32];
  item->m_Properties.GetProperty("QObjectType", type, sizeof type, "[No QObject Type]", "Standard");
  if (m_sb4DebugLevel) Message(1, "DataArrived(%d): QObjectType = %s\n", sinkPadIndex, type);
  if (!m_pWriter || !item->Serialize(m_pWriter)) {
    ErrorMessage("DataArrived(%d): QObject failed to serialize: QObjectType = %s\n", sinkPadIndex, type);
    return 0;
  }
  // Without outputs a successful recording is the whole job. Falling through would return the
  // initial 0 and report a failure.
  if (m_b2PassthroughPads == 0) return 1;
  int rv = 0;
  for (unsigned short i = 0; i < m_b2PassthroughPads; ++i) {
    SOURCEPAD* out = GetSourcePad(i);
    if (!out) {
      ErrorMessage("DataArrived(%d): GetSourcePad(%d) failed.\n", sinkPadIndex, i);
      return 0;
    }
    rv = out->Push(item);
    // The first output that returns 0 ends the loop, so later pads do not get the object although
    // it is already recorded.
    if (!rv) break;
  }
  return rv;
}

}  // namespace ZYTA
