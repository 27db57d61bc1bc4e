/*
 * Checks a print job against the model's limits, keeps the chosen print mode in a property bag and
 * builds the chain of elements that renders the page. VerifyPrinterSettings stores the cartridge
 * types and use flags that DropIdleCartridges later cuts down, so it has to run first.
 * VerifyJobSettings judges success by reading the descriptor back from the bag, where
 * WriteBinaryDescriptor puts it and ResetBinaryDescriptor sets it to 1. BuildPipeline uses none of
 * this job state, just the framework and the debug configuration.
 */
#include <diz/printer.h>
#include <diz/printjob.h>
#include <pcg/pssgeneric.h>
#include <zyta/eobject.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

namespace {

const char kStandard[] = "Standard";
const char kConfiguration[] = "Configuration";
// Must be refused before the resolution is divided by 300: this value would give 14316557, whose
// low eight bits make a plausible factor of 13.
const uint32_t kUnsetResolution = 0xFFFFFFFFu;

// Relies on the enum's order: CT_NONE and whatever lies below it count as an empty slot.
bool HoldsCartridge(tagDIZCartridgeType type) { return type > CT_NONE; }

// The bag's keys in the order they are written, with their reset values.
struct BagEntry {
  const char* key;
  uint32_t initial;
};
// WriteBinaryDescriptor finds keys by their index here, so moving or inserting a row shifts values
// onto the wrong keys.
const BagEntry kBag[] = {
    {"CMYKBinaryDescriptor", 1},
    {"FileType", 10},
    {"NumberOfPlanes", 0},
    {"Slot1Type", 1},
    {"Slot1VerticalRes", 0},
    {"Slot1HorizontalRes", 0},
    {"Slot1VerticalInputRes", 0},
    {"Slot1HorizontalInputRes", 0},
    {"Slot1NumPasses", 0},
    {"Slot1NumberOfPlanes", 0},
    {"Slot2Type", 1},
    {"Slot2VerticalRes", 0},
    {"Slot2HorizontalRes", 0},
    {"Slot2VerticalInputRes", 0},
    {"Slot2HorizontalInputRes", 0},
    {"Slot2NumPasses", 0},
    {"Slot2NumberOfPlanes", 0},
};
// Slot keys follow the first three keys, seven per slot: type, the four
// resolutions, passes, planes.
const unsigned kFirstSlotKey = 3;
const unsigned kKeysPerSlot = 7;

}  // namespace

// Order matters: BuildPipeline links each name to the next, and each name must be one
// CreateElement knows.
const char* const PSSGeneric::kChainElements[] = {
    "EImageSharpen",  "EColorInline",  "ERasterExpansionAlgorithm", "EHalftoneModule",
    "EDotManagement", "ESwathBuilder", "EPrintCommandGenerator",
};
static_assert(sizeof PSSGeneric::kChainElements / sizeof PSSGeneric::kChainElements[0] == PSSGeneric::kChainLength,
              "chain length");

unsigned PSSGeneric::GetCompressionType(tagDIZCompressionType* compression) {
  if (!compression) return DIZ_FAILED;
  *compression = 3;
  return DIZ_SUCCESS;
}

// The factor is widened to a signed type so that a negative minimum stays negative: factor 2 and
// min -5 give a lower limit of -10. Both ends are allowed.
bool PSSGeneric::WithinSigned(int32_t value, unsigned factor, int min, int max) {
  const int64_t f = factor;
  return value >= f * min && value <= f * max;
}

bool PSSGeneric::WithinUnsigned(uint32_t value, unsigned factor, unsigned min, unsigned max) {
  const uint64_t f = factor;
  return value >= f * min && value <= f * max;
}

unsigned PSSGeneric::VerifyPrinterSettings() {
  const unsigned status = PSSBase::VerifyPrinterSettings();
  if (status != DIZ_SUCCESS) return status;
  if (m_pPrintJob->m_b4HorizontalInputResolution == kUnsetResolution) return DIZ_INVALID_HORIZONTAL_RESOLUTION;
  if (m_pPrintJob->m_b4VerticalInputResolution == kUnsetResolution) return DIZ_INVALID_VERTICAL_RESOLUTION;
  const unsigned sizes = VerifyMarginsAndSizes();
  if (sizes != DIZ_SUCCESS) return sizes;
  return VerifyCartridges();
}

// Scales each limit by input resolution over 300, so at 600 a limit of 100 becomes 200. Vertical
// values use fv, horizontal ones fh, and the first failure decides the code returned.
unsigned PSSGeneric::VerifyMarginsAndSizes() const {
  const Media& media = m_pPrinter->m_Media;
  // The limits are in 1/300 inch; the factors are kept in eight bits.
  const uint8_t fh = static_cast<uint8_t>(m_pPrintJob->m_b4HorizontalInputResolution / 300);
  const uint8_t fv = static_cast<uint8_t>(m_pPrintJob->m_b4VerticalInputResolution / 300);
  int32_t top = media.m_sb4TopMargin;
  int32_t left = media.m_sb4LeftMargin;
  // Glossy quality 2 prints at half the input resolution.
  if (media.m_eMediaType == MT_GLOSSY && m_pPrintJob->m_ePrintQuality == PQ_NORMAL) {
    // Only the margins are halved, on local copies; the stored media and the width and height
    // checks keep full resolution.
    top /= 2;
    left /= 2;
  }
  if (!WithinSigned(top, fv, m_sb4TopMarginMin, m_sb4TopMarginMax)) return DIZ_INVALID_TOP_MARGIN;
  if (!WithinSigned(left, fh, m_sb4LeftMarginMin, m_sb4LeftMarginMax)) return DIZ_INVALID_LEFT_MARGIN;
  if (!WithinUnsigned(media.m_b4PrintableWidth, fh, m_b4PrintableWidthMin, m_b4PrintableWidthMax))
    return DIZ_INVALID_PRINTABLE_WIDTH;
  if (!WithinUnsigned(media.m_b4PrintableHeight, fv, m_b4PrintableHeightMin, m_b4PrintableHeightMax))
    return DIZ_INVALID_PRINTABLE_HEIGHT;
  if (!WithinUnsigned(media.m_b4PhysicalWidth, fh, m_b4PhysicalWidthMin, m_b4PhysicalWidthMax))
    return DIZ_INVALID_PHYSICAL_WIDTH;
  return DIZ_SUCCESS;
}

unsigned PSSGeneric::VerifyCartridges() {
  tagDIZCartridgeType type1 = CT_NOT_SET, type2 = CT_NOT_SET;
  uint32_t use1 = 0, use2 = 0;
  // The printer reports black heads as unused on media class 10.
  m_pPrinter->GetInstalledCartridge(CL_SLOT1, &type1, &use1);
  if (!InList(m_aeSlot1Cartridges, 16, CT_ENDOF, type1)) return DIZ_INVALID_CARTRIDGE;
  m_eSlot1Cartridge = type1;
  m_fSlot1Use = use1;
  m_pPrinter->GetInstalledCartridge(CL_SLOT2, &type2, &use2);
  if (!InList(m_aeSlot2Cartridges, 16, CT_ENDOF, type2)) return DIZ_INVALID_CARTRIDGE;
  m_eSlot2Cartridge = type2;
  m_fSlot2Use = use2;

  const bool holds1 = HoldsCartridge(type1), holds2 = HoldsCartridge(type2);
  // Two held cartridges pass if either is used; DropIdleCartridges later empties the idle slot. A
  // lone cartridge must itself be in use: with slot 1 held but unused, slot 2 empty and use2 at 1,
  // the next test passes and the one after refuses.
  if (!holds1 && !holds2) return DIZ_INVALID_CARTRIDGE;
  if (use1 == 0 && use2 == 0) return DIZ_INVALID_CARTRIDGE;
  if (holds1 && !holds2 && use1 == 0) return DIZ_INVALID_CARTRIDGE;
  if (holds2 && !holds1 && use2 == 0) return DIZ_INVALID_CARTRIDGE;
  return DIZ_SUCCESS;
}

unsigned PSSGeneric::VerifyJobSettings() {
  const unsigned status = PSSBase::VerifyJobSettings();
  if (status != DIZ_SUCCESS) return status;
  GenerateBinaryCMYKDescriptor();
  // 1 is the reset value, so finding it here means no mode was chosen.
  return CurrentDescriptor() == 1 ? DIZ_FAILED : DIZ_SUCCESS;
}

void PSSGeneric::ResetBinaryDescriptor() {
  m_pBinaryDescriptor->Reset();
  for (const BagEntry& entry : kBag) m_pBinaryDescriptor->SetProperty(entry.key, entry.initial, kStandard);
}

void PSSGeneric::WriteBinaryDescriptor(const PrintMode& mode, tagDIZCartridgeType slot1, tagDIZCartridgeType slot2) {
  ZYTA::PROPERTIES* bag = m_pBinaryDescriptor;
  bag->SetProperty(kBag[0].key, static_cast<uint32_t>(mode.descriptor), kStandard);
  bag->SetProperty(kBag[1].key, static_cast<uint32_t>(mode.fileType), kStandard);
  bag->SetProperty(kBag[2].key, static_cast<uint32_t>(mode.planes), kStandard);
  const tagDIZCartridgeType types[2] = {slot1, slot2};
  for (unsigned s = 0; s < 2; ++s) {
    const SlotMode& slot = mode.slot[s];
    // Must follow the order of the seven slot keys in kBag. With s = 1 and k = 5 the index is 3 +
    // 7 + 5 = 15, Slot2NumPasses.
    const uint32_t values[kKeysPerSlot] = {
        types[s],    slot.verticalRes, slot.horizontalRes, slot.verticalInputRes, slot.horizontalInputRes,
        slot.passes, slot.planes};
    for (unsigned k = 0; k < kKeysPerSlot; ++k)
      bag->SetProperty(kBag[kFirstSlotKey + kKeysPerSlot * s + k].key, values[k], kStandard);
  }
}

void PSSGeneric::ApplyDualHeadSetting() {
  if (!m_b2UseDebugSettings) return;
  m_pConfig->ReadConfig(m_achConfigFile, kConfiguration);
  m_pConfig->GetProperty("DualHeadPrinting", &m_fDualHeadPrinting, m_fDualHeadPrinting, kConfiguration);
}

// Empties slots by changing the members through references. Idle slots go first, even without a
// printer or job; the page rules then apply only to colour in slot 1 with black in slot 2.
void PSSGeneric::DropIdleCartridges() {
  tagDIZCartridgeType& slot1 = m_eSlot1Cartridge;
  tagDIZCartridgeType& slot2 = m_eSlot2Cartridge;
  if (m_fSlot1Use == 0) slot1 = CT_NONE;
  if (m_fSlot2Use == 0) slot2 = CT_NONE;
  if (!m_pPrinter || !m_pPrintJob) return;
  // Evaluated afresh at each call, so once one rule has emptied a slot the later ones are skipped.
  // A grey envelope loses colour and keeps black instead of losing both.
  auto colourAndBlack = [&] { return slot1 == CT_CMY && slot2 == CT_K; };
  if (!colourAndBlack()) return;
  const PrintJob& job = *m_pPrintJob;
  const Media& media = m_pPrinter->m_Media;
  const uint32_t pageChar = job.m_ePageCharacteristics;
  const uint32_t gray = job.m_eGrayscaleOutput;
  const bool glossy = media.m_eMediaType == MT_GLOSSY;
  // Grey pages print with black only.
  const bool greyPage = (pageChar == 1 && (gray == 2 || gray == 3)) || (pageChar == 2 && !glossy) ||
                        (pageChar == 3 && !glossy && (job.m_ePrintQuality == PQ_QUICK_PRINT || gray == 2));
  if (greyPage) slot1 = CT_NONE;
  if (media.m_ePaperCharacteristics == PC_ENVELOPE && colourAndBlack()) slot2 = CT_NONE;
  if (media.m_eMediaType == MT_PLAIN && job.m_eColorContent == 1 && colourAndBlack()) slot1 = CT_NONE;
}

unsigned PSSGeneric::CurrentDescriptor() const {
  uint32_t descriptor = 1;
  m_pBinaryDescriptor->GetProperty("CMYKBinaryDescriptor", &descriptor, 1u, kStandard);
  return descriptor;
}

int PSSGeneric::BuildPipeline(ZYTA::EPipeline* pipeline) {
  if (!pipeline || !m_pFramework) return 0;
  for (const char* name : kChainElements) {
    ZYTA::EObject* element = m_pFramework->CreateElement(name);
    if (!element) return 0;
    element->m_Properties.SetProperty("Name", name, kStandard);
    if (m_b2UseDebugSettings) element->m_Properties.ReadConfig(m_achConfigFile, name);
    // Ownership passes to the pipeline only when this succeeds; otherwise the element is freed
    // here. Elements added earlier are not taken out again after a failure.
    if (!pipeline->AddElement(element)) {
      delete element;
      return 0;
    }
  }
  for (unsigned i = 0; i + 1 < kChainLength; ++i) {
    if (!pipeline->Connect(kChainElements[i], 0, kChainElements[i + 1], 0)) return 0;
  }
  pipeline->m_Properties.SetProperty("SinkElement", kChainElements[0], kStandard);
  pipeline->m_Properties.SetProperty("SourceElement", kChainElements[kChainLength - 1], kStandard);
  return 1;
}
