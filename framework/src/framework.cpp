/*
 * Owns the loaded plug-ins and creates elements and objects by asking their factories. AddPlugin
 * loads a library and appends it to a growing array, and the create calls walk that array from the
 * start. The message calls build a prefix from the element's properties and print to standard
 * error, while ErrorMessage also raises the error flag.
 */
#include "zyta/framework.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "zyta/eobject.h"
#include "zyta/factory.h"
#include "zyta/fwstdcstring.h"
#include "zyta/plugin.h"

namespace ZYTA {

namespace {

const unsigned short kPluginGrowStep = 16;

// Taking the arrays by reference keeps sizeof at 32; with plain pointers it would give the pointer
// size. Longer texts are cut to 31 characters.
void ElementNames(EObject* element, char (&type)[32], char (&name)[32]) {
  element->m_Properties.GetProperty("EObjectType", type, sizeof type, "[No Element Type]", "Standard");
  element->m_Properties.GetProperty("Name", name, sizeof name, "[No Element Name]", "Standard");
}

}  // namespace

FRAMEWORK::FRAMEWORK() : m_b4ErrorFlag(0), m_b2PluginCapacity(0), m_b2PluginCount(0), m_ppPlugins(nullptr) {}

FRAMEWORK::~FRAMEWORK() {
  // Deleting an FWPLUGIN closes its library, so objects made by its factories must be destroyed
  // before the framework.
  for (unsigned i = 0; i < m_b2PluginCount; ++i) delete m_ppPlugins[i];
  std::free(m_ppPlugins);
}

PLUGIN* FRAMEWORK::GetPlugin(unsigned short index) const {
  return index < m_b2PluginCount ? m_ppPlugins[index] : nullptr;
}

// The result is not yet in the plug-in list, so it belongs to the caller until AddPlugin stores
// it.
FWPLUGIN* FRAMEWORK::LoadPlugin(const char* path) {
  FWPLUGIN* plugin = new (std::nothrow) FWPLUGIN(path);
  if (!plugin) return nullptr;
  if (!plugin->Initialize(this)) {
    delete plugin;
    return nullptr;
  }
  return plugin;
}

int FRAMEWORK::AddPlugin(const char* path) {
  FWPLUGIN* plugin = LoadPlugin(path);
  if (!plugin) return 0;
  if (m_b2PluginCount == m_b2PluginCapacity) {
    // The capacity grows in steps of 16 and must fit an unsigned short. At 65520 the next step
    // would be 65536, which wraps to 0, so the limit of 65519 refuses it.
    if (m_b2PluginCapacity > 0xFFFF - kPluginGrowStep) {
      delete plugin;
      return 0;
    }
    unsigned short capacity = static_cast<unsigned short>(m_b2PluginCapacity + kPluginGrowStep);
    // On failure the old array stays in place with its old capacity, so only the new plug-in has
    // to be dropped.
    if (!fwrealloc(m_ppPlugins, m_b2PluginCapacity * sizeof(PLUGIN*), capacity * sizeof(PLUGIN*))) {
      delete plugin;
      return 0;
    }
    m_b2PluginCapacity = capacity;
  }
  m_ppPlugins[m_b2PluginCount++] = plugin;
  return 1;
}

namespace {

// Asks the plug-ins in load order; the first non-null answer of `create`
// (a factory's create operation) wins. `kind` names the operation in the
// message when nobody answers.
template <typename T, typename Create>
T* CreateFromPlugins(PLUGIN* const* plugins, unsigned count, const char* kind, const char* name, Create create) {
  for (unsigned i = 0; i < count; ++i) {
    Factory* f = plugins[i]->GetFactory();
    if (!f) {
      std::fprintf(stderr, "ERROR: PLUGIN::GetFactory(): Factory is NULL!\n");
      // A plug-in without a factory is reported and skipped, so that the ones behind it are still
      // asked.
      continue;
    }
    if (T* made = create(f)) return made;
  }
  std::fprintf(stderr, "FRAMEWORK::%s: Could not instantiate: %s\n", kind, name ? name : "(null)");
  return nullptr;
}

}  // namespace

EObject* FRAMEWORK::CreateElement(const char* name) {
  EObject* e = CreateFromPlugins<EObject>(m_ppPlugins, m_b2PluginCount, "CreateElement", name,
                                          [name](Factory* f) { return f->CreateElement(name); });
  // Only elements are given the framework here; the other two create calls return what the factory
  // made unchanged.
  if (e) e->SetFramework(this);
  return e;
}

QObject* FRAMEWORK::CreateQObject(const char* name) {
  return CreateFromPlugins<QObject>(m_ppPlugins, m_b2PluginCount, "CreateQObject", name,
                                    [name](Factory* f) { return f->CreateQObject(name); });
}

void* FRAMEWORK::CreateObject(const char* name) {
  return CreateFromPlugins<void>(m_ppPlugins, m_b2PluginCount, "CreateObject", name,
                                 [name](Factory* f) { return f->CreateObject(name); });
}

// Diagnostics go to standard error: inside the print filter standard output
// is the printer's data channel.
int FRAMEWORK::Message(EObject* element, int, const char* format, va_list args) {
  // Unlike ErrorMessage, which prints a substitute prefix, a null element prints nothing here.
  if (!element || !format) return 0;
  char type[32], name[32];
  ElementNames(element, type, name);
  std::fprintf(stderr, "%s - %s: ", type, name);
  return std::vfprintf(stderr, format, args);
}

int FRAMEWORK::Message(const char* name, int, const char* format, va_list args) {
  if (!name || !format) return 0;
  std::fprintf(stderr, "%s: ", name);
  return std::vfprintf(stderr, format, args);
}

int FRAMEWORK::ErrorMessage(EObject* element, const char* format, va_list args) {
  // The flag is raised before the arguments are looked at, so a null element or format still
  // counts as an error.
  m_b4ErrorFlag = 1;
  if (element) {
    char type[32], name[32];
    ElementNames(element, type, name);
    std::fprintf(stderr, "ERROR: %s - %s: ", type, name);
  } else {
    std::fprintf(stderr, "ERROR: [No Element Pointer]: ");
  }
  if (!format) return 0;
  return std::vfprintf(stderr, format, args);
}

int FRAMEWORK::GetDataRecorderComponentPortal(const char*, TORVIK::IComponent**) { return 1; }

}  // namespace ZYTA
