#include <diz/printer.h>
#include <diz/printjob.h>
#include <tessik/tessikpss.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

const char kConfiguration[] = "Configuration";
// Status of an identifier this plug-in does not serve (outside tagDIZStatus;
// the core passes it on as a number).
const unsigned kPrinterNotServed = 49;
// Printer family and cartridge family of the Tessik printers, beyond the
// core's named values.
const unsigned kTessikFamily = 5;
const unsigned kTessikCartridges = 6;
// The one printer whose draft modes differ from its sub-family's.
const uint32_t kDraftPrinter = 266;

struct PrinterRow {
  uint32_t id;
  uint8_t subFamily;
};
const PrinterRow kPrinterRows[] = {
    {69, 8},     {142, 5},    {147, 6},    {151, 7},    {152, 8},    {158, 10},   {178, 12},   {185, 30},
    {208, 31},   {237, 33},   {255, 14},   {266, 41},   {268, 32},   {271, 32},   {284, 32},   {312, 31},
    {336, 34},   {337, 34},   {20745, 6},  {20752, 11}, {20753, 9},  {20759, 30}, {20775, 32}, {20787, 30},
};

// Sub-families of the printers with two heads; the others (5, 6, 12) have one.
const unsigned kDualHeadSubFamilies[] = {7, 8, 9, 10, 11, 14, 30, 31, 32, 33, 34, 41};
// Edge-to-edge pages of these printers spray only on the left side ...
const unsigned kOneSideSpraySubFamilies[] = {7, 8, 13, 23, 24, 25, 26, 27, 28, 35};
// ... and of this one equally little on every side.
const unsigned kEvenSpraySubFamily = 33;

template <size_t N>
bool Contains(const unsigned (&list)[N], unsigned value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

const PrinterRow* FindPrinter(uint32_t id) {
  for (const PrinterRow& row : kPrinterRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

using PrintMode = PSSGeneric::PrintMode;
// clang-format off
const PrintMode kModeRows[] = {
    {3, 11, 3, {{300, 300, 300, 300, 1, 3}, {300, 300, 300, 300, 0, 0}}},              // CMY
    {4, 12, 4, {{300, 300, 300, 300, 1, 3}, {300, 300, 300, 300, 1, 1}}},              // CMY + K
    {6, 11, 3, {{600, 300, 600, 300, 1, 3}, {600, 300, 600, 300, 0, 0}}},              // CMY
    {48, 10, 1, {{1200, 1200, 1200, 1200, 0, 0}, {1200, 1200, 1200, 1200, 4, 1}}},     // K
    {49, 11, 3, {{1200, 1200, 1200, 1200, 4, 3}, {1200, 1200, 1200, 1200, 0, 0}}},     // CMY
    {50, 12, 4, {{1200, 1200, 1200, 1200, 4, 3}, {1200, 1200, 1200, 1200, 4, 1}}},     // CMY + K
    {55, 15, 6, {{1200, 1200, 1200, 1200, 4, 3}, {1200, 1200, 1200, 1200, 4, 3}}},     // CMY + Kcm
    {65, 11, 3, {{1200, 2400, 1200, 2400, 8, 3}, {1200, 2400, 1200, 2400, 0, 0}}},     // CMY
    {66, 12, 4, {{1200, 2400, 1200, 2400, 8, 3}, {1200, 2400, 1200, 2400, 8, 1}}},     // CMY + K
    {69, 15, 6, {{1200, 2400, 1200, 2400, 8, 3}, {1200, 2400, 1200, 2400, 8, 3}}},     // CMY + Kcm
    {79, 10, 1, {{1200, 4800, 1200, 1200, 0, 0}, {1200, 4800, 1200, 1200, 16, 1}}},    // K
    {80, 11, 3, {{1200, 4800, 1200, 1200, 16, 3}, {1200, 4800, 1200, 1200, 0, 0}}},    // CMY
    {81, 11, 3, {{2400, 2400, 2400, 2400, 16, 3}, {2400, 2400, 2400, 2400, 0, 0}}},    // CMY
    {85, 15, 6, {{1200, 4800, 1200, 1200, 16, 3}, {1200, 4800, 1200, 1200, 16, 3}}},   // CMY + Kcm
    {93, 11, 3, {{1200, 1200, 1200, 1200, 8, 3}, {1200, 1200, 1200, 1200, 0, 0}}},     // CMY
    {100, 15, 6, {{1200, 1200, 1200, 1200, 8, 3}, {1200, 1200, 1200, 1200, 8, 3}}},    // CMY + Kcm
    {104, 15, 6, {{600, 300, 600, 300, 1, 3}, {600, 300, 600, 300, 1, 3}}},            // CMY + Kcm
    {118, 15, 6, {{2400, 1200, 2400, 1200, 16, 3}, {2400, 1200, 2400, 1200, 16, 3}}},  // CMY + Kcm
    {119, 11, 3, {{2400, 2400, 2400, 2400, 32, 3}, {2400, 2400, 2400, 2400, 0, 0}}},   // CMY
    {120, 15, 6, {{2400, 1200, 2400, 1200, 32, 3}, {2400, 1200, 2400, 1200, 32, 3}}},  // CMY + Kcm
    {121, 15, 6, {{2400, 1200, 2400, 1200, 8, 3}, {2400, 1200, 2400, 1200, 8, 3}}},    // CMY + Kcm
    {122, 10, 1, {{1200, 300, 600, 300, 0, 0}, {1200, 300, 600, 300, 1, 1}}},          // K
    {123, 10, 1, {{1200, 1200, 1200, 600, 0, 0}, {1200, 1200, 1200, 600, 2, 1}}},      // K
    {124, 10, 1, {{1200, 1200, 1200, 1200, 0, 0}, {1200, 1200, 1200, 1200, 8, 1}}},    // K
    {125, 12, 4, {{1200, 1200, 1200, 1200, 8, 3}, {1200, 1200, 1200, 1200, 8, 1}}},    // CMY + K
    {126, 12, 4, {{600, 300, 600, 300, 1, 3}, {1200, 300, 600, 300, 1, 1}}},           // CMY + K
    {127, 12, 4, {{1200, 1200, 1200, 1200, 2, 3}, {1200, 600, 1200, 600, 1, 1}}},      // CMY + K
    {128, 12, 4, {{1200, 1200, 1200, 1200, 4, 3}, {1200, 1200, 1200, 1200, 2, 1}}},    // CMY + K
    {129, 15, 6, {{1200, 1200, 1200, 1200, 2, 3}, {1200, 1200, 1200, 1200, 2, 3}}},    // CMY + Kcm
    {130, 11, 3, {{1200, 1200, 1200, 1200, 2, 3}, {1200, 1200, 1200, 1200, 0, 0}}},    // CMY
};
// clang-format on

// Printers fall into three groups by sub-family; the finer modes differ
// between them.
enum Group : uint8_t { kGroupA, kGroupB, kGroupC };
Group GroupOf(unsigned subFamily) {
  switch (subFamily) {
    case 14:
    case 15:
    case 30:
    case 31:
    case 33:
      return kGroupA;
    case 32:
    case 41:
      return kGroupB;
    default:
      return kGroupC;
  }
}

// A cell of a choice table: the descriptor per group, and for printer 266 a
// descriptor of its own where it has one (0: as its group).
struct Cell {
  uint8_t group[3];
  uint8_t draftPrinter;
};
constexpr Cell M(uint8_t mode) { return {{mode, mode, mode}, 0}; }
constexpr Cell D(uint8_t mode, uint8_t draftPrinter) { return {{mode, mode, mode}, draftPrinter}; }
constexpr Cell G(uint8_t a, uint8_t b, uint8_t c) { return {{a, b, c}, 0}; }

// Rows: print quality 1 to 4. Columns: plain, coated, glossy, transparency,
// iron-on transfer, greeting card.
struct ChoiceTable {
  tagDIZCartridgeType slot1, slot2;
  Cell cells[4][6];
};

// clang-format off
const ChoiceTable kBlackOnly = {CT_NONE, CT_K, {
    {M(122), M(122), M(48),  M(122), M(122), M(122)},
    {M(123), M(48),  M(124), M(48),  M(48),  M(48)},
    {M(48),  M(124), M(124), M(124), M(124), M(124)},
    {M(48),  M(124), M(79),  M(124), M(124), M(124)}}};
const ChoiceTable kColourOnly = {CT_CMY, CT_NONE, {
    {D(6, 3),      D(6, 3),      G(49, 49, 65),  D(6, 3),      D(6, 3),      D(6, 3)},
    {M(130),       M(49),        G(93, 65, 81),  M(49),        M(49),        M(49)},
    {M(49),        G(93, 65, 65), G(93, 65, 81), G(93, 65, 65), G(93, 65, 65), G(93, 65, 65)},
    {M(49),        G(93, 65, 65), G(80, 81, 119), G(93, 65, 65), G(93, 65, 65), G(93, 65, 65)}}};
const ChoiceTable kColourPhoto = {CT_CMY, CT_Kcm, {
    {M(104),       M(104),          G(55, 55, 121),   M(104),          M(104),          M(104)},
    {M(129),       M(55),           G(100, 69, 118),  M(55),           M(55),           M(55)},
    {M(55),        G(100, 69, 121), G(100, 118, 120), G(100, 69, 121), G(100, 69, 121), G(100, 69, 121)},
    {M(55),        G(100, 69, 121), G(85, 118, 120),  G(100, 69, 121), G(100, 69, 121), G(100, 69, 121)}}};
// Glossy media and iron-on transfers take the colour modes; the black
// cartridge stays idle.
const ChoiceTable kColourBlack = {CT_CMY, CT_K, {
    {D(126, 4),    D(126, 4),       G(49, 49, 65),   D(126, 4),       D(6, 3),        D(126, 4)},
    {M(127),       M(50),           G(93, 65, 81),   M(50),           M(49),          M(50)},
    {M(128),       G(125, 66, 66),  G(93, 65, 81),   G(125, 66, 66),  G(93, 65, 65),  G(125, 66, 66)},
    {M(128),       G(125, 66, 66),  G(80, 81, 119),  G(125, 66, 66),  G(93, 65, 65),  G(125, 66, 66)}}};
// clang-format on
const ChoiceTable* const kChoiceTables[] = {&kBlackOnly, &kColourOnly, &kColourPhoto, &kColourBlack};

struct ModeQuery {
  tagDIZCartridgeType slot1, slot2;
  uint32_t quality, media, intent, printerId;
  unsigned subFamily;
  bool blackPlane;
};

// The descriptor of a page, 1 when no mode fits.
unsigned ChooseMode(const ModeQuery& q) {
  const ChoiceTable* table = ChoiceTableOf(kChoiceTables, kColourBlack, kColourOnly, q.slot1, q.slot2, q.quality,
                                           q.media, q.intent == PI_PHOTO && !q.blackPlane);
  if (!table) return 1;
  const Cell& cell = table->cells[q.quality - 1][q.media - 1];
  if (q.printerId == kDraftPrinter && cell.draftPrinter != 0) return cell.draftPrinter;
  return cell.group[GroupOf(q.subFamily)];
}

}  // namespace

PSS::PSS() {
  m_sb4LeftMarginMin = -30;
  m_sb4LeftMarginMax = 2580;
  m_sb4TopMarginMin = -30;
  m_sb4TopMarginMax = 225;
  m_b4PrintableWidthMin = 0;
  m_b4PrintableWidthMax = 2610;
  m_b4PrintableHeightMin = 0;
  m_b4PrintableHeightMax = 5100;
  m_b4PhysicalWidthMin = 0;
  m_b4PhysicalWidthMax = 2610;
  m_ePrinterFamily = static_cast<tagPrinterFamily>(kTessikFamily);
  m_ePrinterSubFamily = static_cast<tagPrinterSubFamily>(14);
  m_eSlot1CartridgeFamily = static_cast<tagCartridgeFamily>(kTessikCartridges);
  m_eSlot2CartridgeFamily = static_cast<tagCartridgeFamily>(kTessikCartridges);
  const unsigned trays[] = {PT_TRAY1, PT_TRAY2};
  std::copy(std::begin(trays), std::end(trays), m_aePaperTrays);
  for (unsigned i = 0; i < 18; ++i) m_aeMediaTypes[i] = i + 1;
  for (unsigned i = 0; i < 20; ++i) m_aePaperCharacteristics[i] = i + 1;
  for (unsigned i = 0; i < 5; ++i) m_aePrintQualities[i] = i + 1;
  const unsigned slot1[] = {CT_NONE, CT_CMY};
  std::copy(std::begin(slot1), std::end(slot1), m_aeSlot1Cartridges);
  const unsigned slot2[] = {CT_NONE, CT_K, CT_Kcm};
  std::copy(std::begin(slot2), std::end(slot2), m_aeSlot2Cartridges);
  // Edge-to-edge over-spray in 1/300 inch: top pair, then side pair.
  m_b4OverSprayTop = 20;
  m_b4OverSprayBottom = 24;
  m_b4OverSprayLeft = 32;
  m_b4OverSprayRight = 16;
  m_b4PageLengthLimit = 3300;
  m_fDualHeadPrinting = 0;
  m_fBuildSwaths = 0;
  m_fSendRGB = 0;
  m_b4Azurline = 0;
  SetName(m_achMovementClassName, "BrackwenMovement");
  SetName(m_achPrintModeClassName, "TessikPMI");
  SetName(m_achPrinterCommandClassName, "MarrowenPrinterCommand");
  SetName(m_achDotManagementClassName, "BrackwenDotManagement");
  SetName(m_achCoCoClassName, "BrackwenCoCo");
  ResetBinaryDescriptor();
}

unsigned PSS::ValidatePrinterID(unsigned int printerId) {
  return FindPrinter(printerId) ? static_cast<unsigned>(DIZ_SUCCESS) : kPrinterNotServed;
}

unsigned PSS::GetPrinterSubFamily(tagPrinterSubFamily* subFamily) {
  if (!subFamily || !m_pPrinter) return DIZ_FAILED;
  const uint32_t id = m_pPrinter->m_b4PrinterID;
  const unsigned status = ValidatePrinterID(id);
  if (status != DIZ_SUCCESS) return status;
  const PrinterRow* row = FindPrinter(id);
  if (!row) return kPrinterNotServed;
  m_ePrinterSubFamily = static_cast<tagPrinterSubFamily>(row->subFamily);
  *subFamily = m_ePrinterSubFamily;
  return DIZ_SUCCESS;
}

int PSS::ReadConfigFile() {
  if (!m_b2UseDebugSettings) return 1;
  if (!m_pConfig->ReadConfig(m_achConfigFile, kConfiguration)) return 0;
  m_pConfig->GetProperty("BuildSwaths", &m_fBuildSwaths, m_fBuildSwaths, kConfiguration);
  m_pConfig->GetProperty("Azurline", &m_b4Azurline, m_b4Azurline, kConfiguration);
  return 1;
}

unsigned PSS::MapRequestedPrintQuality() {
  if (!m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  PrintJob& job = *m_pPrintJob;
  const uint32_t requested = job.m_eRequestedPrintQuality;
  if (requested == 5) {
    job.m_ePrintQuality = PQ_NORMAL;
  } else if (requested >= PQ_QUICK_PRINT && requested <= PQ_BEST) {
    job.m_ePrintQuality = job.m_eRequestedPrintQuality;
  }
  return DIZ_SUCCESS;
}

unsigned PSS::GetExpandEdgeToEdgeRasters(unsigned int* value) {
  if (!value || !m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  // Glossy media; 7 to 9 are glossy raw codes, which the record normally
  // stores as their class 3.
  const uint32_t media = m_pPrinter->m_Media.m_eMediaType;
  const bool glossy = media == MT_GLOSSY || media == 7 || media == 8 || media == 9;
  *value = glossy && m_pPrinter->EffectiveUseFlag(CL_SLOT1) != 0 ? 1 : 0;
  tagPrinterSubFamily subFamily;
  if (GetPrinterSubFamily(&subFamily) != DIZ_SUCCESS) return DIZ_SUCCESS;
  if (Contains(kOneSideSpraySubFamilies, subFamily)) {
    m_b4OverSprayLeft = 48;
    m_b4OverSprayRight = 0;
  } else if (subFamily == kEvenSpraySubFamily) {
    m_b4OverSprayTop = 24;
    m_b4OverSprayBottom = 0;
    m_b4OverSprayLeft = 24;
    m_b4OverSprayRight = 0;
  }
  return DIZ_SUCCESS;
}

void PSS::GenerateBinaryCMYKDescriptor() {
  ResetBinaryDescriptor();
  if (!m_pPrinter || !m_pPrintJob) return;
  tagPrinterSubFamily subFamily;
  const bool known = GetPrinterSubFamily(&subFamily) == DIZ_SUCCESS;
  m_fFadeKEdgeToEdge = 0;
  // A printer without a sub-family has no modes.
  if (!known) return;
  ChooseDualHead(subFamily);
  ChooseEffectiveCartridges();

  const PrintJob& job = *m_pPrintJob;
  const uint32_t format = job.m_eDIZRasterFormat;
  const ModeQuery query = {m_eSlot1Cartridge,
                           m_eSlot2Cartridge,
                           job.m_ePrintQuality,
                           m_pPrinter->m_Media.m_eMediaType,
                           job.m_ePageIntent,
                           m_pPrinter->m_b4PrinterID,
                           subFamily,
                           format == RF_RGBCONTONE_RGBMRGBM || format == RF_RGBCONTONE_RRGGBBMM};
  const PrintMode* mode = FindMode(kModeRows, ChooseMode(query));
  if (!mode) return;
  WriteBinaryDescriptor(*mode, m_eSlot1Cartridge, m_eSlot2Cartridge);
  if (mode->slot[1].passes != 0) m_fFadeKEdgeToEdge = 1;
}

void PSS::ChooseDualHead(unsigned subFamily) {
  m_fDualHeadPrinting = Contains(kDualHeadSubFamilies, subFamily) ? 1 : 0;
  ApplyDualHeadSetting();
}

void PSS::ChooseEffectiveCartridges() {
  // An empty slot flagged in use holds its usual cartridge.
  if (m_eSlot1Cartridge == CT_NONE && m_fSlot1Use == 1) m_eSlot1Cartridge = CT_CMY;
  if (m_eSlot2Cartridge == CT_NONE && m_fSlot2Use == 1) m_eSlot2Cartridge = CT_K;
  DropIdleCartridges();
}
