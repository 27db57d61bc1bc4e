/*
 * Ends a chain by accepting items on sink pad 0 and dropping them: DataArrived() answers 1 without
 * deleting the object, which is still its sender's, and reports its type when the debug level is
 * nonzero.
 */
#include "zyta/edevnull.h"

#include <new>

#include "zyta/qobject.h"

namespace ZYTA {

EDevNull::EDevNull() { m_Properties.SetProperty("EObjectType", "EDevNull", "Standard"); }
EDevNull::~EDevNull() {}

int EDevNull::Initialize() {
  EObject::Initialize();
  return AddNewSinkPad(0) ? 1 : 0;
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
