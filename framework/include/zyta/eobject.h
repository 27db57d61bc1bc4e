// Elements: the processing steps of a pipeline. An element owns its pads and
// its property list ("EObjectType" and "Name" in section "Standard"). Objects
// travel by direct, synchronous calls of DataArrived; the answer (nonzero for
// success) travels back up the chain.
#pragma once

#include "zyta/pad.h"
#include "zyta/properties.h"
#include "zyta/types.h"

namespace ZYTA {

class EObject {
 public:
  EObject();
  // Deletes every sink pad, then every source pad.
  virtual ~EObject();

  // Sets the debug level from the element's own "Debug", else the
  // framework's "Debug" (default 0), else 0. Elements create their pads here.
  virtual int Initialize();
  virtual int DataArrived(QObject* item, unsigned short sinkPadIndex) = 0;
  // For producers; the base reports "EObject::Run: Should not be called".
  virtual int Run();
  virtual unsigned short GetSinkPadCount();
  virtual SINKPAD* GetSinkPad(unsigned short index);  // null when out of range
  virtual unsigned short GetSourcePadCount();
  virtual SOURCEPAD* GetSourcePad(unsigned short index);  // null when out of range

  // Append a pad, which the element owns from now on. 0 (nothing changed)
  // when the list cannot grow; a null pad is refused.
  int AddSinkPad(SINKPAD* pad);
  int AddSourcePad(SOURCEPAD* pad);
  // A new pad, appended and owned; null (nothing changed) when it cannot be
  // made or the list cannot grow.
  SINKPAD* AddNewSinkPad(unsigned short index);
  SOURCEPAD* AddNewSourcePad();

  // Trace through the framework (standard error) when level <= debug level
  // and a framework is set. Answers the length of the text, 0 when filtered.
  int Message(int level, const char* format, ...) ZYTA_PRINTF(3, 4);
  // Error through the framework (standard error, framework error flag set);
  // nothing without a framework.
  int ErrorMessage(const char* format, ...) ZYTA_PRINTF(2, 3);

  // Pushes `item` through source pad `index` (see SOURCEPAD::Push); 0 when
  // there is no such pad.
  int PushToSourcePad(QObject* item, unsigned short index = 0);

  FRAMEWORK* GetFramework() const { return m_pFramework; }
  void SetFramework(FRAMEWORK* framework) { m_pFramework = framework; }
  PROPERTIES* GetProperties() { return &m_Properties; }
  int32_t GetDebugLevel() const { return m_sb4DebugLevel; }
  void SetDebugLevel(int32_t level) { m_sb4DebugLevel = level; }

  PROPERTIES m_Properties;  // owned
  FRAMEWORK* m_pFramework;  // not owned

 protected:
  int32_t m_sb4DebugLevel;
  unsigned short m_b2SinkPadCapacity;
  unsigned short m_b2SinkPadCount;
  SINKPAD** m_ppSinkPads;
  unsigned short m_b2SourcePadCapacity;
  unsigned short m_b2SourcePadCount;
  SOURCEPAD** m_ppSourcePads;

 private:
  EObject(const EObject&) = delete;
  EObject& operator=(const EObject&) = delete;
};

}  // namespace ZYTA
