// Drives a swath-setup object the way the engine core does: the document
// start, the checks of a page start, the class names of the first page and
// the answers the core turns into page properties. Shared by pssprobe and the
// swath-setup tests, so both see the object exactly as the core would.
#pragma once

#include <diz/media.h>
#include <diz/printer.h>
#include <diz/printjob.h>
#include <diz/pssbase.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <string>

namespace pssdrive {

// One page's settings, written straight into the records (tests; pssprobe
// goes through the record setters). The default is a colour + black page on
// plain paper at quality 2, contone RGB at 600 dpi; sizes of 0 are a letter
// sheet at the input resolution.
struct PageSettings {
  uint32_t printerId = 0;
  tagDIZCartridgeType slot1 = CT_CMY, slot2 = CT_K;
  uint32_t use1 = 1, use2 = 1;
  uint32_t media = 1, tray = PT_TRAY1, quality = 2, paper = PC_NORMAL, pageChar = 1;
  uint32_t intent = PI_GRAPHIC, gray = 1, content = 3, format = RF_RGBCONTONE_RGBRGB, edgeToEdge = 0;
  uint32_t h = 600, v = 600;
  int32_t left = 0, top = 0;
  uint32_t width = 0, height = 0, physical = 0;
};

inline void WritePage(const PageSettings& p, Printer& printer, PrintJob& job) {
  Media& m = printer.m_Media;
  m.m_b4RawMediaType = p.media;
  m.m_eMediaType = Media::MapMediaType(p.media);
  m.m_ePaperTray = static_cast<tagDIZPaperTrayLocationType>(p.tray);
  m.m_ePaperCharacteristics = static_cast<tagDIZPaperCharacteristicsType>(p.paper);
  m.m_sb4LeftMargin = p.left;
  m.m_sb4TopMargin = p.top;
  m.m_b4PrintableWidth = p.width ? p.width : 8 * p.h;
  m.m_b4PrintableHeight = p.height ? p.height : 10 * p.v;
  m.m_b4PhysicalWidth = p.physical ? p.physical : 8 * p.h + p.h / 2;
  Cartridge& c = printer.m_Cartridge;
  c.m_eSlot1CartridgeType = p.slot1;
  c.m_eSlot2CartridgeType = p.slot2;
  c.m_fSlot1UseCartridge = p.use1;
  c.m_fSlot2UseCartridge = p.use2;
  job.m_eRequestedPrintQuality = static_cast<tagDIZOutputPrintQualityType>(p.quality);
  job.m_ePageCharacteristics = p.pageChar;
  job.m_ePageIntent = static_cast<tagDIZPageIntentType>(p.intent);
  job.m_eGrayscaleOutput = p.gray;
  job.m_eColorContent = p.content;
  job.m_eDIZRasterFormat = static_cast<tagDIZRasterFormatType>(p.format);
  job.m_fEdgeToEdge = p.edgeToEdge;
  job.m_b4HorizontalInputResolution = p.h;
  job.m_b4VerticalInputResolution = p.v;
}

// Document start: the set-up calls, then the printer identifier. The
// identifier is kept in the printer record only when the object accepts it.
// Answers the first failure, as the core does.
inline unsigned StartDocument(PSSBase& pss, Printer& printer, PrintJob& job, ZYTA::FRAMEWORK& framework,
                              const std::string& configFile, uint32_t printerId) {
  std::string hpep = "hpep", hpeh = "hpeh", hpec = "hpec", config = configFile;
  pss.SetPrinter(&printer);
  pss.SetPrintJob(&job);
  pss.SetFramework(&framework);
  pss.SetPluginPaths(&hpep[0], &hpeh[0], &hpec[0]);
  pss.Initialize();
  const unsigned status = pss.SetConfigFile(&config[0]);
  if (status != DIZ_SUCCESS) return status;
  const unsigned id = pss.ValidatePrinterID(printerId);
  if (id != DIZ_SUCCESS) return id;
  printer.m_b4PrinterID = printerId;
  return DIZ_SUCCESS;
}

// Page start after the settings changed: the first non-zero answer.
inline unsigned StartPage(PSSBase& pss) {
  unsigned status = pss.MapRequestedPrintQuality();
  if (status == DIZ_SUCCESS) status = pss.VerifyPrinterSettings();
  if (status == DIZ_SUCCESS) status = pss.VerifyJobSettings();
  return status;
}

// The class names of the start-document item, in the order the core asks.
inline void DocumentNames(PSSBase& pss, ZYTA::PROPERTIES& names) {
  for (const auto& g : PSSBase::kClassNameGetters) {
    char name[PSSBase::kNameSize] = {};
    (pss.*g.get)(name, sizeof name);
    names.SetProperty(g.key, name, "Standard");
  }
}

// What the core asks at every page start: the descriptor bag, and the page
// properties it makes of the other answers (statuses not examined).
inline void PageAnswers(PSSBase& pss, const PrintJob& job, ZYTA::PROPERTIES& descriptor, ZYTA::PROPERTIES& page) {
  pss.GetBinaryCMYKDescriptor(&descriptor);
  tagPrinterFamily family = PF_NOT_SET;
  tagPrinterSubFamily subFamily = PSF_NOT_SET;
  tagDIZCompressionType compression = 0;
  tagPrintDirection direction1 = PD_DEFAULT, direction2 = PD_DEFAULT;
  tagCartridgeFamily cartFamily1 = CF_NOT_SET, cartFamily2 = CF_NOT_SET;
  unsigned int dual = 0, fadeK = 0, buildSwaths = 0, sendRGB = 0, azurline = 0;
  pss.GetPrinterFamily(&family);
  pss.GetPrinterSubFamily(&subFamily);
  pss.GetCompressionType(&compression);
  pss.GetPrintDirection(CL_SLOT1, &direction1);
  pss.GetPrintDirection(CL_SLOT2, &direction2);
  pss.GetCartridgeFamily(CL_SLOT1, &cartFamily1);
  pss.GetCartridgeFamily(CL_SLOT2, &cartFamily2);
  pss.GetDualPrintingOption(&dual);
  pss.GetFadeKEdgeToEdgeOption(&fadeK);
  pss.GetBuildSwaths(&buildSwaths);
  pss.GetSendRGB(&sendRGB);
  pss.GetAzurline(&azurline);
  unsigned int expand = 0, top = 0, left = 0, bottom = 0, right = 0;
  if (job.m_fEdgeToEdge != 0) {
    pss.GetExpandEdgeToEdgeRasters(&expand);
    if (expand == 1) pss.GetOverSprays(&top, &left, &bottom, &right);
  }
  const struct {
    const char* key;
    uint32_t value;
  } answers[] = {
      {"PrinterFamily", family},
      {"PrinterSubFamily", subFamily},
      {"Compression", compression},
      {"Slot1PrintDirection", direction1},
      {"Slot2PrintDirection", direction2},
      {"Slot1CartridgeFamily", cartFamily1},
      {"Slot2CartridgeFamily", cartFamily2},
      {"DualHeadPrinting", dual},
      {"FadeKEdgeToEdge", fadeK},
      {"BuildSwaths", buildSwaths},
      {"SendRGB", sendRGB},
      {"Azurline", azurline},
      {"ExpandRasters", expand},
      {"TopOverSprayPixels", top},
      {"LeftOverSprayPixels", left},
      {"BottomOverSprayPixels", bottom},
      {"RightOverSprayPixels", right},
  };
  for (const auto& a : answers) page.SetProperty(a.key, a.value, "Standard");
}

}  // namespace pssdrive
