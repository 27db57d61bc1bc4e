/*
 * Picks the print mode for a page from the cartridges, quality, media, input resolution and
 * intent, and sets the related limits, class names and dual-head flag. A printer identifier
 * becomes a sub-family through one table; the cartridge pair and page settings lead through a mode
 * table to a mode number, whose row fills the descriptor. MapRequestedPrintQuality has to run
 * before GenerateBinaryCMYKDescriptor, which reads the quality it stores in the job. The
 * sub-family, the two slot cartridges and the dual-head flag are shared as members, so the order
 * of the helper calls matters.
 */
#include <diz/printer.h>
#include <diz/printjob.h>
#include <pcg/sordavelpss.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

const char kStandard[] = "Standard";
// Status of an identifier this build does not serve (outside tagDIZStatus).
const unsigned kPrinterNotServed = 49;

// The identifiers and the sub-family each build gives them (0: not served).
// The pb08 build numbers the sub-families above 28 its own way.
struct PrinterRow {
  uint32_t id;
  uint8_t subFamily;
  uint8_t subFamilyPb08;
};
// ServedSubFamily picks the column for the build. Identifier 247, for example, is 35 normally and
// 33 in the pb08 build, while 246 is 22 normally and not served in pb08. Identifiers may share a
// sub-family, so the number cannot be turned back into an identifier.
const PrinterRow kPrinterRows[] = {
    {69, 8, 8},      {142, 5, 5},   {147, 6, 6},     {151, 7, 7},     {152, 8, 8},     {158, 10, 10},   {178, 12, 12},
    {184, 23, 23},   {185, 24, 24}, {186, 16, 16},   {187, 20, 20},   {192, 25, 25},   {193, 7, 7},     {233, 18, 18},
    {234, 19, 19},   {245, 21, 21}, {246, 22, 0},    {247, 35, 33},   {257, 35, 33},   {264, 38, 35},   {267, 37, 34},
    {269, 36, 33},   {270, 39, 36}, {278, 36, 33},   {285, 43, 40},   {310, 40, 37},   {319, 45, 0},    {320, 42, 39},
    {321, 44, 41},   {322, 45, 42}, {328, 45, 42},   {5223, 18, 18},  {5225, 35, 33},  {20497, 17, 17}, {20745, 6, 6},
    {20752, 11, 11}, {20753, 9, 9}, {20754, 13, 13}, {20755, 26, 26}, {20756, 28, 28}, {20757, 27, 27}, {21761, 38, 35},
    {22273, 37, 34},
};

// Every print mode this setup writes, as the bag carries it.
using PrintMode = PSSGeneric::PrintMode;
// The third number of a row is the sum of the last numbers of its two groups, the ink planes of
// slot 1 and slot 2: mode 106 has 12 + 6 = 18. A mode named in the mode tables below needs a row
// here, or GenerateBinaryCMYKDescriptor has nothing to write. Number 1 must stay unused, since
// ChooseMode answers it for no match.
const PrintMode kModeRows[] = {
    {5, 10, 1, {{600, 300, 300, 300, 0, 0}, {600, 300, 300, 300, 1, 1}}},              // K
    {6, 11, 3, {{600, 300, 300, 300, 1, 3}, {600, 300, 300, 300, 1, 0}}},              // CMY
    {7, 12, 4, {{600, 300, 300, 300, 1, 3}, {600, 300, 300, 300, 1, 1}}},              // CMY + K
    {8, 10, 1, {{600, 600, 600, 600, 0, 0}, {600, 600, 600, 600, 1, 1}}},              // K
    {14, 10, 1, {{600, 600, 600, 600, 0, 0}, {600, 600, 600, 600, 2, 1}}},             // K
    {19, 16, 6, {{600, 600, 600, 600, 2, 6}, {600, 600, 600, 600, 0, 0}}},             // CcMmYy
    {20, 17, 7, {{600, 600, 600, 600, 2, 6}, {600, 600, 600, 600, 2, 1}}},             // CcMmYy + K
    {33, 18, 12, {{600, 600, 600, 600, 4, 12}, {600, 600, 600, 600, 0, 0}}},           // CCccMMmmYYyy
    {34, 19, 13, {{600, 600, 600, 600, 4, 12}, {600, 600, 600, 600, 4, 1}}},           // CCccMMmmYYyy + K
    {41, 10, 1, {{600, 1200, 600, 1200, 4, 0}, {600, 1200, 600, 1200, 4, 1}}},         // K
    {48, 10, 1, {{1200, 1200, 1200, 1200, 4, 0}, {1200, 1200, 1200, 1200, 4, 1}}},     // K
    {51, 16, 6, {{1200, 1200, 1200, 1200, 4, 6}, {1200, 1200, 1200, 1200, 0, 0}}},     // CcMmYy
    {52, 16, 6, {{1200, 1200, 1200, 1200, 8, 6}, {1200, 1200, 1200, 1200, 0, 0}}},     // CcMmYy
    {53, 17, 7, {{1200, 1200, 1200, 1200, 4, 6}, {1200, 1200, 1200, 1200, 4, 1}}},     // CcMmYy + K
    {54, 17, 7, {{1200, 1200, 1200, 1200, 8, 6}, {1200, 1200, 1200, 1200, 8, 1}}},     // CcMmYy + K
    {79, 10, 1, {{1200, 4800, 1200, 2400, 0, 0}, {1200, 4800, 1200, 2400, 16, 1}}},    // K
    {83, 16, 6, {{1200, 4800, 1200, 2400, 16, 6}, {1200, 4800, 1200, 2400, 0, 0}}},    // CcMmYy
    {104, 15, 6, {{600, 300, 300, 300, 1, 3}, {600, 300, 300, 300, 1, 3}}},            // CMY + cmK
    {106, 24, 18, {{600, 600, 600, 600, 4, 12}, {600, 600, 600, 600, 4, 6}}},          // CCccMMmmYYyy + ccmmKK
    {108, 23, 9, {{1200, 1200, 1200, 1200, 8, 6}, {1200, 1200, 1200, 1200, 8, 3}}},    // CcMmYy + cmK
    {109, 23, 9, {{1200, 4800, 1200, 2400, 16, 6}, {1200, 4800, 1200, 4800, 16, 3}}},  // CcMmYy + cmK
    {111, 25, 12, {{600, 600, 600, 600, 2, 6}, {600, 600, 600, 600, 2, 6}}},           // CcMmYy + ccmmKK
    {112, 10, 1, {{600, 600, 600, 600, 0, 0}, {600, 600, 600, 600, 1, 1}}},            // K
    {113, 16, 6, {{600, 600, 600, 600, 2, 6}, {600, 600, 600, 600, 0, 0}}},            // CcMmYy
    {114, 17, 7, {{600, 600, 600, 600, 2, 6}, {600, 600, 600, 600, 2, 1}}},            // CcMmYy + K
    {115, 25, 12, {{600, 600, 600, 600, 2, 6}, {600, 600, 600, 600, 2, 6}}},           // CcMmYy + ccmmKK
};

// A cell of a mode table: one mode, or two told apart by the input
// resolution or by the page intent.
enum class Split : uint8_t { kNone, kResolution, kPhotoIntent };
struct Cell {
  uint8_t first, second;
  Split split;
};
// Both numbers are the same, so the cell gives one mode whichever of them is read.
constexpr Cell M(uint8_t mode) { return {mode, mode, Split::kNone}; }
// First at 600 × 600 input, second at any other (the colour + photo table
// turns it round: second only at 300 × 300).
constexpr Cell R(uint8_t first, uint8_t second) { return {first, second, Split::kResolution}; }
// First for photo pages, second for any other intent.
constexpr Cell I(uint8_t photo, uint8_t other) { return {photo, other, Split::kPhotoIntent}; }

// Rows: print quality 1 to 4. Columns: plain, coated, glossy, transparency,
// iron-on transfer, greeting card.
struct ModeTable {
  tagDIZCartridgeType slot1, slot2;
  // Settles where mixed input goes: at 600 × 300 the cell R(114, 7) gives 7 when this is false,
  // and R(115, 104) gives 115 when it is true.
  bool secondOnlyAt300;
  // Indexed by quality - 1 and media - 1, as both codes start at 1.
  Cell cells[4][6];
};

// clang-format off
const ModeTable kBlackOnly = {CT_NONE, CT_K, false, {
    {R(112, 5), R(112, 5), M(14), R(112, 5), R(112, 5), R(112, 5)},
    {I(14, 8),  M(14),     M(48), M(14),     M(14),     M(14)},
    {M(41),     M(48),     M(48), M(48),     M(48),     M(48)},
    {M(41),     M(48),     M(79), M(48),     M(48),     M(48)}}};
// The glossy and iron-on transfer columns return unchanged in kColourBlack: those pages print
// without black planes even with both cartridges in use. A change to either column here has to be
// weighed there too.
const ModeTable kColourOnly = {CT_CMY, CT_NONE, false, {
    {R(113, 6), R(113, 6), M(33), R(113, 6), R(113, 6), R(113, 6)},
    {M(19),     M(33),     M(52), M(33),     M(33),     M(33)},
    {M(51),     M(52),     M(52), M(52),     M(52),     M(52)},
    {M(51),     M(52),     M(83), M(52),     M(52),     M(52)}}};
// On transparencies, photo pages without a black channel take the
// colour-only cell instead (see ChooseMode).
const ModeTable kColourBlack = {CT_CMY, CT_K, false, {
    {R(114, 7), R(114, 7), M(33), R(114, 7), R(113, 6), R(114, 7)},
    {M(20),     M(34),     M(52), M(34),     M(33),     M(34)},
    {M(53),     M(54),     M(52), M(54),     M(52),     M(54)},
    {M(53),     M(54),     M(83), M(54),     M(52),     M(54)}}};
// Each mode in this table has planes in both slots, so a page printed from it gets
// m_fFadeKEdgeToEdge set.
const ModeTable kColourPhoto = {CT_CMY, CT_Kcm, true, {
    {R(115, 104), R(115, 104), M(106), R(115, 104), R(115, 104), R(115, 104)},
    {M(111),      M(106),      M(108), M(106),      M(106),      M(106)},
    {M(108),      M(108),      M(108), M(108),      M(108),      M(108)},
    {M(108),      M(108),      M(109), M(108),      M(108),      M(108)}}};
// clang-format on
const ModeTable* const kModeTables[] = {&kBlackOnly, &kColourOnly, &kColourBlack, &kColourPhoto};

#if defined(CVN_FAMILY_PB08)
const unsigned kDualHeadSubFamilies[] = {7, 8, 9, 10, 11, 12, 13, 23, 24, 25, 26, 27, 28, 33, 37, 39, 42};
#else
// The values above 28 are this build's own numbers: identifier 320 is 42 here and 39 in the pb08
// list. A printer that prints with both heads in both builds needs an entry in each list.
const unsigned kDualHeadSubFamilies[] = {7, 8, 9, 10, 11, 12, 13, 23, 24, 25, 26, 27, 28, 35, 36, 40, 42, 45};
// The pb08 build has no such list because ClearDualHead turns the flag off there for any
// sub-family at best quality on plain paper.
const unsigned kNoDualHeadAtBestPlain[] = {42, 43, 44, 45};
#endif
// Colour + black at quality 3 or 4 off glossy prints with one head.
const unsigned kNoDualHeadAtHighQuality[] = {7, 9, 10, 25, 26};
// Edge-to-edge pages of these printers spray equally on both sides.
const unsigned kSymmetricSpraySubFamilies[] = {7, 8, 13, 23, 24, 25, 26, 27, 28};

template <size_t N>
bool Contains(const unsigned (&list)[N], unsigned value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

unsigned ServedSubFamily(const PrinterRow& row) {
#if defined(CVN_FAMILY_PB08)
  return row.subFamilyPb08;
#else
  return row.subFamily;
#endif
}

// A row whose sub-family is 0 in this build counts as missing, so callers get null for both cases
// and never have to handle a zero sub-family.
const PrinterRow* FindPrinter(uint32_t id) {
  for (const PrinterRow& row : kPrinterRows) {
    if (row.id == id) return ServedSubFamily(row) != 0 ? &row : nullptr;
  }
  return nullptr;
}

// A class name the plug-in registered in section "HPEP", cut to 63 characters.
void ReadRegisteredName(ZYTA::FRAMEWORK* framework, const char* key, const char* fallback, char (&name)[64]) {
  // GetProperty takes the fallback as its default. Without a framework the fallback is copied
  // directly, and snprintf cuts it to the buffer and terminates it.
  if (framework) {
    framework->m_Properties.GetProperty(key, name, sizeof name, fallback, "HPEP");
  } else {
    std::snprintf(name, sizeof name, "%s", fallback);
  }
}

// The mode of a page with this cartridge pair, or 1 when none fits.
struct ModeQuery {
  tagDIZCartridgeType slot1, slot2;
  uint32_t quality, media, intent, h, v;
  bool blackChannel;
};

// The pair, quality and media lead to a table and a cell, and the cell's split decides between its
// two numbers. The last argument of ChoiceTableOf is true for photo pages without a black channel,
// the case in which transparencies go from kColourBlack to kColourOnly. For example, colour +
// black at quality 1 on plain paper meets R(114, 7): 600 × 600 input gives 114 and 300 × 300 gives
// 7.
unsigned ChooseMode(const ModeQuery& q) {
  const ModeTable* table = ChoiceTableOf(kModeTables, kColourBlack, kColourOnly, q.slot1, q.slot2, q.quality, q.media,
                                         q.intent == PI_PHOTO && !q.blackChannel);
  if (!table) return 1;
  // Quality must be 1 to 4 and media 1 to 6 by now; the subtraction is unsigned, so a 0 would wrap
  // to a huge index.
  const Cell& cell = table->cells[q.quality - 1][q.media - 1];
  switch (cell.split) {
    case Split::kNone:
      return cell.first;
    case Split::kPhotoIntent:
      return q.intent == PI_PHOTO ? cell.first : cell.second;
    case Split::kResolution:
      if (table->secondOnlyAt300) return q.h == 300 && q.v == 300 ? cell.second : cell.first;
      return q.h == 600 && q.v == 600 ? cell.first : cell.second;
  }
  // Reached when split holds none of the enum values; the answer is then the same as for a missing
  // table.
  return 1;
}

}  // namespace

// A snapshot of the page that GenerateBinaryCMYKDescriptor fills by position, so the order of
// these members must match its initialiser.
struct PSS::PageFacts {
  uint32_t quality, media, pageCharacteristics, h, v, intent, grayscale, colorContent, paper;
  bool blackChannel;
};

// Gives values that stand before a printer is known: sub-family 5 until GetPrinterSubFamily finds
// the real one, the side spray widths until GetExpandEdgeToEdgeRasters changes them, and no
// dual-head printing until ChooseDualHead runs.
PSS::PSS() {
  m_sb4LeftMarginMin = -30;
  m_sb4LeftMarginMax = 2580;
  m_sb4TopMarginMin = -30;
  m_sb4TopMarginMax = 150;
  m_b4PrintableWidthMin = 0;
  m_b4PrintableWidthMax = 2610;
  m_b4PrintableHeightMin = 0;
  m_b4PrintableHeightMax = 5100;
  m_b4PhysicalWidthMin = 0;
  m_b4PhysicalWidthMax = 2610;
  m_ePrinterFamily = PF_SORDAVEL;
  m_ePrinterSubFamily = static_cast<tagPrinterSubFamily>(5);
  m_eSlot1CartridgeFamily = CF_DORMINTH;
  m_eSlot2CartridgeFamily = CF_DORMINTH;
  const unsigned trays[] = {PT_TRAY1, PT_TRAY2};
  std::copy(std::begin(trays), std::end(trays), m_aePaperTrays);
  // The code lists are consecutive from 1, so index i holds code i + 1.
  for (unsigned i = 0; i < 18; ++i) m_aeMediaTypes[i] = i + 1;
  for (unsigned i = 0; i < 20; ++i) m_aePaperCharacteristics[i] = i + 1;
  const unsigned slot1[] = {CT_NONE, CT_CMY};
  std::copy(std::begin(slot1), std::end(slot1), m_aeSlot1Cartridges);
  const unsigned slot2[] = {CT_NONE, CT_K, CT_Kcm};
  std::copy(std::begin(slot2), std::end(slot2), m_aeSlot2Cartridges);
  m_b4OverSprayTop = 20;
  m_b4OverSprayBottom = 24;
  m_b4OverSprayLeft = 32;
  m_b4OverSprayRight = 16;
  m_b4PageLengthLimit = 3300;
  m_fDualHeadPrinting = 0;
  // Includes quality 5, which MapRequestedPrintQuality turns into a definite one; the mode tables
  // stop at 4.
  for (unsigned i = 0; i < 5; ++i) m_aePrintQualities[i] = i + 1;
  m_fBuildSwaths = 1;
  m_fSendRGB = 0;
  m_b4Azurline = 0;
  ResetBinaryDescriptor();
}

// Works without a framework, since ReadRegisteredName then gives the fallback, and reports success
// either way. The movement and dot management names are fixed and cannot be registered.
unsigned PSS::Initialize() {
  // The plug-in registers its class names in the framework; the defaults
  // stand when it did not.
  char name[64];
  ReadRegisteredName(m_pFramework, "PCG", "KarstPrinterCommand", name);
  // One buffer serves both keys, so this name has to be handed over before the next read
  // overwrites it.
  SetName(m_achPrinterCommandClassName, name);
  ReadRegisteredName(m_pFramework, "PMI", "SordavelPMI", name);
  SetName(m_achPrintModeClassName, name);
  SetName(m_achMovementClassName, "DorminthMovement");
  SetName(m_achDotManagementClassName, "DorminthDotManagement");
  return DIZ_SUCCESS;
}

// Checks without changing any state, unlike GetPrinterSubFamily, which stores what it finds.
unsigned PSS::ValidatePrinterID(unsigned int printerId) {
  return FindPrinter(printerId) ? static_cast<unsigned>(DIZ_SUCCESS) : kPrinterNotServed;
}

// Stores the sub-family in the member as well as in the output. When the identifier is not served,
// both keep their earlier values, and GenerateBinaryCMYKDescriptor relies on that.
unsigned PSS::GetPrinterSubFamily(tagPrinterSubFamily* subFamily) {
  if (!subFamily || !m_pPrinter) return DIZ_FAILED;
  const uint32_t id = m_pPrinter->m_b4PrinterID;
  const PrinterRow* row = FindPrinter(id);
  if (ValidatePrinterID(id) != DIZ_SUCCESS || !row) return kPrinterNotServed;
  m_ePrinterSubFamily = static_cast<tagPrinterSubFamily>(ServedSubFamily(*row));
  *subFamily = m_ePrinterSubFamily;
  return DIZ_SUCCESS;
}

// Besides answering the raster flag this sets the side spray widths, whether or not the flag comes
// out as 1. A printer that is not served leaves the widths alone and still gives success.
unsigned PSS::GetExpandEdgeToEdgeRasters(unsigned int* value) {
  if (!value || !m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  // Glossy media; 7 to 9 are the glossy raw codes, which the record normally
  // stores as their class 3.
  const uint32_t media = m_pPrinter->m_Media.m_eMediaType;
  const bool glossyClass = media == MT_GLOSSY || media == 7 || media == 8 || media == 9;
  *value = m_pPrinter->EffectiveUseFlag(CL_SLOT1) != 0 && glossyClass ? 1 : 0;
  tagPrinterSubFamily subFamily;
  if (GetPrinterSubFamily(&subFamily) == DIZ_SUCCESS && Contains(kSymmetricSpraySubFamilies, subFamily)) {
    // The total stays 48, as with the constructor's 32 + 16, but all of it now lies on the left.
    m_b4OverSprayLeft = 48;
    m_b4OverSprayRight = 0;
  }
  return DIZ_SUCCESS;
}

// A request of 5 leaves the choice to the media. A request outside the known range keeps the job's
// present quality and still succeeds.
unsigned PSS::MapRequestedPrintQuality() {
  if (!m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  PrintJob& job = *m_pPrintJob;
  const uint32_t requested = job.m_eRequestedPrintQuality;
  if (requested == 5) {
    // The test is for the class value alone, so the raw codes 7 to 9 get PQ_NORMAL here.
    job.m_ePrintQuality = m_pPrinter->m_Media.m_eMediaType == MT_GLOSSY ? PQ_BEST : PQ_NORMAL;
  } else if (requested >= PQ_QUICK_PRINT && requested <= PQ_BEST) {
    job.m_ePrintQuality = job.m_eRequestedPrintQuality;
  }
  return DIZ_SUCCESS;
}

// Resets first, so a page without a mode ends with a reset descriptor and not with the previous
// page's. The steps depend on their order: the dual-head flag is set before ClearDualHead may take
// it back, and the cartridge pair is settled before the query copies it.
void PSS::GenerateBinaryCMYKDescriptor() {
  ResetBinaryDescriptor();
  if (!m_pPrinter || !m_pPrintJob) return;
  const PrintJob& job = *m_pPrintJob;
  const uint32_t format = job.m_eDIZRasterFormat;
  const PageFacts page = {job.m_ePrintQuality,
                          m_pPrinter->m_Media.m_eMediaType,
                          job.m_ePageCharacteristics,
                          job.m_b4HorizontalInputResolution,
                          job.m_b4VerticalInputResolution,
                          job.m_ePageIntent,
                          job.m_eGrayscaleOutput,
                          job.m_eColorContent,
                          m_pPrinter->m_Media.m_ePaperCharacteristics,
                          format == RF_RGBCONTONE_RGBMRGBM || format == RF_RGBCONTONE_RRGGBBMM};
  // Starts from the member because the status of the lookup is ignored: if it fails, the last
  // known sub-family stays in use.
  tagPrinterSubFamily subFamily = m_ePrinterSubFamily;
  GetPrinterSubFamily(&subFamily);
  // Cleared before the mode lookup so that the early return leaves it off. It becomes 1 when the
  // mode has planes in slot 2: mode 34 sets it, mode 33 does not.
  m_fFadeKEdgeToEdge = 0;
  ChooseDualHead(subFamily);
  ChooseEffectivePair();

  const ModeQuery query = {m_eSlot1Cartridge, m_eSlot2Cartridge, page.quality, page.media, page.intent, page.h, page.v,
                           page.blackChannel};
  const PrintMode* mode = FindMode(kModeRows, ChooseMode(query));
  // Without a mode the dual-head flag stays as ChooseDualHead left it.
  if (!mode) return;
  WriteBinaryDescriptor(*mode, m_eSlot1Cartridge, m_eSlot2Cartridge);
  ClearDualHead(page, subFamily);
  m_fFadeKEdgeToEdge = mode->slot[1].planes > 0 ? 1 : 0;
}

// The list gives the starting value afresh for each call, so a flag cleared for an earlier page
// does not carry over. It has to be set before ApplyDualHeadSetting runs.
void PSS::ChooseDualHead(unsigned subFamily) {
  m_fDualHeadPrinting = Contains(kDualHeadSubFamilies, subFamily) ? 1 : 0;
  ApplyDualHeadSetting();
}

// Changes the slot members themselves, so the mode query and ClearDualHead both see the settled
// pair.
void PSS::ChooseEffectivePair() {
  // An empty slot flagged in use holds its usual cartridge.
  if (m_eSlot1Cartridge == CT_NONE && m_fSlot1Use) m_eSlot1Cartridge = CT_CMY;
  // A CT_Kcm already in the slot is kept, since the default replaces CT_NONE and nothing else.
  if (m_eSlot2Cartridge == CT_NONE && m_fSlot2Use) m_eSlot2Cartridge = CT_K;
  DropIdleCartridges();
}

// Can turn the flag off but never on, and leaves pages with any other pair alone. Sub-family 7
// with colour + black loses dual-head printing at PQ_BETTER on coated paper but keeps it on
// glossy.
void PSS::ClearDualHead(const PageFacts& page, unsigned subFamily) {
  if (m_eSlot1Cartridge != CT_CMY || m_eSlot2Cartridge != CT_K) return;
  const bool highQuality = page.quality == PQ_BETTER || page.quality == PQ_BEST;
  if (highQuality && page.media != MT_GLOSSY && Contains(kNoDualHeadAtHighQuality, subFamily)) m_fDualHeadPrinting = 0;
  // What follows is a second rule, for best quality on plain paper, applied on top of the first.
  if (page.quality != PQ_BEST || page.media != MT_PLAIN) return;
#if defined(CVN_FAMILY_PB08)
  m_fDualHeadPrinting = 0;
#else
  if (Contains(kNoDualHeadAtBestPlain, subFamily)) m_fDualHeadPrinting = 0;
#endif
}
