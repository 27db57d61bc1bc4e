/*
 * Ends a chain by printing the QObjectType of each arriving object to standard error and passing
 * nothing on.
 */
#include "zyta/esink.h"

#include <cstdio>
#include <new>

#include "zyta/qobject.h"

namespace ZYTA {

ESink::ESink() { m_Properties.SetProperty("EObjectType", "ESink", "Standard"); }
ESink::~ESink() {}

int ESink::Initialize() {
  SINKPAD* in = new (std::nothrow) SINKPAD(this, 0);
  if (!AddSinkPad(in)) {
    delete in;
    return 0;
  }
  return 1;
}

int ESink::DataArrived(QObject* item, unsigned short) {
  char type[32] = "";
  // A null item keeps the empty text, so a line is still printed and the call still succeeds.
  if (item) item->m_Properties.GetProperty("QObjectType", type, sizeof type, "", "Standard");
  std::fprintf(stderr, "ESink::DataArrived: %s\n", type);
  return 1;
}

}  // namespace ZYTA
