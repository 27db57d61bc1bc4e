// Queue objects: what travels between elements. A property list
// ("QObjectType" = class name, section "Standard") and a 16-bit type number
// that receivers switch on. A pushed object stays its sender's; a receiver
// that keeps data copies it.
#pragma once

#include "zyta/properties.h"
#include "zyta/types.h"

namespace ZYTA {

class QObject {
 public:
  QObject();
  virtual ~QObject();

  // A new object of the same class with a copy of the property list.
  virtual QObject* Duplicate();
  // Writes the class name line and the property list; types with members
  // follow with "Member Variables" and their fields.
  virtual int Serialize(SWrite* writer);
  // Reads what follows the class name line (already consumed by whoever
  // chose the class). The base answers 1 whether or not the list was read.
  virtual int Deserialize(SRead* reader);
  virtual int Write(SWrite* writer);  // writes nothing, answers 1
  virtual int GetEOF();               // 0; 1 for QEOF

  // Copies the other object's properties into this one; 1.
  int Copy(QObject* other);

  unsigned short GetType() const { return m_b2Type; }
  void SetType(unsigned short type) { m_b2Type = type; }
  PROPERTIES* GetProperties() { return &m_Properties; }

  PROPERTIES m_Properties;  // owned
  unsigned short m_b2Type;  // 0 for the base

  // The class name is written cut to this many characters.
  static constexpr unsigned kMaxTypeName = 31;

 private:
  QObject(const QObject&) = delete;
  QObject& operator=(const QObject&) = delete;
};

class QEOF : public QObject {
 public:
  QEOF();
  QObject* Duplicate() override;
  int GetEOF() override;  // 1
};

}  // namespace ZYTA
