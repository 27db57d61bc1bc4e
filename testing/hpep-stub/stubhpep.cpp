// A command-generator plug-in for tests: swath-setup object and command
// element. Output format of the element (all numbers little-endian):
//   start of document  "STUBDOC\n"
//   start of page      "STUBPAGE " <printable width in decimal> "\n"
//   raster line        'R', y (4 bytes), byte count n (4 bytes), n line bytes
//   end of page        "STUBENDPAGE\n"
//   end of document    "STUBENDDOC\n"
// Settings (element properties, from the "EStubCommandGenerator" section of
// "cfg.ini" in debug mode): "FailAtRow" refuses the raster of that y, after
// pushing an error item with "FailErrorID" when that is non-zero;
// "FailEndPage" and "FailEndDoc" (1) refuse those items the same way.
// Swath set-up (section "Configuration" of "cfg.ini"): "StubColorChain" 1
// builds the engine's own colour elements in front of the command element
// (EImageSharpen, EColorInline, ERasterExpansionAlgorithm) and reports the
// printer family "StubPrinterFamily" and the descriptor "StubDescriptor", so
// that a page runs through the real colour chain; "StubLaterDescriptor",
// when set, is the descriptor of every page after the first. Built with
// CVN_HPEP_STUB_AS_SLOT the file has no plug-in entry: test builds of the
// one-library engine list its factory instead.
#include <diz/pssbase.h>
#include <diz/printer.h>
#include <diz/printjob.h>
#include <diz/qerror.h>
#include <diz/qprintcommand.h>
#include <diz/qraster.h>
#include <diz/qtypes.h>
#include <zyta/eobject.h>
#include <zyta/epipeline.h>
#include <zyta/factory.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char kStandard[] = "Standard";
// Elements keep their own settings under their class name.
const char kSection[] = "EStubCommandGenerator";

class EStubCommandGenerator : public ZYTA::EObject {
 public:
  EStubCommandGenerator() { m_Properties.SetProperty("EObjectType", "EStubCommandGenerator", kStandard); }

  int Initialize() override {
    if (!AddSinkPad(new (std::nothrow) ZYTA::SINKPAD(this, 0))) return 0;
    if (!AddSourcePad(new (std::nothrow) ZYTA::SOURCEPAD(this))) return 0;
    m_Properties.GetProperty("FailAtRow", &m_b4FailAtRow, 0xFFFFFFFFu, kSection);
    m_Properties.GetProperty("FailErrorID", &m_sb4FailErrorID, 0, kSection);
    m_Properties.GetProperty("FailEndPage", &m_b4FailEndPage, 0u, kSection);
    m_Properties.GetProperty("FailEndDoc", &m_b4FailEndDoc, 0u, kSection);
    return 1;
  }

  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    if (!item) return 0;
    switch (item->GetType()) {
      case QT_START_DOC:
        return Emit("STUBDOC\n") && PushToSourcePad(item);
      case QT_START_PAGE: {
        uint32_t width = 0;
        item->m_Properties.GetProperty("PrintableWidth", &width, 0u, kStandard);
        return Emit("STUBPAGE " + std::to_string(width) + "\n") && PushToSourcePad(item);
      }
      case QT_END_PAGE:
        if (m_b4FailEndPage) return Refuse();
        return Emit("STUBENDPAGE\n") && PushToSourcePad(item);
      case QT_END_DOC:
        if (m_b4FailEndDoc) return Refuse();
        return Emit("STUBENDDOC\n") && PushToSourcePad(item);
      case QT_RGB_CONTONE_RASTER:
      case QT_CMYK_CONTONE_RASTER:
      case QT_CMYK_BINARY_RASTER:
        return Raster(static_cast<QRaster*>(item));
      default:
        return PushToSourcePad(item);
    }
  }

 private:
  int Refuse() {
    if (m_sb4FailErrorID != 0) {
      QError error;
      error.m_Properties.SetProperty("ErrorID", m_sb4FailErrorID, kStandard);
      error.m_Properties.SetProperty("EObjectName", "EStubCommandGenerator", kStandard);
      error.m_Properties.SetProperty("ErrorString", "refused on request", kStandard);
      PushToSourcePad(&error);
    }
    return 0;
  }

  int Raster(QRaster* raster) {
    if (raster->m_b4YStart == m_b4FailAtRow) return Refuse();
    const uint32_t n = raster->m_b4BytesPerRaster;
    m_Buffer.assign(9, 0);
    m_Buffer[0] = 'R';
    Put32(1, raster->m_b4YStart);
    Put32(5, n);
    m_Buffer.insert(m_Buffer.end(), raster->m_pbRasterData, raster->m_pbRasterData + n);
    return Send();
  }

  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m_Buffer[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }

  int Emit(const std::string& text) {
    m_Buffer.assign(text.begin(), text.end());
    return Send();
  }

  int Send() {
    QPrintCommand command;
    command.m_pbCommand = m_Buffer.data();
    command.m_b4CommandByteLength = static_cast<uint32_t>(m_Buffer.size());
    const int rv = PushToSourcePad(&command);
    command.m_pbCommand = nullptr;
    return rv;
  }

  uint32_t m_b4FailAtRow = 0xFFFFFFFFu;
  int32_t m_sb4FailErrorID = 0;
  uint32_t m_b4FailEndPage = 0;
  uint32_t m_b4FailEndDoc = 0;
  std::vector<unsigned char> m_Buffer;
};

// Printer identifiers 1 to 999 are "supported".
class PSS : public PSSBase {
 public:
  PSS() {
    SetName(m_achMovementClassName, "StubMovement");
    SetName(m_achPrintModeClassName, "StubPMI");
    SetName(m_achPrinterCommandClassName, "StubPrinterCommand");
    SetName(m_achDotManagementClassName, "StubDotManagement");
    m_ePrinterFamily = PF_SORDAVEL;
    m_ePrinterSubFamily = PSF_FENNICK;
    m_eSlot1CartridgeFamily = CF_DORMINTH;
    m_eSlot2CartridgeFamily = CF_DORMINTH;
    for (unsigned i = 0; i < 4; ++i) m_aePaperTrays[i] = i + 1;
    const unsigned media[] = {1, 2, 3, 4, 5, 6, 10};
    for (unsigned i = 0; i < sizeof media / sizeof media[0]; ++i) m_aeMediaTypes[i] = media[i];
    for (unsigned i = 0; i < 20; ++i) m_aePaperCharacteristics[i] = i + 1;
    for (unsigned i = 0; i < 4; ++i) m_aePrintQualities[i] = i + 1;
    for (unsigned i = 0; i < 5; ++i) m_aeSlot1Cartridges[i] = m_aeSlot2Cartridges[i] = i + 1;
    m_b4OverSprayTop = 20;
    m_b4OverSprayBottom = 24;
    m_b4OverSprayLeft = 32;
    m_b4OverSprayRight = 16;
    m_pBinaryDescriptor->SetProperty("CMYKBinaryDescriptor", static_cast<uint32_t>(1), kStandard);
    m_pBinaryDescriptor->SetProperty("FileType", static_cast<uint32_t>(10), kStandard);
  }

  unsigned ValidatePrinterID(unsigned int printerId) override {
    return (printerId >= 1 && printerId <= 999) ? 0 : 49;
  }

  int ReadConfigFile() override {
    m_pConfig->GetProperty("StubColorChain", &m_b4ColorChain, 0u, "Configuration");
    uint32_t family = m_ePrinterFamily;
    m_pConfig->GetProperty("StubPrinterFamily", &family, family, "Configuration");
    m_ePrinterFamily = static_cast<tagPrinterFamily>(family);
    m_pConfig->GetProperty("StubDescriptor", &m_b4Descriptor, 2u, "Configuration");
    m_pConfig->GetProperty("StubLaterDescriptor", &m_b4LaterDescriptor, 0u, "Configuration");
    return 1;
  }

  unsigned VerifyJobSettings() override {
    const unsigned status = PSSBase::VerifyJobSettings();
    const bool later = m_b4Pages++ > 0 && m_b4LaterDescriptor != 0;
    if (status == 0)
      m_pBinaryDescriptor->SetProperty("CMYKBinaryDescriptor", later ? m_b4LaterDescriptor : m_b4Descriptor,
                                       kStandard);
    return status;
  }

  int BuildPipeline(ZYTA::EPipeline* pipeline) override {
    static const char* const kPassChain[] = {"EPassthrough", "EStubCommandGenerator"};
    static const char* const kColorChain[] = {"EImageSharpen", "EColorInline", "ERasterExpansionAlgorithm",
                                              "EStubCommandGenerator"};
    const char* const* chain = m_b4ColorChain ? kColorChain : kPassChain;
    const size_t count = m_b4ColorChain ? 4 : 2;
    for (size_t i = 0; i < count; ++i) {
      ZYTA::EObject* element = m_pFramework ? m_pFramework->CreateElement(chain[i]) : nullptr;
      if (!element) return 0;
      element->m_Properties.SetProperty("Name", chain[i], kStandard);
      if (m_b2UseDebugSettings) element->m_Properties.ReadConfig(m_achConfigFile, chain[i]);
      if (!pipeline->AddElement(element)) {
        delete element;
        return 0;
      }
      if (i > 0 && !pipeline->Connect(chain[i - 1], 0, chain[i], 0)) return 0;
    }
    pipeline->m_Properties.SetProperty("SinkElement", chain[0], kStandard);
    pipeline->m_Properties.SetProperty("SourceElement", "EStubCommandGenerator", kStandard);
    return 1;
  }

 private:
  uint32_t m_b4ColorChain = 0;
  uint32_t m_b4Descriptor = 2;
  uint32_t m_b4LaterDescriptor = 0;
  uint32_t m_b4Pages = 0;
};

class StubFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override {
    static const char* const kNames[] = {"EStubCommandGenerator", nullptr};
    return ZYTA::FindFactoryName(kNames, name) == 0 ? new (std::nothrow) EStubCommandGenerator() : nullptr;
  }
  void* CreateObject(const char* name) override {
    static const char* const kNames[] = {"PSS", nullptr};
    if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
    PSSBase* pss = new (std::nothrow) PSS();
    return static_cast<void*>(pss);
  }
};

StubFactory cStub;
#ifndef CVN_HPEP_STUB_AS_SLOT
ZYTA::Factory* stubfactorylist[] = {&cStub, nullptr};

class StubPluginFactory : public ZYTA::PluginFactory {
 public:
  StubPluginFactory() : ZYTA::PluginFactory(stubfactorylist) {}
};
StubPluginFactory stubfactoryobject;

#endif

}  // namespace

#ifdef CVN_HPEP_STUB_AS_SLOT
// Test builds of the one-library engine take our factory as their swath-setup
// slot instead of loading us as a plug-in.
namespace mono {
ZYTA::Factory* SwathSetupFactory() { return &cStub; }
}  // namespace mono
#else
extern "C" ZYTA::PluginFactory* GetFactory(void) { return &stubfactoryobject; }
#endif
