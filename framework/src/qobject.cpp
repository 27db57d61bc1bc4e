/*
 * Keeps an object's type name as a property, so that Serialize can write it on a line of its own
 * ahead of the property set. Duplicate builds the same class before copying properties, and QEOF
 * marks itself by returning 1 from GetEOF.
 */
#include "zyta/qobject.h"

#include <new>
#include <string>

#include "zyta/sobject.h"

namespace ZYTA {

QObject::QObject() : m_b2Type(0) { m_Properties.SetProperty("QObjectType", "QObject", "Standard"); }

QObject::~QObject() {}

QObject* QObject::Duplicate() {
  // With nothrow a failed allocation yields null, which is passed on for the caller to check.
  QObject* copy = new (std::nothrow) QObject();
  if (copy) copy->Copy(this);
  return copy;
}

int QObject::Serialize(SWrite* writer) {
  if (!writer) return 0;
  char type[kMaxTypeName + 1];
  m_Properties.GetProperty("QObjectType", type, sizeof type, "", "Standard");
  std::string line(type);
  line += '\n';
  writer->WriteData(line.data(), static_cast<Byte4Type>(line.size()));
  m_Properties.Serialize(writer);
  return 1;
}

int QObject::Deserialize(SRead* reader) {
  m_Properties.Deserialize(reader);
  return 1;
}

int QObject::Write(SWrite*) { return 1; }

int QObject::GetEOF() { return 0; }

int QObject::Copy(QObject* other) {
  if (other) m_Properties.Copy(&other->m_Properties);
  return 1;
}

QEOF::QEOF() { m_Properties.SetProperty("QObjectType", "QEOF", "Standard"); }

QObject* QEOF::Duplicate() {
  QEOF* copy = new (std::nothrow) QEOF();
  if (copy) copy->Copy(this);
  return copy;
}

int QEOF::GetEOF() { return 1; }

}  // namespace ZYTA
