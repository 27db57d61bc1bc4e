/*
 * Forwards each item unchanged from sink pad 0 to its source pad and answers what the push
 * answered, printing the item's type before and after when tracing is on.
 */
#include "zyta/epassthrough.h"

#include <cstdio>
#include <new>

#include "zyta/qobject.h"

namespace ZYTA {

EPassthrough::EPassthrough() : m_pSourcePad(nullptr), m_sb4Trace(0) {
  m_Properties.SetProperty("EObjectType", "EPassthrough", "Standard");
}
EPassthrough::~EPassthrough() {}

int EPassthrough::Initialize() {
  // The trace follows this element's own property alone; the framework's "Debug" is not consulted
  // here.
  m_Properties.GetProperty("Debug", &m_sb4Trace, 0, "Standard");
  m_pSourcePad = AddNewSourcePad();
  if (!m_pSourcePad) return 0;
  return AddNewSinkPad(0) ? 1 : 0;
}

int EPassthrough::DataArrived(QObject* item, unsigned short) {
  if (!m_sb4Trace) return m_pSourcePad ? m_pSourcePad->Push(item) : 0;
  // Both texts are copied before the push, so the second trace line does not read the item again.
  char name[32], type[32];
  m_Properties.GetProperty("Name", name, sizeof name, "", "Standard");
  if (item)
    item->m_Properties.GetProperty("QObjectType", type, sizeof type, "", "Standard");
  else
    type[0] = '\0';
  std::fprintf(stderr, "EPassthrough::%s: %s\n", name, type);
  int rv = m_pSourcePad ? m_pSourcePad->Push(item) : 0;
  std::fprintf(stderr, "EPassthrough::%s: %s, rv=%d\n", name, type, rv);
  return rv;
}

}  // namespace ZYTA
