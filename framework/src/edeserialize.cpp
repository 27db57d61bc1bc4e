/*
 * Reads one recorded object from a text stream per Run() call and pushes it through source pad 0.
 * Initialize() must come first, as it adds the pad and opens the reader on the "Filename" property
 * or, without one, on standard input. Run() takes the class name line, has the framework create
 * that class, lets the item read its own fields, and deletes it after the push.
 */
#include "zyta/edeserialize.h"

#include <new>
#include <string>

#include "zyta/framework.h"
#include "zyta/qobject.h"
#include "zyta/sobject.h"

namespace ZYTA {

EDeserialize::EDeserialize() : m_pReader(nullptr) {
  m_Properties.SetProperty("EObjectType", "EDeserialize", "Standard");
}

EDeserialize::~EDeserialize() { delete m_pReader; }

int EDeserialize::Initialize() {
  EObject::Initialize();
  if (!AddNewSourcePad()) return 0;
  // The old reader is dropped and the pointer cleared first, so a failed open leaves no reader and
  // Run() answers 0.
  delete m_pReader;
  m_pReader = nullptr;
  if (const char* name = m_Properties.GetValue("Filename", "Standard")) {
    SFileRead* reader = new (std::nothrow) SFileRead();
    if (!reader || !reader->OpenFile(name)) {
      delete reader;
      return 0;
    }
    m_pReader = reader;
  } else {
    m_pReader = new (std::nothrow) SFileRead(nullptr);
    if (!m_pReader) return 0;
  }
  return 1;
}

int EDeserialize::DataArrived(QObject*, unsigned short) { return 0; }

int EDeserialize::Run() {
  if (!m_pReader) return 0;
  char* line = m_pReader->ReadLine();
  if (!line) return 0;
  // The reader reuses its line buffer for the item's own lines.
  const std::string className(line);
  QObject* item = m_pFramework ? m_pFramework->CreateQObject(className.c_str()) : nullptr;
  if (!item) {
    ErrorMessage("Unable to instantiate QObject: %s\n", className.c_str());
    return 0;
  }
  // A cut or inconsistent item must not travel on as if it were empty.
  if (!item->Deserialize(m_pReader)) {
    ErrorMessage("Unable to deserialize QObject: %s\n", className.c_str());
    delete item;
    return 0;
  }
  if (m_sb4DebugLevel) {
    char type[32];
    item->m_Properties.GetProperty("QObjectType", type, sizeof type, "[No QObject Type]", "Standard");
    Message(1, "Run(): QObjectType = %s\n", type);
  }
  // The push returns only after the receivers are done with the item, so it can be deleted right
  // after.
  int rv = PushToSourcePad(item, 0);
  delete item;
  return rv;
}

}  // namespace ZYTA
