// Plug-in entry of the pc08 command-generator library (built a second time
// for pb08): the factory list the framework asks when the library is loaded
// as the "hpep" plug-in, and the class names it registers in section "HPEP".
#include <diz/pssbase.h>
#include <pcg/pcgfactory.h>
#include <pcg/sordavelpmi.h>
#include <pcg/sordavelpss.h>
#include <zyta/factory.h>
#include <zyta/framework.h>

#include <new>

namespace FACTORY {

class PMISordavelFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override {
    static const char* const pchNames[] = {"SordavelPMI", nullptr};
    if (ZYTA::FindFactoryName(pchNames, name) != 0) return nullptr;
    return static_cast<void*>(static_cast<PrintModeInfo*>(new (std::nothrow) SordavelPrintModeInfo()));
  }
};

class PSSSordavelFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override {
    static const char* const pchNames[] = {"PSS", nullptr};
    if (ZYTA::FindFactoryName(pchNames, name) != 0) return nullptr;
    return static_cast<void*>(static_cast<PSSBase*>(new (std::nothrow) PSS()));
  }
};

}  // namespace FACTORY

class hpepfactory : public ZYTA::PluginFactory {
 public:
  // Null-terminated: printer commands, print mode, swath setup.
  static ZYTA::Factory* hpepfactorylist[];
  hpepfactory() : ZYTA::PluginFactory(hpepfactorylist) {}

  // The swath setup reads "PCG" and "PMI" for the class names it hands the core.
  int Initialize(ZYTA::FRAMEWORK* framework) override {
    if (framework) {
      framework->m_Properties.SetProperty("PSS", "SordavelPSS", "HPEP");
      framework->m_Properties.SetProperty("PMI", "SordavelPMI", "HPEP");
      framework->m_Properties.SetProperty("PCG", "MarrowenPrinterCommand", "HPEP");
    }
    return ZYTA::PluginFactory::Initialize(framework);
  }
};

namespace {

FACTORY::PCGMarrowenFactory pcg;
FACTORY::PMISordavelFactory pmi;
FACTORY::PSSSordavelFactory pss;

}  // namespace

ZYTA::Factory* hpepfactory::hpepfactorylist[] = {&pcg, &pmi, &pss, nullptr};

namespace {
hpepfactory hpepfactoryobject;
}

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &hpepfactoryobject; }
