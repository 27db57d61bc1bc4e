/*
 * Loads a shared library, looks up its GetFactory function and keeps the factory that it returns.
 * Each failing step in Initialize prints a message and returns 0. The library stays open until the
 * destructor runs, so the factory and the code of everything it made may be used only while the
 * plug-in object lives.
 */
#include "zyta/plugin.h"

#include <dlfcn.h>

#include <cstdio>

#include "zyta/factory.h"
#include "zyta/fwstdcstring.h"

namespace ZYTA {

FWPLUGIN::FWPLUGIN(const char* path) : m_fPathTooLong(false), m_hLibrary(nullptr) {
  m_achPath[0] = '\0';
  // A cut path would name another file; such a plug-in refuses to load.
  if (fwstrcpy(m_achPath, sizeof m_achPath, path ? path : "") < 0) m_fPathTooLong = true;
}

FWPLUGIN::~FWPLUGIN() {
  if (m_hLibrary) dlclose(m_hLibrary);
}

int FWPLUGIN::Initialize(FRAMEWORK* framework) {
  m_pFramework = framework;
  if (m_fPathTooLong) {
    std::fprintf(stderr, "FWPLUGIN: dlopen() Error: %s\n", "library path longer than 255 characters");
    return 0;
  }
  // RTLD_NOW resolves the library's undefined symbols during the load, so a missing function fails
  // here and not at its first call.
  m_hLibrary = dlopen(m_achPath, RTLD_NOW);
  if (!m_hLibrary) {
    const char* e = dlerror();
    std::fprintf(stderr, "FWPLUGIN: dlopen() Error: %s\n", e ? e : "");
    return 0;
  }
  // Clears any older error text, so that a message read after dlsym belongs to dlsym.
  dlerror();
  void* symbol = dlsym(m_hLibrary, "GetFactory");
  if (!symbol) {
    const char* e = dlerror();
    std::fprintf(stderr, "FWPLUGIN: dlsym() Error: %s\n", e ? e : "GetFactory is null");
    // The library handle needs no closing on this path, because the destructor closes it when the
    // caller deletes the plug-in.
    return 0;
  }
  GetFactoryFunction getFactory = reinterpret_cast<GetFactoryFunction>(symbol);
  PluginFactory* factory = getFactory();
  if (!factory) {
    std::fprintf(stderr, "FWPLUGIN: Error: Could not get factory.\n");
    return 0;
  }
  m_pFactory = factory;
  m_pFactory->Initialize(framework);
  return 1;
}

}  // namespace ZYTA
