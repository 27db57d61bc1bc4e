// Drives a swath-setup object the way the engine core does: the document
// start, the checks of a page start, the class names of the first page and
// the answers the core turns into page properties. Shared by pssprobe and the
// swath-setup tests, so both see the object exactly as the core would.
#pragma once

#include <diz/printer.h>
#include <diz/printjob.h>
#include <diz/pssbase.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <string>

namespace pssdrive {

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
