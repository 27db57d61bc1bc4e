#include "zyta/edevnull.h"

#include <new>

#include "zyta/qobject.h"

namespace ZYTA {

EDevNull::EDevNull() { m_Properties.SetProperty("EObjectType", "EDevNull", "Standard"); }
EDevNull::~EDevNull() {}

int EDevNull::Initialize() {
  EObject::Initialize();
  SINKPAD* in = new (std::nothrow) SINKPAD(this, 0);
  if (!AddSinkPad(in)) {
    delete in;
    return 0;
  }
  return 1;
}

int EDevNull::DataArrived(QObject* item, unsigned short sinkPadIndex) {
  if (!item) {
    ErrorMessage("DataArrived(%d): QObject pointer is NULL\n", sinkPadIndex);
    return 0;
  }
  if (m_sb4DebugLevel) {
    char type[32];
    item->m_Properties.GetProperty("QObjectType", type, sizeof type, "[No QObject Type]", "Standard");
    Message(1, "DataArrived(%d): QObjectType = %s\n", sinkPadIndex, type);
  }
  return 1;
}

}  // namespace ZYTA
