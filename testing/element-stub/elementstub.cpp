// Stand-ins for the elements of the chain a swath setup builds in code. Each
// has one sink and one source pad and passes every item on unchanged (1 when
// its source pad is not connected). Its "EObjectType" is the name it was
// created by.
//
// The framework property "Refuse" of section "ElementStub" names one element
// the factory will not create, so that a test can see a chain fail.
#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <new>

namespace {

const char* const kServed[] = {"EImageSharpen",  "EColorInline",  "ERasterExpansionAlgorithm", "EHalftoneModule",
                               "EDotManagement", "ESwathBuilder", "EPrintCommandGenerator",    nullptr};

class EStandIn : public ZYTA::EObject {
 public:
  explicit EStandIn(const char* type) { m_Properties.SetProperty("EObjectType", type, "Standard"); }

  int Initialize() override {
    if (!AddSinkPad(new (std::nothrow) ZYTA::SINKPAD(this, 0))) return 0;
    if (!AddSourcePad(new (std::nothrow) ZYTA::SOURCEPAD(this))) return 0;
    return ZYTA::EObject::Initialize();
  }

  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    ZYTA::SOURCEPAD* out = GetSourcePad(0);
    return out && out->GetPeer() ? PushToSourcePad(item) : 1;
  }
};

class StandInFactory : public ZYTA::LibraryFactory {
 public:
  int Initialize(ZYTA::FRAMEWORK* framework) override {
    m_pFramework = framework;
    return 1;
  }

  ZYTA::EObject* CreateElement(const char* name) override {
    const int index = ZYTA::FindFactoryName(kServed, name);
    if (index < 0) return nullptr;
    const char* refused = m_pFramework ? m_pFramework->m_Properties.GetValue("Refuse", "ElementStub") : nullptr;
    if (refused && ZYTA::FindFactoryName(kServed, refused) == index) return nullptr;
    return new (std::nothrow) EStandIn(kServed[index]);
  }

 private:
  ZYTA::FRAMEWORK* m_pFramework = nullptr;
};

StandInFactory cStandIn;
ZYTA::Factory* standinfactorylist[] = {&cStandIn, nullptr};

class StandInPluginFactory : public ZYTA::PluginFactory {
 public:
  StandInPluginFactory() : ZYTA::PluginFactory(standinfactorylist) {}
};
StandInPluginFactory standinfactoryobject;

}  // namespace

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &standinfactoryobject; }
