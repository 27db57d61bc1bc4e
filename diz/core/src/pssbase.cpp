// Behaviour that every swath-setup object shares; families override what
// differs and build their own element chain.
#include <diz/pssbase.h>

#include <diz/printer.h>
#include <diz/printjob.h>
#include <zyta/epipeline.h>
#include <zyta/properties.h>

#include <cstdio>
#include <new>

namespace {

const char kConfiguration[] = "Configuration";

// Fills the whole array with the end value, so a list that a family has not filled in matches
// nothing, and a partly filled one stays terminated.
template <size_t N>
void EmptyList(unsigned int (&list)[N], unsigned endValue) {
  for (auto& entry : list) entry = endValue;
}

// Relies on the contone formats having consecutive values between these two enumerators, both
// included.
bool IsContone(uint32_t format) { return format >= RF_RGBCONTONE_RGBRGB && format <= RF_CMYKCONTONE_CMYKCMYKCMYK; }

}  // namespace

const PSSBase::ClassNameGetter PSSBase::kClassNameGetters[5] = {
    {"CoCoClassName", &PSSBase::GetCoCoClassName},
    {"MovementManagerClassName", &PSSBase::GetMovementManagerClassName},
    {"PrintModeInfoClassName", &PSSBase::GetPrintModeInfoClassName},
    {"PrinterCommandClassName", &PSSBase::GetPrinterCommandClassName},
    {"DotManagementClassName", &PSSBase::GetDotManagementClassName},
};

// The end values here must match those VerifyPrinterSettings passes to InList: 19 for media types
// and 6 for print qualities. A differing pair would let the search run past the real entries.
PSSBase::PSSBase()
    : m_pBinaryDescriptor(new ZYTA::PROPERTIES()), m_pConfig(new ZYTA::PROPERTIES()) {
  EmptyList(m_aePaperTrays, PT_ENDOF);
  EmptyList(m_aeMediaTypes, 19);
  EmptyList(m_aePaperCharacteristics, PC_ENDOF);
  EmptyList(m_aeSlot1Cartridges, CT_ENDOF);
  EmptyList(m_aeSlot2Cartridges, CT_ENDOF);
  EmptyList(m_aePrintQualities, 6);
}

// Only the two property lists are owned. The printer, job and framework pointers are borrowed and
// must be released by whoever supplied them.
PSSBase::~PSSBase() {
  delete m_pBinaryDescriptor;
  delete m_pConfig;
}

// Stops at the end value or after count entries, so a completely full list needs no terminator.
// The end value itself can never be found.
bool PSSBase::InList(const unsigned int* list, unsigned count, unsigned endValue, unsigned value) {
  for (unsigned i = 0; i < count && list[i] != endValue; ++i) {
    if (list[i] == value) return true;
  }
  return false;
}

// A name too long for the buffer is cut and the call still succeeds: size 8 keeps seven characters
// and the terminator. No more than kNameSize bytes are written, however large the buffer is.
unsigned PSSBase::CopyName(const char* name, char* buffer, unsigned short size) {
  if (!buffer || size == 0) return DIZ_FAILED;
  const unsigned limit = size < kNameSize ? size : kNameSize;
  std::snprintf(buffer, limit, "%s", name);
  return DIZ_SUCCESS;
}

// The target must hold kNameSize bytes; a null name clears it.
void PSSBase::SetName(char* target, const char* name) { std::snprintf(target, kNameSize, "%s", name ? name : ""); }

unsigned PSSBase::Initialize() { return DIZ_SUCCESS; }

unsigned PSSBase::GetMovementManagerClassName(char* buffer, unsigned short size) {
  return CopyName(m_achMovementClassName, buffer, size);
}
unsigned PSSBase::GetPrintModeInfoClassName(char* buffer, unsigned short size) {
  return CopyName(m_achPrintModeClassName, buffer, size);
}
unsigned PSSBase::GetPrinterCommandClassName(char* buffer, unsigned short size) {
  return CopyName(m_achPrinterCommandClassName, buffer, size);
}
unsigned PSSBase::GetDotManagementClassName(char* buffer, unsigned short size) {
  return CopyName(m_achDotManagementClassName, buffer, size);
}
unsigned PSSBase::GetCoCoClassName(char* buffer, unsigned short size) {
  return CopyName(m_achCoCoClassName, buffer, size);
}

// Copies the entries into the caller's list, so the internal list is never handed out.
unsigned PSSBase::GetBinaryCMYKDescriptor(ZYTA::PROPERTIES* target) {
  if (!target) return DIZ_FAILED;
  target->Copy(m_pBinaryDescriptor);
  return DIZ_SUCCESS;
}

// Returns 0 on failure and the builder's nonzero result on success, unlike the DIZ status codes
// used around it. A readable pipe file takes the place of the family's own element chain.
int PSSBase::GetPipeline(char* pipeFilePath, ZYTA::EPipeline* pipeline) {
  if (!pipeline) return 0;
  int built;
  FILE* pipeFile = pipeFilePath ? std::fopen(pipeFilePath, "r") : nullptr;
  if (pipeFile) {
    // The file was opened only to see whether it can be read; BuildPipe gets the path, not the
    // handle.
    std::fclose(pipeFile);
    built = pipeline->BuildPipe(pipeFilePath, m_b2UseDebugSettings, m_achConfigFile);
  } else {
    built = BuildPipeline(pipeline);
  }
  if (!built) return 0;
  // The order matters: the elements must exist before they are initialised, and only then is the
  // pipeline checked for an input pad, without which no data could enter it.
  if (!pipeline->Initialize()) return 0;
  if (!pipeline->GetSinkPad(0)) return 0;
  return built;
}

unsigned PSSBase::GetPrinterFamily(tagPrinterFamily* family) {
  if (!family) return DIZ_FAILED;
  *family = m_ePrinterFamily;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetPrinterSubFamily(tagPrinterSubFamily* subFamily) {
  if (!subFamily) return DIZ_FAILED;
  *subFamily = m_ePrinterSubFamily;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetCompressionType(tagDIZCompressionType* compression) {
  if (!compression) return DIZ_FAILED;
  *compression = 1;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetFadeKEdgeToEdgeOption(unsigned int* value) {
  if (!value) return DIZ_FAILED;
  *value = m_fFadeKEdgeToEdge;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetExpandEdgeToEdgeRasters(unsigned int* value) {
  if (!value) return DIZ_FAILED;
  *value = 1;
  return DIZ_SUCCESS;
}

// The family is written only for a known slot, so the caller's variable is unchanged after
// DIZ_INVALID_INDEX.
unsigned PSSBase::GetCartridgeFamily(tagDIZCartridgeLocationType slot, tagCartridgeFamily* family) {
  if (!family) return DIZ_FAILED;
  if (slot == CL_SLOT1) {
    *family = m_eSlot1CartridgeFamily;
  } else if (slot == CL_SLOT2) {
    *family = m_eSlot2CartridgeFamily;
  } else {
    return DIZ_INVALID_INDEX;
  }
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetPrintDirection(tagDIZCartridgeLocationType slot, tagPrintDirection* direction) {
  if (!direction) return DIZ_FAILED;
  // The slot does not affect the answer here, but an unknown one is still refused.
  if (slot != CL_SLOT1 && slot != CL_SLOT2) return DIZ_INVALID_INDEX;
  *direction = PD_DEFAULT;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetDualPrintingOption(unsigned int* value) {
  if (!value) return DIZ_FAILED;
  *value = m_fDualHeadPrinting;
  return DIZ_SUCCESS;
}

// More than a getter: it also clears the left and top margins of the printer's media, so calling
// it affects later layout.
unsigned PSSBase::GetOverSprays(unsigned int* top, unsigned int* left, unsigned int* bottom, unsigned int* right) {
  if (!top || !left || !bottom || !right || !m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  // An edge-to-edge page starts at the paper's corner.
  m_pPrinter->m_Media.m_sb4LeftMargin = 0;
  m_pPrinter->m_Media.m_sb4TopMargin = 0;
  if (m_b4PageLengthLimit == 0) return DIZ_FAILED;
  // Oversprays are kept in units of 1/300 inch and scaled by whole multiples. At 600 dpi f is 2,
  // so a top overspray of 50 gives top 50, and a bottom overspray of 30 then gives bottom 50 + 60
  // = 110. The vertical values use the horizontal resolution too.
  const unsigned f = m_pPrintJob->m_b4HorizontalInputResolution / 300;
  *top = f * m_b4OverSprayTop / 2;
  *bottom = *top + f * m_b4OverSprayBottom;
  *left = f * m_b4OverSprayLeft / 2;
  *right = *left + f * m_b4OverSprayRight;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetBuildSwaths(unsigned int* value) {
  if (!value) return DIZ_FAILED;
  *value = m_fBuildSwaths;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetSendRGB(unsigned int* value) {
  if (!value) return DIZ_FAILED;
  *value = m_fSendRGB;
  return DIZ_SUCCESS;
}

unsigned PSSBase::GetAzurline(unsigned int* value) {
  if (!value) return DIZ_FAILED;
  *value = m_b4Azurline;
  return DIZ_SUCCESS;
}

// Changes nothing and reports the first mismatch with the family's lists. It reads
// m_ePrintQuality, so MapRequestedPrintQuality has to run first for a new request to count.
unsigned PSSBase::VerifyPrinterSettings() {
  if (!m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  const Media& media = m_pPrinter->m_Media;
  if (!InList(m_aeMediaTypes, 25, 19, media.m_eMediaType)) return DIZ_INVALID_MEDIA_TYPE;
  if (!InList(m_aePaperTrays, 16, PT_ENDOF, media.m_ePaperTray)) return DIZ_INVALID_PAPER_TRAY;
  if (!InList(m_aePrintQualities, 16, 6, m_pPrintJob->m_ePrintQuality)) return DIZ_FAILED;
  // An unsupported paper characteristic shares the media type's error code.
  if (!InList(m_aePaperCharacteristics, 25, PC_ENDOF, media.m_ePaperCharacteristics)) return DIZ_INVALID_MEDIA_TYPE;
  return DIZ_SUCCESS;
}

// Corrects settings that contradict each other before checking the input resolution, so the job,
// media and cartridge may be changed even when it returns an error. The corrections build on each
// other and their order matters.
unsigned PSSBase::VerifyJobSettings() {
  if (!m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  Media& media = m_pPrinter->m_Media;
  Cartridge& cart = m_pPrinter->m_Cartridge;
  PrintJob& job = *m_pPrintJob;

  if (media.m_ePaperCharacteristics == PC_BANNER) {
    // A banner has no fixed page height, and the height is cleared before the edge-to-edge test
    // can refuse the job.
    media.m_b4PrintableHeight = 0;
    if (job.m_fEdgeToEdge) return 45;  // a banner is never printed edge to edge
  }
  // Comes before the sharpening rule, so an envelope is judged there as plain media.
  if (media.m_ePaperCharacteristics == PC_ENVELOPE) {
    media.m_eMediaType = MT_PLAIN;
    media.m_b4RawMediaType = 1;
  }
  const uint32_t pageChar = job.m_ePageCharacteristics;
  const bool specialPage = pageChar == 2 || pageChar == 3 || pageChar == 4;
  if (media.m_eMediaType == MT_IRON_ON_TRANSFER && specialPage) {
    media.m_eMediaType = MT_PLAIN;
    media.m_b4RawMediaType = 1;
  }
  const uint32_t quality = job.m_ePrintQuality;
  if (job.m_eImageSharpeningLevel == 11) {
    // Level 11 survives only for photos above normal quality, or at normal quality on media other
    // than plain. A photo at normal quality on plain media drops to level 12, as does one at quick
    // quality.
    const bool keep = job.m_ePageIntent == PI_PHOTO &&
                      ((quality != PQ_QUICK_PRINT && quality != PQ_NORMAL) ||
                       (quality == PQ_NORMAL && media.m_eMediaType != MT_PLAIN));
    if (!keep) job.m_eImageSharpeningLevel = 12;
  }
  // Taken after the envelope and transfer corrections but before class 10 becomes glossy, so the
  // checks below can tell class 10 from real glossy media.
  const uint32_t mediaBefore = media.m_eMediaType;
  // Class 10 prints as glossy with the colour cartridge in slot 1 alone; slot 2 is emptied and
  // edge-to-edge is switched off.
  if (media.m_eMediaType == 10) {
    media.m_eMediaType = MT_GLOSSY;
    media.m_b4RawMediaType = 3;
    cart.m_eSlot1CartridgeType = CT_CMY;
    cart.m_fSlot1UseCartridge = 1;
    cart.m_eSlot2CartridgeType = CT_NONE;
    cart.m_fSlot2UseCartridge = 0;
    job.m_fEdgeToEdge = 0;
  }

  // A quality outside the known range has no resolution rule, so the job passes without that
  // check.
  if (quality < PQ_QUICK_PRINT || quality > PQ_BEST) return DIZ_SUCCESS;
  const uint32_t h = job.m_b4HorizontalInputResolution;
  const uint32_t v = job.m_b4VerticalInputResolution;
  const bool plain = mediaBefore == MT_PLAIN;
  const bool glossy = mediaBefore == MT_GLOSSY;
  const bool printsGlossy = media.m_eMediaType == MT_GLOSSY;
  if (IsContone(job.m_eDIZRasterFormat)) {
    // Normal quality takes 300 dpi only on media that was glossy from the start; class 10 needs
    // 600. The same test serves both axes.
    auto ok = [&](uint32_t dpi) {
      if (quality == PQ_QUICK_PRINT) return dpi == 300 || (specialPage && dpi == 600);
      if (quality == PQ_NORMAL) return dpi == 600 || (glossy && dpi == 300);
      return dpi == 600;
    };
    // Contone input reports a bad vertical resolution first, while the halftoned branch below
    // reports the horizontal one first.
    if (!ok(v)) return DIZ_INVALID_VERTICAL_RESOLUTION;
    if (!ok(h)) return DIZ_INVALID_HORIZONTAL_RESOLUTION;
    return DIZ_SUCCESS;
  }
  bool hOk, vOk;
  switch (quality) {
    case PQ_QUICK_PRINT:
      // The axes are checked separately, so 600 by 300 is accepted as well as 300 by 300.
      hOk = h == 300 || h == 600;
      vOk = v == 300 || v == 600;
      break;
    case PQ_NORMAL:
      hOk = h == 600;
      vOk = v == 600;
      break;
    default:
      // Quality 4 takes 2400 columns only where its modes print 4800 dots
      // across, on glossy media (media class 10 prints as glossy); every
      // other quality-3 and quality-4 mode takes 1200.
      hOk = h == (quality == PQ_BEST && printsGlossy ? 2400u : 1200u);
      // Plain media prints black-only modes at 600 rows and colour modes at
      // 1200; both are valid input.
      vOk = v == 1200 || (plain && v == 600);
      break;
  }
  if (!hOk) return DIZ_INVALID_HORIZONTAL_RESOLUTION;
  if (!vOk) return DIZ_INVALID_VERTICAL_RESOLUTION;
  return DIZ_SUCCESS;
}

// Keeps the pointer without copying, so the printer must outlive its use here. A null leaves the
// previous one in place, as in the two setters below.
unsigned PSSBase::SetPrinter(Printer* printer) {
  if (!printer) return DIZ_FAILED;
  m_pPrinter = printer;
  return DIZ_SUCCESS;
}

unsigned PSSBase::SetPrintJob(PrintJob* job) {
  if (!job) return DIZ_FAILED;
  m_pPrintJob = job;
  return DIZ_SUCCESS;
}

unsigned PSSBase::SetFramework(ZYTA::FRAMEWORK* framework) {
  if (!framework) return DIZ_FAILED;
  m_pFramework = framework;
  return DIZ_SUCCESS;
}

// All three paths are checked before the first is stored, so a missing one leaves the old set
// intact.
unsigned PSSBase::SetPluginPaths(char* hpepPath, char* hpehPath, char* hpecPath) {
  if (!hpepPath || !hpehPath || !hpecPath) return DIZ_FAILED;
  SetName(m_achHpepPath, hpepPath);
  SetName(m_achHpehPath, hpehPath);
  SetName(m_achHpecPath, hpecPath);
  return DIZ_SUCCESS;
}

// With a null path the settings loaded so far are used and the stored file name stays. GetPipeline
// passes that name and the debug flag to BuildPipe, so this call has to come first if they are to
// count.
unsigned PSSBase::SetConfigFile(char* path) {
  if (path) {
    m_pConfig->ReadConfig(path, kConfiguration);
    SetName(m_achConfigFile, path);
  }
  m_pConfig->GetProperty("UseDebugSettings", &m_b2UseDebugSettings, static_cast<uint16_t>(0), kConfiguration);
  // ReadConfigFile runs last so that a family's version finds the properties loaded; a result of 0
  // is its sign of failure.
  return ReadConfigFile() == 0 ? DIZ_FAILED_TO_READ_INI_FILE : DIZ_SUCCESS;
}

unsigned PSSBase::MapRequestedPrintQuality() {
  if (!m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  const uint32_t requested = m_pPrintJob->m_eRequestedPrintQuality;
  // A request out of range is not an error: the quality in effect stays as it was and the call
  // still succeeds.
  if (requested >= PQ_QUICK_PRINT && requested <= PQ_BEST) m_pPrintJob->m_ePrintQuality = m_pPrintJob->m_eRequestedPrintQuality;
  return DIZ_SUCCESS;
}

unsigned PSSBase::ValidatePrinterID(unsigned int) { return DIZ_SUCCESS; }

// The base reads no extra settings and returns nonzero, which SetConfigFile takes as success.
int PSSBase::ReadConfigFile() { return 1; }
