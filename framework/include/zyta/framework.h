// The framework object: loaded plug-ins, creation of objects by class name
// and the framework property list shared by host, plug-ins and pipe files.
//
// One framework per document. Plug-ins are asked in load order (the order of
// the AddPlugin calls); the first that builds the requested name wins.
// Objects created through the framework must be deleted before it, because
// their code lives in the plug-in libraries it unloads.
//
// Failures are 0 or null results; diagnostics go to standard error.
#pragma once

#include <cstdarg>

#include "zyta/properties.h"
#include "zyta/types.h"

namespace TORVIK {
class IComponent;
}

namespace ZYTA {

class FRAMEWORK {
 public:
  FRAMEWORK();
  ~FRAMEWORK();  // deletes the plug-ins in load order (unloading them)
  FRAMEWORK(const FRAMEWORK&) = delete;
  FRAMEWORK& operator=(const FRAMEWORK&) = delete;

  // The framework property list; everybody holding the framework reads and
  // writes it directly.
  PROPERTIES m_Properties;
  PROPERTIES* GetProperties() { return &m_Properties; }

  // Loads the library at exactly `path` and appends it to the plug-in list.
  // 1 on success; 0 (list unchanged) when loading fails.
  int AddPlugin(const char* path);
  // Loads a plug-in without adding it; null on failure. The caller owns it.
  FWPLUGIN* LoadPlugin(const char* path);

  // Creation by class name. Null, with "FRAMEWORK::Create...: Could not
  // instantiate: <name>" on standard error, when no plug-in knows the name.
  // CreateElement sets the new element's framework to this framework.
  EObject* CreateElement(const char* name);
  QObject* CreateQObject(const char* name);
  void* CreateObject(const char* name);

  // Trace line of an element ("<type> - <name>: " and the text) on standard
  // error. The level is filtered by the element. Answers the length of the
  // formatted text; nothing is written for a null element.
  int Message(EObject* element, int level, const char* format, va_list args);
  int Message(const char* name, int level, const char* format, va_list args);
  // Error line of an element ("ERROR: <type> - <name>: " and the text) on
  // standard error; sets the error flag.
  int ErrorMessage(EObject* element, const char* format, va_list args);

  // There is no data recorder in this system: always 1, the out-pointer is
  // left untouched.
  int GetDataRecorderComponentPortal(const char* libraryName, TORVIK::IComponent** component);

  Byte4Type GetErrorFlag() const { return m_b4ErrorFlag; }
  unsigned short GetPluginCount() const { return m_b2PluginCount; }
  PLUGIN* GetPlugin(unsigned short index) const;

 private:
  Byte4Type m_b4ErrorFlag;
  unsigned short m_b2PluginCapacity;
  unsigned short m_b2PluginCount;
  PLUGIN** m_ppPlugins;
};

}  // namespace ZYTA
