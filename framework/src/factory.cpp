/*
 * Creates objects by name through a chain of factories. LibraryFactory answers null to every
 * request, so a derived factory overrides only the kinds it can make. PluginFactory asks its
 * listed factories in order and returns the first non-null answer, so an earlier factory hides a
 * later one that knows the same name.
 */
#include "zyta/factory.h"

#include "zyta/fwstdcstring.h"

namespace ZYTA {

EObject* LibraryFactory::CreateElement(const char*) { return nullptr; }
QObject* LibraryFactory::CreateQObject(const char*) { return nullptr; }
void* LibraryFactory::CreateObject(const char*) { return nullptr; }
int LibraryFactory::Initialize(FRAMEWORK*) { return 1; }

EObject* PluginFactory::CreateElement(const char* name) {
  // The list ends at its null entry, and a null list counts as empty.
  for (Factory** f = m_ppFactories; f && *f; ++f)
    if (EObject* e = (*f)->CreateElement(name)) return e;
  return nullptr;
}

QObject* PluginFactory::CreateQObject(const char* name) {
  for (Factory** f = m_ppFactories; f && *f; ++f)
    if (QObject* q = (*f)->CreateQObject(name)) return q;
  return nullptr;
}

void* PluginFactory::CreateObject(const char* name) {
  for (Factory** f = m_ppFactories; f && *f; ++f)
    if (void* o = (*f)->CreateObject(name)) return o;
  return nullptr;
}

int PluginFactory::Initialize(FRAMEWORK* framework) {
  for (Factory** f = m_ppFactories; f && *f; ++f) (*f)->Initialize(framework);
  return 1;
}

// Returns the position of the name in a null-terminated list, or -1, which no case of the callers'
// switches matches.
int FindFactoryName(const char* const* names, const char* name) {
  if (!names || !name) return -1;
  for (int i = 0; names[i]; ++i)
    if (fwstrcmp(names[i], name) == 0) return i;
  return -1;
}

}  // namespace ZYTA
