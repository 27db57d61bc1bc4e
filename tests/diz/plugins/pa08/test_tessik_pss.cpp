// The Tessik swath setup, driven directly and in the engine core's call
// order; the print-mode choice against the tables in data/.
#include <diz/media.h>
#include <diz/printer.h>
#include <diz/printjob.h>
#include <gtest/gtest.h>
#include <tessik/tessikpss.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pssfixture.h"

namespace {

// Exposes the state and the hook; a sub-family other than 0 replaces the
// printer table's answer, for sub-families no served printer has (a
// negative one makes the lookup fail).
class ProbedPSS : public PSS {
 public:
  // The sub-family kept in the object. It reads 14 before the first lookup, and the tests use it
  // to see that a refused lookup stores nothing.
  unsigned StoredSubFamily() const { return m_ePrinterSubFamily; }
  // Runs the mode choice alone, without the checks that StartPage puts around it, so a test can
  // hand it media and qualities those checks would have changed or refused.
  void Generate() { GenerateBinaryCMYKDescriptor(); }
  // Gives the stored amounts in the order top, bottom, left, right. GetOverSprays answers in
  // another order: top, left, bottom, right.
  void Sprays(unsigned (&v)[4]) const {
    const unsigned values[4] = {m_b4OverSprayTop, m_b4OverSprayBottom, m_b4OverSprayLeft, m_b4OverSprayRight};
    std::copy(values, values + 4, v);
  }
  // The injected answers stand in for the base lookup completely. They do not touch
  // m_ePrinterSubFamily, and the failing one returns 49 without writing to the caller's variable,
  // as the base does for a printer it does not serve.
  unsigned GetPrinterSubFamily(tagPrinterSubFamily* subFamily) override {
    if (injected == 0) return PSS::GetPrinterSubFamily(subFamily);
    if (injected < 0) return 49;
    *subFamily = static_cast<tagPrinterSubFamily>(injected);
    return DIZ_SUCCESS;
  }
  int injected = 0;
};

// The default page is of printer 255 (group A), with no margins.
struct Page : pssdrive::PageSettings {
  Page() { printerId = 255; }
};

using Bag = PssBag;

// Rows of a CSV file in data/, comment lines and the header left out.
std::vector<std::vector<std::string>> ReadCsv(const char* name) {
  // A file that cannot be opened gives no rows rather than an error, so a caller that loops over
  // the result has to check its size.
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(std::string(CVN_TEST_DATA_DIR) + "/" + name);
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The header is the first line that is neither blank nor a comment, wherever it stands in the
    // file.
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
    // getline yields no cell after a final comma: "a,b," gives two cells, and this adds the empty
    // third. The choice table needs it, because its last column may be empty and is still read as
    // cell 8.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    rows.push_back(cells);
  }
  return rows;
}

// The 17 keys in the order in which the descriptor holds them. The construction test compares them
// index by index, so moving one here breaks it.
const char* const kBagKeys[] = {"CMYKBinaryDescriptor",    "FileType",          "NumberOfPlanes",
                                "Slot1Type",               "Slot1VerticalRes",  "Slot1HorizontalRes",
                                "Slot1VerticalInputRes",   "Slot1HorizontalInputRes",
                                "Slot1NumPasses",          "Slot1NumberOfPlanes",
                                "Slot2Type",               "Slot2VerticalRes",  "Slot2HorizontalRes",
                                "Slot2VerticalInputRes",   "Slot2HorizontalInputRes",
                                "Slot2NumPasses",          "Slot2NumberOfPlanes"};

// One row of the mode file. The fade value stays outside the bag because the object reports it
// through an option getter and not through its descriptor.
struct ModeRow {
  Bag bag;  // slot types left out
  unsigned fadeK;
};

// The mode table, keyed by descriptor.
const std::map<unsigned, ModeRow>& Modes() {
  // Read once, at the first call, and shared by the tests after that. Callers get a const
  // reference and must copy a row before changing it.
  static const std::map<unsigned, ModeRow> modes = [] {
    std::map<unsigned, ModeRow> m;
    // Column order of the file: descriptor, FileType, NumberOfPlanes, six
    // slot-1 values, six slot-2 values, FadeKEdgeToEdge.
    const char* const columns[] = {"CMYKBinaryDescriptor",  "FileType",           "NumberOfPlanes",
                                   "Slot1VerticalRes",      "Slot1HorizontalRes", "Slot1VerticalInputRes",
                                   "Slot1HorizontalInputRes", "Slot1NumPasses",   "Slot1NumberOfPlanes",
                                   "Slot2VerticalRes",      "Slot2HorizontalRes", "Slot2VerticalInputRes",
                                   "Slot2HorizontalInputRes", "Slot2NumPasses",   "Slot2NumberOfPlanes"};
    for (const auto& cells : ReadCsv("tessik-modes.csv")) {
      ModeRow row;
      // Cells 0 to 14 go into the bag under the column names and cell 15 is the fade value. stoul
      // throws on an empty cell, so each of the 16 must hold a number.
      for (size_t i = 0; i < 15; ++i) row.bag[columns[i]] = static_cast<uint32_t>(std::stoul(cells[i]));
      row.fadeK = static_cast<unsigned>(std::stoul(cells[15]));
      m[row.bag["CMYKBinaryDescriptor"]] = row;
    }
    return m;
  }();
  return modes;
}

// The bag a mode must leave: its row with the effective cartridge pair.
Bag ExpectedBag(unsigned descriptor, uint32_t type1, uint32_t type2) {
  // A copy, so that setting the slot types leaves the shared table alone. at() throws for a
  // descriptor the mode file lacks, which fails the test instead of comparing with an empty row.
  Bag bag = Modes().at(descriptor).bag;
  bag["Slot1Type"] = type1;
  bag["Slot2Type"] = type2;
  return bag;
}

// The descriptor of an object that has no mode: descriptor 1 with both slots empty. It is expected
// after construction and after a refused page.
Bag ResetBag() { return ExpectedBag(1, CT_NONE, CT_NONE); }

class TessikPSSTest : public PSSFixture<ProbedPSS> {
 protected:
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next call reads the file. Truncating drops the keys of an earlier configuration.
  void WriteConfig(const char* text) { std::ofstream(configFile, std::ios::trunc) << text; }
};

// Each served printer with its sub-family and dual-head option, then the identifiers that are
// refused. Several printers share a sub-family, for example 268, 271, 284 and 20775 with 32.
TEST_F(TessikPSSTest, PrintersSubFamiliesAndDualHead) {
  const struct {
    uint32_t id;
    unsigned subFamily, dualHead;
  } printers[] = {
      {69, 8, 1},     {142, 5, 0},    {147, 6, 0},    {151, 7, 1},    {152, 8, 1},    {158, 10, 1},
      {178, 12, 0},   {185, 30, 1},   {208, 31, 1},   {237, 33, 1},   {255, 14, 1},   {266, 41, 1},
      {268, 32, 1},   {271, 32, 1},   {284, 32, 1},   {312, 31, 1},   {336, 34, 1},   {337, 34, 1},
      {20745, 6, 0},  {20752, 11, 1}, {20753, 9, 1},  {20759, 30, 1}, {20775, 32, 1}, {20787, 30, 1},
  };
  // 99 is no answer from the table, so finding it unchanged after a failed call proves that
  // nothing was written.
  tagPrinterSubFamily sub = static_cast<tagPrinterSubFamily>(99);
  EXPECT_EQ(1u, pss.GetPrinterSubFamily(&sub));  // no printer record yet
  EXPECT_EQ(99u, sub);
  EXPECT_EQ(14u, pss.StoredSubFamily());
  for (const auto& p : printers) {
    SCOPED_TRACE(p.id);
    EXPECT_EQ(0u, pss.ValidatePrinterID(p.id));
    Page page;
    page.printerId = p.id;
    // A new object for each printer, so that the stored sub-family can only come from this
    // printer's own lookup.
    ProbedPSS object;
    ASSERT_EQ(0u, Run(page, object));
    EXPECT_EQ(0u, object.GetPrinterSubFamily(&sub));
    EXPECT_EQ(p.subFamily, sub);
    EXPECT_EQ(p.subFamily, object.StoredSubFamily());
    EXPECT_EQ(p.dualHead, Option(object, &PSSBase::GetDualPrintingOption));
  }

  // Refused: 49, nothing stored, the caller's variable untouched.
  pss.SetPrinter(&printer);
  printer.m_b4PrinterID = 255;
  ASSERT_EQ(0u, pss.GetPrinterSubFamily(&sub));
  // Besides 0 and the highest value, these lie next to served identifiers: 68 and 70 around 69,
  // 256 after 255, 267 between 266 and 268, 20746 after 20745. A lookup by range instead of by
  // exact match would accept some of them.
  for (uint32_t id : {0u, 68u, 70u, 256u, 267u, 20746u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(49u, pss.ValidatePrinterID(id));
    printer.m_b4PrinterID = id;
    sub = static_cast<tagPrinterSubFamily>(99);
    EXPECT_EQ(49u, pss.GetPrinterSubFamily(&sub));
    EXPECT_EQ(99u, sub);
    EXPECT_EQ(14u, pss.StoredSubFamily());
  }
  // The printer record still holds 0xFFFFFFFF, which alone would give 49. The answer 1 shows that
  // the null pointer is checked before the identifier.
  EXPECT_EQ(1u, pss.GetPrinterSubFamily(nullptr));

  Printer fresh;
  ProbedPSS refused;
  EXPECT_EQ(49u, pssdrive::StartDocument(refused, fresh, job, framework, configFile, 267));
  // The refused start must not leave 267 in the printer record.
  EXPECT_EQ(0xFFFFFFFFu, fresh.m_b4PrinterID);
}

TEST_F(TessikPSSTest, ConstructionClassNamesAndOptions) {
  EXPECT_EQ(ResetBag(), CurrentBag());
  ZYTA::PROPERTIES copy;
  pss.GetBinaryCMYKDescriptor(&copy);
  // The copy is checked by position as well as by name, since GetKey(i) depends on the order in
  // which the properties were added.
  for (unsigned short i = 0; i < 17; ++i) EXPECT_STREQ(kBagKeys[i], copy.GetKey(i));

  // Names are there before Initialize, which changes nothing.
  EXPECT_EQ(0u, pss.Initialize());
  ZYTA::PROPERTIES names;
  pssdrive::DocumentNames(pss, names);
  EXPECT_STREQ("BrackwenCoCo", names.GetValue("CoCoClassName"));
  EXPECT_STREQ("BrackwenMovement", names.GetValue("MovementManagerClassName"));
  EXPECT_STREQ("TessikPMI", names.GetValue("PrintModeInfoClassName"));
  EXPECT_STREQ("MarrowenPrinterCommand", names.GetValue("PrinterCommandClassName"));
  EXPECT_STREQ("BrackwenDotManagement", names.GetValue("DotManagementClassName"));

  // These getters share one signature, which lets a single loop of member pointers cover them. All
  // are 0 until a page or a configuration file sets them.
  for (auto get : {&PSSBase::GetBuildSwaths, &PSSBase::GetSendRGB, &PSSBase::GetAzurline,
                   &PSSBase::GetDualPrintingOption, &PSSBase::GetFadeKEdgeToEdgeOption})
    EXPECT_EQ(0u, Option(get));
  tagDIZCompressionType compression = 0;
  EXPECT_EQ(0u, pss.GetCompressionType(&compression));
  EXPECT_EQ(3u, compression);
  tagPrinterFamily family = PF_NOT_SET;
  pss.GetPrinterFamily(&family);
  EXPECT_EQ(5u, family);
  for (tagDIZCartridgeLocationType slot : {CL_SLOT1, CL_SLOT2}) {
    tagCartridgeFamily cartridges = CF_NOT_SET;
    EXPECT_EQ(0u, pss.GetCartridgeFamily(slot, &cartridges));
    EXPECT_EQ(6u, cartridges);
    tagPrintDirection direction = PD_DEFAULT;
    EXPECT_EQ(0u, pss.GetPrintDirection(slot, &direction));
    EXPECT_EQ(PD_DEFAULT, direction);
  }
}

// The family's limits and lists, as the shared printer-settings check sees
// them (600 dpi: limits doubled).
TEST_F(TessikPSSTest, PrinterSettingsAgainstTheTessikLimits) {
  // Each case changes one setting of the default page, so the expected status belongs to that
  // setting alone. The lambdas capture nothing, which is what lets them convert to the plain
  // function pointer.
  struct Case {
    const char* name;
    void (*change)(Page&);
    unsigned status;
  };
  // The limits come in pairs, the last accepted value and the first refused one: 225 per 300 dpi
  // is 450 at 600 dpi, so 450 passes and 451 gives 17. The other statuses are 16 for the left
  // margin, 23 for media and paper, 24 for the tray and 29 for a cartridge.
  static const Case cases[] = {
      {"accepted", [](Page&) {}, 0},
      {"top margin 225 per 300 dpi", [](Page& p) { p.top = 450; }, 0},
      {"top margin above", [](Page& p) { p.top = 451; }, 17},
      {"top margin -30 per 300 dpi", [](Page& p) { p.top = -60; }, 0},
      {"top margin below", [](Page& p) { p.top = -61; }, 17},
      {"left margin 2580 per 300 dpi", [](Page& p) { p.left = 5160; }, 0},
      {"left margin above", [](Page& p) { p.left = 5161; }, 16},
      {"tray 2", [](Page& p) { p.tray = PT_TRAY2; }, 0},
      {"manual tray", [](Page& p) { p.tray = PT_MANUAL; }, 24},
      {"media 18", [](Page& p) { p.media = 18; }, 0},
      {"media 19", [](Page& p) { p.media = 19; }, 23},
      {"paper characteristics 20", [](Page& p) { p.paper = 20; }, 0},
      {"paper characteristics 21", [](Page& p) { p.paper = 21; }, 23},
      {"quality 5 maps to 2", [](Page& p) { p.quality = 5; }, 0},
      {"black cartridge in slot 1", [](Page& p) { p.slot1 = CT_K; }, 29},
      {"pigmented colour in slot 1", [](Page& p) { p.slot1 = CT_CMY_PIGMENTED; }, 29},
      {"photo cartridge in slot 2", [](Page& p) { p.slot2 = CT_Kcm; }, 0},
      {"colour cartridge in slot 2", [](Page& p) { p.slot2 = CT_CMY; }, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    c.change(page);
    Apply(page);
    pss.SetPrinter(&printer);
    pss.SetPrintJob(&job);
    // Mapping comes first because it writes the job's print quality, which a request for 5 turns
    // into 2.
    ASSERT_EQ(0u, pss.MapRequestedPrintQuality());
    EXPECT_EQ(c.status, pss.VerifyPrinterSettings());
  }
}

TEST_F(TessikPSSTest, QualityMapping) {
  EXPECT_EQ(1u, pss.MapRequestedPrintQuality());  // no records
  pss.SetPrinter(&printer);
  EXPECT_EQ(1u, pss.MapRequestedPrintQuality());
  pss.SetPrintJob(&job);
  // Requests 1 to 4 are taken over and 5 becomes 2. Anything else leaves the quality as it was, so
  // {0, 3, 3} keeps 3. Where a change is expected, the earlier value differs from the result, so a
  // call that does nothing would fail.
  const struct {
    uint32_t requested, before, after;
  } cases[] = {{5, 3, 2}, {1, 3, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}, {0, 3, 3}, {6, 4, 4}, {99, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    printer.m_Media.m_eMediaType = MT_GLOSSY;  // quality 5 is 2 whatever the media
    job.m_eRequestedPrintQuality = static_cast<tagDIZOutputPrintQualityType>(c.requested);
    job.m_ePrintQuality = static_cast<tagDIZOutputPrintQualityType>(c.before);
    EXPECT_EQ(0u, pss.MapRequestedPrintQuality());
    EXPECT_EQ(c.after, job.m_ePrintQuality);
  }
}

TEST_F(TessikPSSTest, ConfigurationFile) {
  const struct {
    const char* name;
    const char* text;  // null: no file
    unsigned status, buildSwaths, azurline;
  } cases[] = {
      {"debugging off ignores the keys", "[Configuration]\nUseDebugSettings=0\nBuildSwaths=1\nAzurline=2\n", 0, 0, 0},
      {"debugging on reads them", "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\nAzurline=2\n", 0, 1, 2},
      {"debugging on without the keys", "[Configuration]\nUseDebugSettings=1\n", 0, 0, 0},
      {"no file", nullptr, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file of the case before, so that a null text really means that there is no file.
    std::remove(configFile.c_str());
    if (c.text) WriteConfig(c.text);
    ProbedPSS object;
    // SetConfigFile takes a writable character pointer, hence the local copy of the path.
    std::string path = configFile;
    EXPECT_EQ(c.status, object.SetConfigFile(&path[0]));
    EXPECT_EQ(c.buildSwaths, Option(object, &PSSBase::GetBuildSwaths));
    EXPECT_EQ(c.azurline, Option(object, &PSSBase::GetAzurline));
    // ReadConfigFile answers 1 for success, the reverse of the status calls, where 0 is success.
    // It succeeds here also with debugging off and with no file at the start.
    EXPECT_EQ(1, object.ReadConfigFile());
  }
  // The file gone after the start: a debugging run cannot read it again.
  WriteConfig("[Configuration]\nUseDebugSettings=1\n");
  ProbedPSS object;
  std::string path = configFile;
  ASSERT_EQ(0u, object.SetConfigFile(&path[0]));
  std::remove(configFile.c_str());
  EXPECT_EQ(0, object.ReadConfigFile());
}

TEST_F(TessikPSSTest, RasterExpansionAndOverSprays) {
  // The expected amounts stand in the order top, left, bottom, right. They follow the resolution:
  // printer 255 has 10, 16, 34, 32 at 300 dpi and 20, 32, 68, 64 at 600. Expansion is a separate
  // answer, 1 only for glossy media with the colour head in use, so plain paper on printer 151
  // gives 0 and still gets that printer's side amounts.
  struct Case {
    const char* name;
    uint32_t printerId, media, use1, h;
    int injected;
    unsigned expand, top, left, bottom, right;
  };
  static const Case cases[] = {
      {"237 (33) glossy at 300", 237, 3, 1, 300, 0, 1, 12, 12, 12, 12},
      {"237 (33) glossy at 600", 237, 3, 1, 600, 0, 1, 24, 24, 24, 24},
      {"69 (8) glossy at 300", 69, 3, 1, 300, 0, 1, 10, 24, 34, 24},
      {"255 glossy at 600", 255, 3, 1, 600, 0, 1, 20, 32, 68, 64},
      {"255 raw glossy code 8", 255, 8, 1, 300, 0, 1, 10, 16, 34, 32},
      {"255 glossy, colour head not in use", 255, 3, 0, 300, 0, 0, 10, 16, 34, 32},
      {"151 (7) plain changes the sides all the same", 151, 1, 1, 300, 0, 0, 10, 24, 34, 24},
      {"255 coated", 255, 2, 1, 300, 0, 0, 10, 16, 34, 32},
      {"255 transparency", 255, 4, 1, 300, 0, 0, 10, 16, 34, 32},
      {"sub-family 13", 255, 3, 1, 300, 13, 1, 10, 24, 34, 24},
      {"sub-family 23", 255, 3, 1, 300, 23, 1, 10, 24, 34, 24},
      {"sub-family 28", 255, 3, 1, 300, 28, 1, 10, 24, 34, 24},
      {"sub-family 35", 255, 3, 1, 300, 35, 1, 10, 24, 34, 24},
      {"sub-family 15", 255, 3, 1, 300, 15, 1, 10, 16, 34, 32},
      {"failed lookup leaves the amounts", 255, 3, 1, 300, -1, 1, 10, 16, 34, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbedPSS object;
    // Set before the first call that looks up the sub-family. The printer identifier stays a
    // served one, so only the lookup's answer changes.
    object.injected = c.injected;
    Page page;
    page.printerId = c.printerId;
    page.media = c.media;
    page.use1 = c.use1;
    page.h = page.v = c.h;
    Apply(page);
    printer.m_b4PrinterID = c.printerId;
    object.SetPrinter(&printer);
    object.SetPrintJob(&job);
    unsigned expand = 99;
    // This call comes before GetOverSprays because it also stores the amounts that belong to the
    // sub-family. In the other order the amounts would still be those of the construction.
    EXPECT_EQ(0u, object.GetExpandEdgeToEdgeRasters(&expand));
    EXPECT_EQ(c.expand, expand);
    unsigned top = 0, left = 0, bottom = 0, right = 0;
    ASSERT_EQ(0u, object.GetOverSprays(&top, &left, &bottom, &right));
    EXPECT_EQ(c.top, top);
    EXPECT_EQ(c.left, left);
    EXPECT_EQ(c.bottom, bottom);
    EXPECT_EQ(c.right, right);
  }

  // The amounts stay for the document: a later call for a printer without
  // a change of its own keeps them.
  ProbedPSS object;
  Page page;
  page.printerId = 237;
  Apply(page);
  printer.m_b4PrinterID = 237;
  object.SetPrinter(&printer);
  object.SetPrintJob(&job);
  unsigned expand = 0;
  object.GetExpandEdgeToEdgeRasters(&expand);
  // The same object now serves printer 255, which has no amounts of its own, so the ones stored
  // for 237 must survive the second call.
  printer.m_b4PrinterID = 255;
  object.GetExpandEdgeToEdgeRasters(&expand);
  unsigned sprays[4];
  object.Sprays(sprays);
  // In the order of Sprays this is top 24, bottom 0, left 24, right 0. GetOverSprays reports 24 on
  // all four sides for this printer at 600 dpi, so the stored figures are not simply the reported
  // ones.
  EXPECT_EQ((std::vector<unsigned>{24, 0, 24, 0}), std::vector<unsigned>(sprays, sprays + 4));

  ProbedPSS lone;
  // Status 1 comes back as long as either record is missing, and also for a null output once both
  // are there.
  EXPECT_EQ(1u, lone.GetExpandEdgeToEdgeRasters(&expand));
  lone.SetPrinter(&printer);
  EXPECT_EQ(1u, lone.GetExpandEdgeToEdgeRasters(&expand));
  lone.SetPrintJob(&job);
  EXPECT_EQ(1u, lone.GetExpandEdgeToEdgeRasters(nullptr));
}

// Every cell of the choice tables through the shared checks, for a printer
// of each group and printer 266, with and without a black plane and photo
// intent: the descriptor of the table, the whole row of that mode, the
// effective pair, and fade-black exactly for the modes that print slot 2.
TEST_F(TessikPSSTest, ChoiceTablesThroughValidation) {
  // One printer for each of the three group columns, and 266, which reads column 6 like 268 except
  // where the file gives it a descriptor of its own.
  const struct {
    uint32_t id;
    size_t column;  // A, B, C in the file
    bool draftPrinter;
  } printers[] = {{255, 5, false}, {268, 6, false}, {69, 7, false}, {266, 6, true}};
  std::map<unsigned, unsigned> reached;
  const auto cells = ReadCsv("tessik-choice.csv");
  // Guards the loop below: with a missing data file there would be no rows, and the loop would
  // pass without checking anything.
  ASSERT_EQ(100u, cells.size());
  for (const auto& cell : cells) {
    const auto slot1 = static_cast<tagDIZCartridgeType>(std::stoul(cell[0]));
    const auto slot2 = static_cast<tagDIZCartridgeType>(std::stoul(cell[1]));
    const uint32_t quality = static_cast<uint32_t>(std::stoul(cell[2]));
    const uint32_t media = static_cast<uint32_t>(std::stoul(cell[3]));
    const std::string& variant = cell[4];
    for (const auto& p : printers) {
      for (bool blackPlane : {false, true}) {
        for (uint32_t intent : {PI_GRAPHIC, PI_PHOTO}) {
          // The four combinations of black plane and intent are split by the row's variant. A
          // "photo-noblack" row runs only for photo intent without a black plane, an "other" row
          // for the remaining three, and a row with any other variant for all four.
          const bool photoNoBlack = intent == PI_PHOTO && !blackPlane;
          if (variant == "other" && photoNoBlack) continue;
          if (variant == "photo-noblack" && !photoNoBlack) continue;
          std::ostringstream trace;
          trace << "pair " << slot1 << "," << slot2 << " quality " << quality << " media " << media << " printer "
                << p.id << " black plane " << blackPlane << " intent " << intent;
          SCOPED_TRACE(trace.str());
          Page page;
          page.printerId = p.id;
          page.slot1 = slot1;
          page.slot2 = slot2;
          // The flags must follow the pair. An empty slot flagged as in use is taken to hold
          // colour or black, which would change the pair the row is about.
          page.use1 = slot1 != CT_NONE;
          page.use2 = slot2 != CT_NONE;
          page.quality = quality;
          page.media = media;
          page.intent = intent;
          page.format = blackPlane ? RF_RGBCONTONE_RGBMRGBM : RF_RGBCONTONE_RGBRGB;
          // Quality 1 is run at 300 dpi and the others at 600.
          page.h = page.v = quality == 1 ? 300 : 600;
          ProbedPSS object;
          ASSERT_EQ(0u, Run(page, object));
          const std::string& own = cell[8];
          // Cell 8 is printer 266's own descriptor and may be empty, in which case the group
          // column applies. The other printers ignore it.
          const unsigned descriptor =
              static_cast<unsigned>(std::stoul(p.draftPrinter && !own.empty() ? own : cell[p.column]));
          // The pair expected here is the requested one, so these rows also show that no cartridge
          // is dropped for an ordinary page.
          EXPECT_EQ(ExpectedBag(descriptor, slot1, slot2), BagOf(object));
          EXPECT_EQ(Modes().at(descriptor).fadeK, Option(object, &PSSBase::GetFadeKEdgeToEdgeOption));
          ++reached[descriptor];
        }
      }
    }
  }
  // Between them the cells reach every mode but "none".
  EXPECT_EQ(Modes().size() - 1, reached.size());
  EXPECT_EQ(0u, reached.count(1));
}

// The cartridges a page prints with, rule by rule, and the examples the
// choice is known by.
TEST_F(TessikPSSTest, EffectiveCartridges) {
  // In the two type columns 1 is an empty slot, 2 the photo cartridge, 3 black and 4 colour. An
  // unchanged page has colour and black on plain paper at quality 2 with printer 255 and gives
  // 127.
  struct Case {
    const char* name;
    void (*change)(Page&);
    unsigned descriptor;
    uint32_t slot1Type, slot2Type;
  };
  // The rules depend on their order. An envelope alone turns the pair 4,3 into 4,1 and gives 130.
  // With grayscale 2 as well, colour is dropped first and leaves 1,3, so the envelope rule no
  // longer finds both cartridges, black stays and the result is 123.
  static const Case cases[] = {
      {"colour + black, plain, quality 1", [](Page& p) { p.quality = 1, p.h = p.v = 300; }, 126, 4, 3},
      {"printer 266: quality 1 plain", [](Page& p) { p.printerId = 266, p.quality = 1, p.h = p.v = 300; }, 4, 4, 3},
      {"quality 2 plain", [](Page&) {}, 127, 4, 3},
      {"quality 3 plain", [](Page& p) { p.quality = 3; }, 128, 4, 3},
      {"quality 4 plain", [](Page& p) { p.quality = 4; }, 128, 4, 3},
      {"empty slot 1 flagged in use holds colour",
       [](Page& p) { p.slot1 = CT_NONE, p.quality = 3; }, 128, 4, 3},
      {"empty slot 2 flagged in use holds black", [](Page& p) { p.slot2 = CT_NONE; }, 127, 4, 3},
      {"black alone on glossy at quality 4",
       [](Page& p) { p.slot1 = CT_NONE, p.use1 = 0, p.media = 3, p.quality = 4; }, 79, 1, 3},
      {"colour + photo on glossy at quality 4, group A",
       [](Page& p) { p.slot2 = CT_Kcm, p.media = 3, p.quality = 4; }, 85, 4, 2},
      {"colour + photo on glossy at quality 4, group B",
       [](Page& p) { p.printerId = 268, p.slot2 = CT_Kcm, p.media = 3, p.quality = 4; }, 118, 4, 2},
      {"colour + photo on glossy at quality 4, group C",
       [](Page& p) { p.printerId = 69, p.slot2 = CT_Kcm, p.media = 3, p.quality = 4; }, 120, 4, 2},
      {"transparency, photo intent, no black plane", [](Page& p) { p.media = 4, p.intent = PI_PHOTO; }, 49, 4, 3},
      {"transparency, graphic intent", [](Page& p) { p.media = 4; }, 50, 4, 3},
      {"transparency, black plane, photo intent",
       [](Page& p) { p.media = 4, p.intent = PI_PHOTO, p.format = RF_RGBCONTONE_RRGGBBMM; }, 50, 4, 3},
      {"envelope drops the black cartridge", [](Page& p) { p.paper = PC_ENVELOPE; }, 130, 4, 1},
      {"colour content 1 on plain drops colour", [](Page& p) { p.content = 1; }, 123, 1, 3},
      {"colour content 1 on coated keeps colour", [](Page& p) { p.content = 1, p.media = 2; }, 50, 4, 3},
      {"page characteristics 2 off glossy", [](Page& p) { p.pageChar = 2, p.media = 2; }, 48, 1, 3},
      {"page characteristics 2 on glossy keeps colour",
       [](Page& p) { p.pageChar = 2, p.media = 3; }, 93, 4, 3},
      {"page characteristics 3 at quality 1",
       [](Page& p) { p.pageChar = 3, p.media = 2, p.quality = 1, p.h = p.v = 300; }, 122, 1, 3},
      {"page characteristics 3, grayscale 2", [](Page& p) { p.pageChar = 3, p.media = 2, p.gray = 2; }, 48, 1, 3},
      {"page characteristics 3 in colour", [](Page& p) { p.pageChar = 3, p.media = 2; }, 50, 4, 3},
      {"page characteristics 3 on glossy", [](Page& p) { p.pageChar = 3, p.media = 3, p.gray = 2; }, 93, 4, 3},
      {"grayscale 3 drops colour even on glossy", [](Page& p) { p.gray = 3, p.media = 3; }, 124, 1, 3},
      {"grayscale 2 with page characteristics 4 keeps colour", [](Page& p) { p.gray = 2, p.pageChar = 4; }, 127, 4, 3},
      {"grey page first: the envelope then finds no colour + black",
       [](Page& p) { p.gray = 2, p.paper = PC_ENVELOPE; }, 123, 1, 3},
      {"slot 2 not in use", [](Page& p) { p.use2 = 0; }, 130, 4, 1},
      {"slot 1 not in use", [](Page& p) { p.use1 = 0; }, 123, 1, 3},
      {"media class 10 prints glossy colour modes", [](Page& p) { p.media = 10; }, 93, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    c.change(page);
    ProbedPSS object;
    ASSERT_EQ(0u, Run(page, object));
    EXPECT_EQ(ExpectedBag(c.descriptor, c.slot1Type, c.slot2Type), BagOf(object));
  }
}

TEST_F(TessikPSSTest, PagesWithoutAMode) {
  // A photo cartridge alone: refused, reset bag, no fade.
  Page photoAlone;
  photoAlone.slot1 = CT_NONE;
  // Slot 1 must also be marked as not in use. Empty but flagged, it would count as a colour
  // cartridge and the page would be accepted.
  photoAlone.use1 = 0;
  photoAlone.slot2 = CT_Kcm;
  EXPECT_EQ(1u, Run(photoAlone));
  EXPECT_EQ(ResetBag(), CurrentBag());
  EXPECT_EQ(0u, Option(&PSSBase::GetFadeKEdgeToEdgeOption));
  // The dual-head option is worked out even though the page itself is refused.
  EXPECT_EQ(1u, Option(&PSSBase::GetDualPrintingOption));

  // After a good page the refused one inherits nothing.
  Page good;
  good.slot2 = CT_Kcm;
  ASSERT_EQ(0u, Run(good));
  // Makes sure that the fade option is set before the refused page, so that the 0 checked
  // afterwards shows it was cleared.
  ASSERT_EQ(1u, Option(&PSSBase::GetFadeKEdgeToEdgeOption));
  Apply(photoAlone);
  EXPECT_EQ(1u, pssdrive::StartPage(pss));
  EXPECT_EQ(ResetBag(), CurrentBag());
  EXPECT_EQ(0u, Option(&PSSBase::GetFadeKEdgeToEdgeOption));

  // The hook on its own: media and qualities outside its tables.
  const struct {
    const char* name;
    uint32_t media, quality;
  } direct[] = {{"media 10", 10, 2}, {"media 7", 7, 2}, {"quality 5", 1, 5}, {"quality 0", 1, 0}};
  for (const auto& d : direct) {
    SCOPED_TRACE(d.name);
    // Repeated for each case, so that the hook starts from a filled descriptor and has something
    // to reset.
    ASSERT_EQ(0u, Run(good));
    printer.m_Media.m_eMediaType = static_cast<tagDIZMediaType>(d.media);
    job.m_ePrintQuality = static_cast<tagDIZOutputPrintQualityType>(d.quality);
    pss.Generate();
    EXPECT_EQ(ResetBag(), CurrentBag());
    EXPECT_EQ(0u, Option(&PSSBase::GetFadeKEdgeToEdgeOption));
  }

  // A printer whose sub-family cannot be found has no modes.
  ProbedPSS unknown;
  ASSERT_EQ(0u, Run(good, unknown));
  // Injected only after a good page: the failed lookup must wipe a mode that the object already
  // had.
  unknown.injected = -1;
  EXPECT_EQ(1u, pssdrive::StartPage(unknown));
  EXPECT_EQ(ResetBag(), BagOf(unknown));
  EXPECT_EQ(0u, Option(unknown, &PSSBase::GetFadeKEdgeToEdgeOption));

  // Without records the hook writes the reset bag and changes no option.
  ProbedPSS lone;
  lone.Generate();
  EXPECT_EQ(ResetBag(), BagOf(lone));
  EXPECT_EQ(1u, lone.VerifyJobSettings());
}

// Sub-families no served printer has: their group and dual-head choice.
TEST_F(TessikPSSTest, InjectedSubFamilies) {
  // Group and dual head are separate choices. Sub-families 13, 23 and 35 get descriptor 81 just as
  // 7 does, but 7 has dual head and they do not. Sub-family 15 gets 93, the mode that printer 255
  // uses for media class 10.
  const struct {
    int subFamily;
    unsigned descriptor, dualHead;  // colour alone on glossy at quality 2
  } cases[] = {{15, 93, 0}, {13, 81, 0}, {23, 81, 0}, {35, 81, 0}, {41, 65, 1}, {7, 81, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subFamily);
    Page page;
    page.slot2 = CT_NONE;
    page.use2 = 0;
    page.media = 3;
    ProbedPSS object;
    // The page keeps printer 255, which passes the identifier check, so the descriptor and the
    // dual-head value can differ between cases only through this number.
    object.injected = c.subFamily;
    ASSERT_EQ(0u, Run(page, object));
    EXPECT_EQ(ExpectedBag(c.descriptor, 4, 1), BagOf(object));
    EXPECT_EQ(c.dualHead, Option(object, &PSSBase::GetDualPrintingOption));
  }
}

TEST_F(TessikPSSTest, DualHeadForcedByTheDebugConfiguration) {
  WriteConfig("[Configuration]\nUseDebugSettings=1\nDualHeadPrinting=0\n");
  // The first three have dual head by their sub-family, so 0 must come from the file. Printer 142
  // has none to begin with and must stay at 0.
  for (uint32_t id : {255u, 69u, 266u, 142u}) {
    SCOPED_TRACE(id);
    Page page;
    page.printerId = id;
    ProbedPSS object;
    ASSERT_EQ(0u, Run(page, object));
    EXPECT_EQ(0u, Option(object, &PSSBase::GetDualPrintingOption));
  }
  // Read again at every page; a missing key keeps the computed value.
  ASSERT_EQ(0u, Run(Page()));
  // The file changes between two pages of the same object. The 7 comes back as it is, so the value
  // is not reduced to 0 or 1.
  WriteConfig("[Configuration]\nUseDebugSettings=1\nDualHeadPrinting=7\n");
  ASSERT_EQ(0u, pssdrive::StartPage(pss));
  EXPECT_EQ(7u, Option(&PSSBase::GetDualPrintingOption));
  ProbedPSS fresh;
  WriteConfig("[Configuration]\nUseDebugSettings=1\n");
  Page page;
  // Printer 142 has a computed value of 0, which differs from the 7 in the earlier file.
  page.printerId = 142;
  ASSERT_EQ(0u, Run(page, fresh));
  EXPECT_EQ(0u, Option(fresh, &PSSBase::GetDualPrintingOption));

  // With debugging off the key is ignored, and printer 255 keeps its computed 1 although the file
  // says 0.
  WriteConfig("[Configuration]\nUseDebugSettings=0\nDualHeadPrinting=0\n");
  ProbedPSS plain;
  ASSERT_EQ(0u, Run(Page(), plain));
  EXPECT_EQ(1u, Option(plain, &PSSBase::GetDualPrintingOption));
}

// What the core copies into the start-page item of an edge-to-edge glossy
// page of printer 237.
TEST_F(TessikPSSTest, EdgeToEdgePageInTheCoreOrder) {
  Page page;
  page.printerId = 237;
  page.media = 3;
  page.slot2 = CT_Kcm;
  page.edgeToEdge = 1;
  // The margins start at nonzero values, so the zeros checked at the end show that starting an
  // edge-to-edge page clears them in the printer record.
  page.left = 40;
  page.top = 50;
  ASSERT_EQ(0u, Run(page));
  ZYTA::PROPERTIES descriptor, answers;
  pssdrive::PageAnswers(pss, job, descriptor, answers);
  // The values tie the separate rules together: fade is 1 because the colour and photo pair prints
  // slot 2, expansion is 1 because the page is glossy with the colour head in use, and the amounts
  // are those of printer 237 at 600 dpi.
  const Bag expected = {{"PrinterFamily", 5},
                        {"PrinterSubFamily", 33},
                        {"Compression", 3},
                        {"Slot1PrintDirection", 3},
                        {"Slot2PrintDirection", 3},
                        {"Slot1CartridgeFamily", 6},
                        {"Slot2CartridgeFamily", 6},
                        {"DualHeadPrinting", 1},
                        {"FadeKEdgeToEdge", 1},
                        {"BuildSwaths", 0},
                        {"SendRGB", 0},
                        {"Azurline", 0},
                        {"ExpandRasters", 1},
                        {"TopOverSprayPixels", 24},
                        {"LeftOverSprayPixels", 24},
                        {"BottomOverSprayPixels", 24},
                        {"RightOverSprayPixels", 24}};
  Bag actual;
  // The answers are stored as text and are turned into numbers here. Comparing whole maps also
  // fails on a property too many or too few.
  for (unsigned short i = 0; i < answers.GetNumberOfProperties(); ++i)
    actual[answers.GetKey(i)] = static_cast<uint32_t>(std::stoul(answers.GetValue(i)));
  EXPECT_EQ(expected, actual);
  EXPECT_EQ(ExpectedBag(100, 4, 2), BagOf(pss));  // group A, glossy, quality 2
  EXPECT_EQ(0, printer.m_Media.m_sb4LeftMargin);
  EXPECT_EQ(0, printer.m_Media.m_sb4TopMargin);
}

}  // namespace
