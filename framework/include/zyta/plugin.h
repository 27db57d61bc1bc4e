// Plug-ins: shared libraries loaded by exact path, each exporting GetFactory.
#pragma once

#include "zyta/types.h"

namespace ZYTA {

class PLUGIN {
 public:
  PLUGIN() : m_pFramework(nullptr), m_pFactory(nullptr) {}
  virtual ~PLUGIN() {}
  virtual int Initialize(FRAMEWORK* framework) = 0;

  Factory* GetFactory() const { return m_pFactory; }
  FRAMEWORK* GetFramework() const { return m_pFramework; }

 protected:
  FRAMEWORK* m_pFramework;  // not owned
  Factory* m_pFactory;      // owned by the library, null until initialised
};

// A plug-in loaded from a shared library with dlopen(path, RTLD_NOW). The
// path is used exactly as given: nothing is appended or prepended.
class FWPLUGIN : public PLUGIN {
 public:
  static constexpr unsigned kMaxPath = 255;

  explicit FWPLUGIN(const char* path);
  ~FWPLUGIN() override;  // closes the library
  // Opens the library, looks up GetFactory, calls it and initialises the
  // factory with the framework. 1 on success; 0 with the reason on standard
  // error otherwise.
  int Initialize(FRAMEWORK* framework) override;

  const char* GetPath() const { return m_achPath; }
  void* GetHandle() const { return m_hLibrary; }

 private:
  char m_achPath[kMaxPath + 1];
  bool m_fPathTooLong;
  void* m_hLibrary;
};

}  // namespace ZYTA
