/*
 * Decides how one printer family prints a page: which printer identifiers are served, which
 * subfamily and cartridges apply, and which print mode the page gets. GenerateBinaryCMYKDescriptor
 * is the centre. It refreshes the subfamily, settles the two slots in ChooseCartridges, finds a
 * mode number by slots, quality and media, and writes that mode's row as the binary descriptor. It
 * reads the quality that MapRequestedPrintQuality stores in the job, so that mapping has to come
 * first. The tables are constant, while results are kept in members of the object and in the print
 * job. The factory at the end creates the object by name.
 */
#include <diz/printer.h>
#include <diz/printjob.h>
#include <mono/vesprinpss.h>
#include <pcg/pssgeneric.h>
#include <zyta/properties.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace {

const char kConfiguration[] = "Configuration";
const char kSwathBuilder[] = "ESwathBuilder";
// Status of an identifier this build does not serve (outside tagDIZStatus).
const unsigned kPrinterNotServed = 49;

const unsigned kFamilyVesprin = 6;
const unsigned kCartridgeFamilyVesprin = 7;
const unsigned kDefaultSubFamily = 29;

#if defined(CVN_MONO_PE)
// A constant, not a macro, so the branches that test it are compiled in both builds.
const bool kSecondBuild = true;
#else
const bool kSecondBuild = false;
#endif
// Served by the second build only; edge-to-edge pages always expand there.
const uint32_t kSecondBuildPrinter = 445;

struct PrinterRow {
  uint32_t id;
  uint8_t subFamily;
};
// A row here is what makes an identifier served. The search is linear, so the order of rows does
// not matter as long as no identifier appears twice; the first match would win.
const PrinterRow kPrinterRows[] = {
    {69, 29},  {142, 5},  {147, 6},  {151, 7},  {152, 29},   {158, 10},   {178, 12},   {185, 29},   {255, 29},   {312, 5},
    {384, 29}, {388, 29}, {389, 29}, {420, 29}, {432, 29},   {20745, 6},  {20752, 11}, {20753, 9},  {20759, 29},
};

// Leaves *subFamily unwritten when it answers false, so callers must test the result before they
// read it.
bool FindSubFamily(uint32_t id, unsigned* subFamily) {
  if (kSecondBuild && id == kSecondBuildPrinter) {
    *subFamily = kDefaultSubFamily;
    return true;
  }
  for (const PrinterRow& row : kPrinterRows) {
    if (row.id == id) {
      *subFamily = row.subFamily;
      return true;
    }
  }
  return false;
}

template <size_t N>
bool Contains(const unsigned (&list)[N], unsigned value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

const unsigned kDualHeadSubFamilies[] = {7, 8, 9, 10, 11, 14, 29, 33};
// Edge-to-edge pages of these printers spray equally on both sides.
const unsigned kSymmetricSpraySubFamilies[] = {7, 8, 13, 23, 24, 25, 26, 27, 28, 35};

// Every mode is 1200 rows per inch on both slots; the horizontal resolution
// is also each slot's horizontal input resolution.
struct Mode {
  uint8_t descriptor, fileType, planes;
  // Zero passes and planes mean the mode does not use that slot. In each row planes is planes1 +
  // planes2: mode 131 has 3 + 1 = 4, mode 130 has 3 + 0 = 3.
  uint8_t passes1, planes1, passes2, planes2;
  uint16_t horizontalRes, verticalInputRes;
  uint8_t fadeK;
};
const Mode kModes[] = {
    {5, 10, 1, 0, 0, 1, 1, 300, 600, 1},       {6, 11, 3, 1, 3, 0, 0, 300, 600, 1},
    {7, 12, 4, 1, 3, 1, 1, 300, 600, 1},       {49, 11, 3, 4, 3, 0, 0, 1200, 1200, 0},
    {64, 10, 1, 0, 0, 4, 1, 2400, 1200, 1},    {65, 11, 3, 8, 3, 0, 0, 2400, 1200, 0},
    {66, 12, 4, 8, 3, 8, 1, 2400, 1200, 1},    {130, 11, 3, 2, 3, 0, 0, 1200, 1200, 0},
    {131, 12, 4, 2, 3, 2, 1, 1200, 1200, 1},   {132, 10, 1, 0, 0, 2, 1, 1200, 1200, 1},
    {143, 11, 3, 4, 3, 0, 0, 2400, 1200, 0},   {144, 10, 1, 0, 0, 4, 1, 2400, 1200, 1},
    {145, 12, 4, 4, 3, 4, 1, 2400, 1200, 1},   {152, 11, 3, 6, 3, 0, 0, 1200, 1200, 0},
};

// Answers a pointer into the constant table, or null for a number without a row. ChooseMode's
// fallback 1 has no row, which is how "no mode" reaches the caller.
const Mode* FindVesprinMode(unsigned descriptor) {
  for (const Mode& mode : kModes) {
    if (mode.descriptor == descriptor) return &mode;
  }
  return nullptr;
}

// Widens a compact row to the shared layout, slot 1 first. Mode 7 becomes {7, 12, 4, {{1200, 300,
// 600, 300, 1, 3}, {1200, 300, 600, 300, 1, 1}}}.
PSSGeneric::PrintMode BagRow(const Mode& m) {
  const uint16_t hr = m.horizontalRes, vir = m.verticalInputRes;
  return {m.descriptor, m.fileType, m.planes, {{1200, hr, vir, hr, m.passes1, m.planes1}, {1200, hr, vir, hr, m.passes2, m.planes2}}};
}

// A cell: one mode, or the first for black-channel rasters or pages that are
// not photos and the second otherwise.
struct Cell {
  uint8_t first, second;
};
constexpr Cell M(uint8_t mode) { return {mode, mode}; }
// For cells where a photo page does without black: K(131, 130) gives the four-plane mode 131 to
// text pages and the three-plane mode 130 to photos.
constexpr Cell K(uint8_t withBlack, uint8_t photo) { return {withBlack, photo}; }

// Rows: print quality 1 to 4. Columns: media classes 1 to 6.
struct ModeTable {
  tagDIZCartridgeType slot1, slot2;
  Cell cells[4][6];
};
// clang-format off
const ModeTable kModeTables[] = {
    {CT_CMY, CT_NONE, {
        {M(6),   M(130), M(49),  M(130), M(130), M(130)},
        {M(130), M(143), M(152), M(143), M(143), M(143)},
        {M(143), M(65),  M(65),  M(65),  M(65),  M(65)},
        {M(143), M(65),  M(65),  M(65),  M(65),  M(65)}}},
    {CT_CMY, CT_K, {
        {M(7),   M(131), M(49),  K(131, 130), M(130), M(131)},
        {M(131), M(145), M(152), K(145, 143), M(143), M(145)},
        {M(145), M(66),  M(65),  K(66, 65),   M(65),  M(66)},
        {M(145), M(66),  M(65),  K(66, 65),   M(65),  M(66)}}},
    {CT_NONE, CT_K, {
        {M(5),   M(132), M(132), M(132), M(132), M(132)},
        {M(132), M(144), M(144), M(144), M(144), M(144)},
        {M(144), M(64),  M(64),  M(64),  M(64),  M(64)},
        {M(144), M(64),  M(64),  M(64),  M(64),  M(64)}}},
};
// clang-format on

struct ModeQuery {
  tagDIZCartridgeType slot1, slot2;
  uint32_t quality, media;
  bool firstOfPair;  // black-channel raster or a page that is not a photo
};

// With both cartridges, quality 3 and media 4, the cell is cells[2][3] = K(66, 65): 66 when
// firstOfPair is set, 65 when not. A pair of slots that has no table, such as two empty ones,
// gives 1.
unsigned ChooseMode(const ModeQuery& q) {
  // These two range checks guard the table access below: the values are unsigned, so a 0 would
  // wrap to a huge index when 1 is subtracted.
  if (q.quality < PQ_QUICK_PRINT || q.quality > PQ_BEST) return 1;
  if (q.media < MT_PLAIN || q.media > MT_GREETING_CARD) return 1;
  for (const ModeTable& table : kModeTables) {
    if (table.slot1 != q.slot1 || table.slot2 != q.slot2) continue;
    const Cell& cell = table.cells[q.quality - 1][q.media - 1];
    return q.firstOfPair ? cell.first : cell.second;
  }
  return 1;
}

class VesprinPSS : public PSSGeneric {
 public:
  VesprinPSS();

  unsigned GetPrinterSubFamily(tagPrinterSubFamily* subFamily) override;
  unsigned GetExpandEdgeToEdgeRasters(unsigned int* value) override;
  unsigned MapRequestedPrintQuality() override;
  unsigned ValidatePrinterID(unsigned int printerId) override;
  unsigned VerifyJobSettings() override;
  int ReadConfigFile() override;

 protected:
  void GenerateBinaryCMYKDescriptor() override;

 private:
  void ChooseCartridges();

  uint32_t m_b4NumOfPasses = 0;  // pass override, debugging only
};

VesprinPSS::VesprinPSS() {
  m_sb4LeftMarginMin = -30;
  m_sb4LeftMarginMax = 2580;
  m_sb4TopMarginMin = -30;
  m_sb4TopMarginMax = 150;
  m_b4PrintableWidthMin = 0;
  // Matches the margin limits above: from -30 to 2580 is 2610. Change them together.
  m_b4PrintableWidthMax = 2610;
  m_b4PrintableHeightMin = 0;
  m_b4PrintableHeightMax = 5100;
  m_b4PhysicalWidthMin = 0;
  m_b4PhysicalWidthMax = 2610;
  m_ePrinterFamily = static_cast<tagPrinterFamily>(kFamilyVesprin);
  m_ePrinterSubFamily = static_cast<tagPrinterSubFamily>(kDefaultSubFamily);
  m_eSlot1CartridgeFamily = static_cast<tagCartridgeFamily>(kCartridgeFamilyVesprin);
  m_eSlot2CartridgeFamily = static_cast<tagCartridgeFamily>(kCartridgeFamilyVesprin);
  m_fDualHeadPrinting = 0;
  m_fFadeKEdgeToEdge = 0;
  m_fBuildSwaths = 0;
  m_fSendRGB = 0;
  m_b4Azurline = 0;
  // Classes are chosen by these strings, so each has to match a name some factory serves;
  // BrackwenDotManagement, for one, is served by DotManagementBrackwenFactory.
  SetName(m_achMovementClassName, "PellionMovement");
  SetName(m_achPrintModeClassName, "VesprinPMI");
  SetName(m_achPrinterCommandClassName, "MarrowenPrinterCommand");
  SetName(m_achDotManagementClassName, "BrackwenDotManagement");
  // No colour-correction class: this build corrects no printheads.
  for (unsigned i = 0; i < 10; ++i) m_aeMediaTypes[i] = i + 1;
  const unsigned trays[] = {PT_TRAY1, PT_TRAY2};
  std::copy(std::begin(trays), std::end(trays), m_aePaperTrays);
  for (unsigned i = 0; i < 5; ++i) m_aePrintQualities[i] = i + 1;
  for (unsigned i = 0; i < 20; ++i) m_aePaperCharacteristics[i] = i + 1;
  const unsigned slot1[] = {CT_NONE, CT_CMY};
  std::copy(std::begin(slot1), std::end(slot1), m_aeSlot1Cartridges);
  const unsigned slot2[] = {CT_NONE, CT_K, CT_Kcm};
  std::copy(std::begin(slot2), std::end(slot2), m_aeSlot2Cartridges);
  m_b4OverSprayTop = 20;
  m_b4OverSprayBottom = 24;
  m_b4OverSprayLeft = 30;
  m_b4OverSprayRight = 17;
  ResetBinaryDescriptor();
}

// Needs no printer attached, since it only looks the identifier up and drops the subfamily found.
unsigned VesprinPSS::ValidatePrinterID(unsigned int printerId) {
  unsigned subFamily;
  return FindSubFamily(printerId, &subFamily) ? static_cast<unsigned>(DIZ_SUCCESS) : kPrinterNotServed;
}

unsigned VesprinPSS::GetPrinterSubFamily(tagPrinterSubFamily* subFamily) {
  if (!subFamily || !m_pPrinter) return DIZ_FAILED;
  unsigned found;
  if (!FindSubFamily(m_pPrinter->m_b4PrinterID, &found)) return kPrinterNotServed;
  // The member is updated along with the caller's value. On either failure above, both keep what
  // they held.
  m_ePrinterSubFamily = static_cast<tagPrinterSubFamily>(found);
  *subFamily = m_ePrinterSubFamily;
  return DIZ_SUCCESS;
}

int VesprinPSS::ReadConfigFile() {
  // Without debug settings the file is not touched and the answer is still success; 0 is kept for
  // a configuration that could not be read.
  if (!m_b2UseDebugSettings) return 1;
  if (!m_pConfig->ReadConfig(m_achConfigFile, kConfiguration)) return 0;
  // The current value is passed as the fallback too, so a property absent from the file changes
  // nothing.
  m_pConfig->GetProperty("BuildSwaths", &m_fBuildSwaths, m_fBuildSwaths, kConfiguration);
  m_pConfig->GetProperty("Azurline", &m_b4Azurline, m_b4Azurline, kConfiguration);
  m_pConfig->GetProperty("SendRGB", &m_fSendRGB, m_fSendRGB, kConfiguration);
  // The pass override is the swath builder's setting; a file without that
  // section keeps the current value.
  m_pConfig->ReadConfig(m_achConfigFile, kSwathBuilder);
  m_pConfig->GetProperty("NumOfPasses", &m_b4NumOfPasses, m_b4NumOfPasses, kSwathBuilder);
  return 1;
}

unsigned VesprinPSS::MapRequestedPrintQuality() {
  if (!m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  PrintJob& job = *m_pPrintJob;
  const uint32_t requested = job.m_eRequestedPrintQuality;
  // Request 5 leaves the choice to the media: best on glossy, normal on the rest. Requests 1 to 4
  // are copied, and other values leave the job's quality as it was, still with success.
  if (requested == 5) {
    job.m_ePrintQuality = m_pPrinter->m_Media.m_eMediaType == MT_GLOSSY ? PQ_BEST : PQ_NORMAL;
  } else if (requested >= PQ_QUICK_PRINT && requested <= PQ_BEST) {
    job.m_ePrintQuality = job.m_eRequestedPrintQuality;
  }
  return DIZ_SUCCESS;
}

unsigned VesprinPSS::GetExpandEdgeToEdgeRasters(unsigned int* value) {
  if (!value || !m_pPrinter || !m_pPrintJob) return DIZ_FAILED;
  // 7 to 9 are glossy raw codes, which the record normally stores as class 3.
  const uint32_t media = m_pPrinter->m_Media.m_eMediaType;
  const bool glossy = media == MT_GLOSSY || media == 7 || media == 8 || media == 9;
  *value = glossy && m_pPrinter->EffectiveUseFlag(CL_SLOT1) != 0 ? 1 : 0;
  if (kSecondBuild && m_pPrinter->m_b4PrinterID == kSecondBuildPrinter) *value = 1;
  tagPrinterSubFamily subFamily;
  // A side effect beyond the answer: the side oversprays change whatever *value is. Printer 151,
  // subfamily 7, gets 48 and 0; subfamilies outside the list leave both untouched.
  if (GetPrinterSubFamily(&subFamily) == DIZ_SUCCESS && Contains(kSymmetricSpraySubFamilies, subFamily)) {
    m_b4OverSprayLeft = 48;
    m_b4OverSprayRight = 0;
  }
  return DIZ_SUCCESS;
}

unsigned VesprinPSS::VerifyJobSettings() {
  // The second build prints level 11 as it was asked for; the shared check
  // turns it into 12 on most pages.
  const uint32_t sharpening = m_pPrintJob ? m_pPrintJob->m_eImageSharpeningLevel : 0;
  const unsigned status = PSSGeneric::VerifyJobSettings();
  // Put back after the shared check and whatever its status, because the check works on the same
  // job field.
  if (kSecondBuild && m_pPrintJob && sharpening == 11) m_pPrintJob->m_eImageSharpeningLevel = sharpening;
  return status;
}

// Dereferences the job and the printer without a test, so the caller must have checked both.
void VesprinPSS::ChooseCartridges() {
  // References to the members, so a reduction outlasts the page. The refill below undoes it: a
  // slot emptied for one page but still in use gets its usual cartridge back on the next call and
  // is judged afresh.
  tagDIZCartridgeType& s1 = m_eSlot1Cartridge;
  tagDIZCartridgeType& s2 = m_eSlot2Cartridge;
  // An empty slot flagged in use holds its usual cartridge; a slot not in
  // use holds none.
  if (s1 == CT_NONE && m_fSlot1Use) s1 = CT_CMY;
  if (s2 == CT_NONE && m_fSlot2Use) s2 = CT_K;
  if (!m_fSlot1Use) s1 = CT_NONE;
  if (!m_fSlot2Use) s2 = CT_NONE;
  // The reductions apply to the colour and black pair only, so a cartridge that is alone is not
  // taken away.
  if (s1 != CT_CMY || s2 != CT_K) return;
  // One pass over the reductions, each on the values the earlier ones left:
  // repeating it could never change a pair that no test changed.
  const PrintJob& job = *m_pPrintJob;
  const Media& media = m_pPrinter->m_Media;
  const uint32_t pc = job.m_ePageCharacteristics, gs = job.m_eGrayscaleOutput;
  const bool glossy = media.m_eMediaType == MT_GLOSSY;
  if (pc == 2 && !glossy) s1 = CT_NONE;
  if (pc == 3 && (job.m_ePrintQuality == PQ_QUICK_PRINT || gs == 2) && !glossy) s1 = CT_NONE;
  if (pc == 1 && (gs == 2 || gs == 3)) s1 = CT_NONE;
  if (media.m_ePaperCharacteristics == PC_ENVELOPE) s2 = CT_NONE;
  // A plain-paper page with colour content 1 ends up with black only and so takes its mode from
  // the CT_NONE, CT_K table.
  if (media.m_eMediaType == MT_PLAIN && job.m_eColorContent == 1) s1 = CT_NONE;
}

void VesprinPSS::GenerateBinaryCMYKDescriptor() {
  // Cleared before the first return, so a page that gets no mode leaves a reset descriptor and no
  // black fade instead of the previous page's.
  ResetBinaryDescriptor();
  m_fFadeKEdgeToEdge = 0;
  if (!m_pPrinter || !m_pPrintJob) return;
  const PrintJob& job = *m_pPrintJob;
  tagPrinterSubFamily subFamily = m_ePrinterSubFamily;
  // The status can be ignored: on failure subFamily keeps the member's value it was started with,
  // at first the default 29, which is a dual-head subfamily.
  GetPrinterSubFamily(&subFamily);
  m_fDualHeadPrinting = Contains(kDualHeadSubFamilies, subFamily) ? 1 : 0;
  ApplyDualHeadSetting();
  const uint32_t format = job.m_eDIZRasterFormat;
  // Either format makes even a photo page take the first mode of a pair.
  const bool blackChannel = format == RF_RGBCONTONE_RGBMRGBM || format == RF_RGBCONTONE_RRGGBBMM;
  ChooseCartridges();

  // Must be built after ChooseCartridges, since it copies the slots as that call leaves them.
  const ModeQuery query = {m_eSlot1Cartridge, m_eSlot2Cartridge, job.m_ePrintQuality,
                           m_pPrinter->m_Media.m_eMediaType, blackChannel || job.m_ePageIntent != PI_PHOTO};
  const Mode* mode = FindVesprinMode(ChooseMode(query));
  if (!mode) return;
  WriteBinaryDescriptor(BagRow(*mode), m_eSlot1Cartridge, m_eSlot2Cartridge);
  m_fFadeKEdgeToEdge = mode->fadeK;
}

}  // namespace

namespace FACTORY {

void* PSSVesprinFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"PSS", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  // The step through PSSBase* matters because void* drops the type: the receiver must convert back
  // to exactly PSSBase*. If memory runs out, the nothrow new gives null and the casts keep it
  // null.
  return static_cast<void*>(static_cast<PSSBase*>(new (std::nothrow) VesprinPSS()));
}

}  // namespace FACTORY
