// The Vesprin swath setup as the engine core drives it, made by its factory
// in slot 16. Built once against each deliverable: with CVN_MONO_PE the
// expectations are the second build's (printer 445, sharpening level 11).
#include <diz/media.h>
#include <diz/printer.h>
#include <diz/printjob.h>
#include <diz/pssbase.h>
#include <gtest/gtest.h>
#include <mono/vesprinpss.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "cvntest/tempdir.h"
#include "pssdrive.h"

namespace {

#if defined(CVN_MONO_PE)
// Picks the expected values for the one build under test: printer 445 in the id and edge-to-edge
// tests, and the final level in the sharpening test. The rest of the expectations must hold in
// both builds.
const bool kPe = true;
#else
const bool kPe = false;
#endif

using Bag = std::map<std::string, uint32_t>;

// The modes as written down by hand: FileType, planes, slot-1 passes and
// planes, slot-2 passes and planes, horizontal resolution, vertical input
// resolution, fade K.
struct ModeRow {
  // The field order matters, because the table below fills rows by position. Row 131 reads as file
  // type 12, 4 planes, 2 passes with 3 planes in slot 1, 2 passes with 1 plane in slot 2, 1200
  // across, 1200 vertical input, fade K 1.
  uint32_t fileType, planes, passes1, planes1, passes2, planes2, h, vIn, fadeK;
};
// Keyed by descriptor. In each row planes is the sum of planes1 and planes2, and the file type
// follows it: 10 for one plane, 11 for three, 12 for four. Rows 144 and 64 are equal, so only the
// descriptor itself tells those two modes apart.
const std::map<unsigned, ModeRow> kModeRows = {
    {6, {11, 3, 1, 3, 0, 0, 300, 600, 1}},      {130, {11, 3, 2, 3, 0, 0, 1200, 1200, 0}},
    {49, {11, 3, 4, 3, 0, 0, 1200, 1200, 0}},   {143, {11, 3, 4, 3, 0, 0, 2400, 1200, 0}},
    {152, {11, 3, 6, 3, 0, 0, 1200, 1200, 0}},  {65, {11, 3, 8, 3, 0, 0, 2400, 1200, 0}},
    {7, {12, 4, 1, 3, 1, 1, 300, 600, 1}},      {131, {12, 4, 2, 3, 2, 1, 1200, 1200, 1}},
    {145, {12, 4, 4, 3, 4, 1, 2400, 1200, 1}},  {66, {12, 4, 8, 3, 8, 1, 2400, 1200, 1}},
    {5, {10, 1, 0, 0, 1, 1, 300, 600, 1}},      {132, {10, 1, 0, 0, 2, 1, 1200, 1200, 1}},
    {144, {10, 1, 0, 0, 4, 1, 2400, 1200, 1}},  {64, {10, 1, 0, 0, 4, 1, 2400, 1200, 1}},
};

// Builds the complete property set for one descriptor. The slot types are passed in because they
// follow the cartridges in use, not the mode: mode 49 has no slot-2 planes, yet slot 2 is type 3
// when black is in use and 1 when it is not.
Bag ExpectedBag(unsigned descriptor, uint32_t type1, uint32_t type2) {
  // Descriptor 1 stands for "no mode chosen" and has no table row. Its bag must hold the same 17
  // keys as the one built below, since CurrentBag takes its key list from here.
  if (descriptor == 1) {
    Bag bag;
    for (const char* key : {"NumberOfPlanes", "Slot1VerticalRes", "Slot1HorizontalRes", "Slot1VerticalInputRes",
                            "Slot1HorizontalInputRes", "Slot1NumPasses", "Slot1NumberOfPlanes", "Slot2VerticalRes",
                            "Slot2HorizontalRes", "Slot2VerticalInputRes", "Slot2HorizontalInputRes",
                            "Slot2NumPasses", "Slot2NumberOfPlanes"})
      bag[key] = 0;
    bag["CMYKBinaryDescriptor"] = 1;
    bag["FileType"] = 10;
    bag["Slot1Type"] = bag["Slot2Type"] = 1;
    return bag;
  }
  // at() throws for a descriptor without a row, so a new descriptor in a test case needs a row in
  // kModeRows first.
  const ModeRow& r = kModeRows.at(descriptor);
  // Vertical resolution is 1200 in every mode; only the vertical input resolution varies.
  // Horizontal output and input are equal, and both slots share the same figures even when one of
  // them has no planes.
  return {{"CMYKBinaryDescriptor", descriptor},
          {"FileType", r.fileType},
          {"NumberOfPlanes", r.planes},
          {"Slot1Type", type1},
          {"Slot1VerticalRes", 1200},
          {"Slot1HorizontalRes", r.h},
          {"Slot1VerticalInputRes", r.vIn},
          {"Slot1HorizontalInputRes", r.h},
          {"Slot1NumPasses", r.passes1},
          {"Slot1NumberOfPlanes", r.planes1},
          {"Slot2Type", type2},
          {"Slot2VerticalRes", 1200},
          {"Slot2HorizontalRes", r.h},
          {"Slot2VerticalInputRes", r.vIn},
          {"Slot2HorizontalInputRes", r.h},
          {"Slot2NumPasses", r.passes2},
          {"Slot2NumberOfPlanes", r.planes2}};
}

// The default page: printer 69, colour + black, plain paper in tray 2.
struct Page : pssdrive::PageSettings {
  Page() {
    printerId = 69;
    tray = PT_TRAY2;
  }
};

class VesprinPSSTest : public ::testing::Test {
 protected:
  // Besides the call by gtest before each test, some tests call this again to get a fresh setup
  // object. That replaces only pss: printer, job and the file in the scratch directory keep what
  // they held.
  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    configFile = scratch.path() + "/cfg.ini";
    // The cast relies on the factory handing out a PSSBase for the name "PSS". The unique_ptr then
    // owns the object and deletes the one it held before.
    pss.reset(static_cast<PSSBase*>(FACTORY::PSSVesprinFactory().CreateObject("PSS")));
    ASSERT_NE(nullptr, pss);
  }

  // Takes the page by value, so the resolution change for quick pages stays out of the caller's
  // copy, which can be applied again with another quality.
  void Apply(Page p) {
    // Quick pages take 300 dpi input.
    if (p.quality == PQ_QUICK_PRINT) p.h = p.v = 300;
    pssdrive::WritePage(p, printer, job);
  }

  // Returns the first status that is not a success, so StartPage is reached only after the
  // document was accepted. The result alone does not tell which of the two steps refused.
  unsigned Run(const Page& p) {
    Apply(p);
    const unsigned status = pssdrive::StartDocument(*pss, printer, job, framework, configFile, p.printerId);
    return status != DIZ_SUCCESS ? status : pssdrive::StartPage(*pss);
  }

  // Reads back the published descriptor by asking for each expected key, so the result compares
  // directly with ExpectedBag. A property outside those 17 keys goes unnoticed.
  Bag CurrentBag() {
    ZYTA::PROPERTIES copy;
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value. Zero is expected even when no mode was chosen.
    EXPECT_EQ(0u, pss->GetBinaryCMYKDescriptor(&copy));
    Bag bag;
    for (const auto& entry : ExpectedBag(1, 1, 1)) {
      // 0xDEAD is both the starting value and the default, so a missing property shows up as
      // 57005, a number that no expected bag contains.
      uint32_t value = 0xDEAD;
      copy.GetProperty(entry.first.c_str(), &value, 0xDEADu, "Standard");
      bag[entry.first] = value;
    }
    return bag;
  }

  // Opening the stream truncates the file, so a second call replaces the earlier text. The
  // temporary closes at the end of the statement, which puts the text on disk before the setup is
  // started.
  void WriteConfig(const std::string& text) { std::ofstream(configFile) << text; }

  cvntest::TempDir scratch;
  std::string configFile;
  std::unique_ptr<PSSBase> pss;
  Printer printer;
  PrintJob job;
  ZYTA::FRAMEWORK framework;
};

}  // namespace

// The name must match in full: "PSSX" begins with the right letters and still gets null.
// "VesprinPMI" is the mode class that the setup names in its document answers, but this factory
// does not make it.
TEST_F(VesprinPSSTest, FactoryAnswersOnlyPSS) {
  FACTORY::PSSVesprinFactory factory;
  EXPECT_EQ(nullptr, factory.CreateObject("PSSX"));
  EXPECT_EQ(nullptr, factory.CreateObject("VesprinPMI"));
}

TEST_F(VesprinPSSTest, DescriptorChoice) {
  const uint32_t F = RF_RGBCONTONE_RGBRGB, RGBM = RF_RGBCONTONE_RGBMRGBM, RRGGBBMM = RF_RGBCONTONE_RRGGBBMM;
  // Rows are filled by position: cartridges, in-use flags, page settings, then the expected
  // result. The use flags decide, not the cartridge found: "empty slot 1 in use" has no colour
  // cartridge but still expects mode 7 with slot type 4.
  struct Case {
    const char* what;
    tagDIZCartridgeType slot1, slot2;
    uint32_t use1, use2, quality, media, pageChar, gray, content, paper, format, intent;
    unsigned descriptor;
    // Type1 is 4 when colour ends up in use and type2 is 3 when black does; otherwise they are 1.
    // The envelope row shows a cartridge being dropped: black is installed and flagged, yet type2
    // is 1 and the mode is the three-plane 130.
    uint32_t type1, type2;
  } cases[] = {
      // Colour only.
      {"colour q1 plain", CT_CMY, CT_NONE, 1, 0, 1, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 6, 4, 1},
      {"colour q1 coated", CT_CMY, CT_NONE, 1, 0, 1, 2, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 130, 4, 1},
      {"colour q1 glossy", CT_CMY, CT_NONE, 1, 0, 1, 3, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 49, 4, 1},
      {"colour q2 plain", CT_CMY, CT_NONE, 1, 0, 2, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 130, 4, 1},
      {"colour q2 card", CT_CMY, CT_NONE, 1, 0, 2, 6, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 143, 4, 1},
      {"colour q2 glossy", CT_CMY, CT_NONE, 1, 0, 2, 3, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 152, 4, 1},
      {"colour q3 plain", CT_CMY, CT_NONE, 1, 0, 3, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 143, 4, 1},
      {"colour q4 glossy", CT_CMY, CT_NONE, 1, 0, 4, 3, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 65, 4, 1},
      // Colour + black.
      {"both q1 plain", CT_CMY, CT_K, 1, 1, 1, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 7, 4, 3},
      {"both q1 glossy", CT_CMY, CT_K, 1, 1, 1, 3, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 49, 4, 3},
      {"both q1 transparency photo", CT_CMY, CT_K, 1, 1, 1, 4, 1, 1, 3, PC_NORMAL, F, PI_PHOTO, 130, 4, 3},
      {"both q1 transparency black channel", CT_CMY, CT_K, 1, 1, 1, 4, 1, 1, 3, PC_NORMAL, RRGGBBMM, PI_PHOTO, 131, 4, 3},
      {"both q1 iron-on", CT_CMY, CT_K, 1, 1, 1, 5, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 130, 4, 3},
      {"both q2 plain", CT_CMY, CT_K, 1, 1, 2, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 131, 4, 3},
      {"both q2 coated", CT_CMY, CT_K, 1, 1, 2, 2, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 145, 4, 3},
      {"both q2 transparency photo", CT_CMY, CT_K, 1, 1, 2, 4, 1, 1, 3, PC_NORMAL, F, PI_PHOTO, 143, 4, 3},
      {"both q2 transparency photo RGBM", CT_CMY, CT_K, 1, 1, 2, 4, 1, 1, 3, PC_NORMAL, RGBM, PI_PHOTO, 145, 4, 3},
      {"both q2 transparency graphic", CT_CMY, CT_K, 1, 1, 2, 4, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 145, 4, 3},
      {"both q2 iron-on", CT_CMY, CT_K, 1, 1, 2, 5, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 143, 4, 3},
      {"both q3 plain", CT_CMY, CT_K, 1, 1, 3, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 145, 4, 3},
      {"both q3 card", CT_CMY, CT_K, 1, 1, 3, 6, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 66, 4, 3},
      {"both q4 glossy", CT_CMY, CT_K, 1, 1, 4, 3, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 65, 4, 3},
      {"both q4 transparency photo", CT_CMY, CT_K, 1, 1, 4, 4, 1, 1, 3, PC_NORMAL, F, PI_PHOTO, 65, 4, 3},
      {"both q4 transparency graphic", CT_CMY, CT_K, 1, 1, 4, 4, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 66, 4, 3},
      // Black only.
      {"black q1 plain", CT_NONE, CT_K, 0, 1, 1, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 5, 1, 3},
      {"black q2 glossy", CT_NONE, CT_K, 0, 1, 2, 3, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 144, 1, 3},
      {"black q3 plain", CT_NONE, CT_K, 0, 1, 3, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 144, 1, 3},
      {"black q4 coated", CT_NONE, CT_K, 0, 1, 4, 2, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 64, 1, 3},
      // Cartridges the page drops or an empty slot flagged in use.
      {"grey page off glossy", CT_CMY, CT_K, 1, 1, 1, 1, 2, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 5, 1, 3},
      {"grey page on glossy", CT_CMY, CT_K, 1, 1, 1, 3, 2, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 49, 4, 3},
      {"mixed page quick", CT_CMY, CT_K, 1, 1, 1, 2, 3, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 132, 1, 3},
      {"mixed page grey output", CT_CMY, CT_K, 1, 1, 2, 2, 3, 2, 3, PC_NORMAL, F, PI_GRAPHIC, 144, 1, 3},
      {"mixed page colour output", CT_CMY, CT_K, 1, 1, 2, 2, 3, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 145, 4, 3},
      {"grey output", CT_CMY, CT_K, 1, 1, 3, 1, 1, 3, 3, PC_NORMAL, F, PI_GRAPHIC, 144, 1, 3},
      {"envelope", CT_CMY, CT_K, 1, 1, 2, 2, 1, 1, 3, PC_ENVELOPE, F, PI_GRAPHIC, 130, 4, 1},
      {"plain with colour content 1", CT_CMY, CT_K, 1, 1, 2, 1, 1, 1, 1, PC_NORMAL, F, PI_GRAPHIC, 132, 1, 3},
      {"coated with colour content 1", CT_CMY, CT_K, 1, 1, 2, 2, 1, 1, 1, PC_NORMAL, F, PI_GRAPHIC, 145, 4, 3},
      {"colour not in use", CT_CMY, CT_K, 0, 1, 4, 2, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 64, 1, 3},
      {"empty slot 1 in use", CT_NONE, CT_K, 1, 1, 1, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 7, 4, 3},
      {"empty slot 2 in use", CT_CMY, CT_NONE, 1, 1, 2, 2, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 145, 4, 3},
      // Requested quality 5.
      {"quality 5 on glossy", CT_CMY, CT_K, 1, 1, 5, 3, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 65, 4, 3},
      {"quality 5 on plain", CT_CMY, CT_K, 1, 1, 5, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 131, 4, 3},
      // No mode: photo black in slot 2.
      {"photo black", CT_CMY, CT_Kcm, 1, 1, 2, 1, 1, 1, 3, PC_NORMAL, F, PI_GRAPHIC, 1, 1, 1},
  };
  // One setup object serves all rows, so each run must fully replace the previous result. The
  // closing photo-black row depends on this: it follows a row that chose mode 131 and expects the
  // zeroed bag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    p.slot1 = c.slot1;
    p.slot2 = c.slot2;
    p.use1 = c.use1;
    p.use2 = c.use2;
    p.quality = c.quality;
    p.media = c.media;
    p.pageChar = c.pageChar;
    p.gray = c.gray;
    p.content = c.content;
    p.paper = c.paper;
    p.format = c.format;
    p.intent = c.intent;
    // The 1 has two meanings here: as a descriptor it marks the row without a mode, and as a
    // status it is what Run then returns.
    EXPECT_EQ(c.descriptor == 1 ? 1u : 0u, Run(p));
    EXPECT_EQ(ExpectedBag(c.descriptor, c.type1, c.type2), CurrentBag());
    // Starts at 9, which is neither of the valid answers 0 and 1, so a call that leaves the output
    // alone fails the comparison.
    unsigned int fadeK = 9;
    EXPECT_EQ(0u, pss->GetFadeKEdgeToEdgeOption(&fadeK));
    EXPECT_EQ(c.descriptor == 1 ? 0u : kModeRows.at(c.descriptor).fadeK, fadeK);
  }
}

// Starts a valid document, then spoils one field and checks which status the verification gives:
// 23 for media or paper, 24 for the tray, 29 for a cartridge in the wrong slot.
TEST_F(VesprinPSSTest, PrinterSettingsRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. The casts inside
    // them let a row store numbers that need not have a named enumerator.
    void (*change)(Printer&, PrintJob&);
    unsigned status;
  } cases[] = {
      {"media class 11", [](Printer& p, PrintJob&) { p.m_Media.m_eMediaType = static_cast<tagDIZMediaType>(11); }, 23},
      {"tray 1", [](Printer& p, PrintJob&) { p.m_Media.m_ePaperTray = static_cast<tagDIZPaperTrayLocationType>(1); },
       24},
      {"tray 4", [](Printer& p, PrintJob&) { p.m_Media.m_ePaperTray = static_cast<tagDIZPaperTrayLocationType>(4); },
       24},
      {"paper 21",
       [](Printer& p, PrintJob&) {
         p.m_Media.m_ePaperCharacteristics = static_cast<tagDIZPaperCharacteristicsType>(21);
       },
       23},
      {"black in slot 1", [](Printer& p, PrintJob&) { p.m_Cartridge.m_eSlot1CartridgeType = CT_K; }, 29},
      {"colour in slot 2", [](Printer& p, PrintJob&) { p.m_Cartridge.m_eSlot2CartridgeType = CT_CMY; }, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    // Writes the whole page again, so that the field spoiled by the previous row does not carry
    // over into this one.
    Apply(p);
    ASSERT_EQ(0u, pssdrive::StartDocument(*pss, printer, job, framework, configFile, p.printerId));
    // The change is made after the document has started, so the test depends on the setup looking
    // at this same printer record when it verifies.
    c.change(printer, job);
    // Mapping the quality still succeeds with the bad value in place; the refusal comes from the
    // verification alone.
    EXPECT_EQ(0u, pss->MapRequestedPrintQuality());
    EXPECT_EQ(c.status, pss->VerifyPrinterSettings());
  }
  // Media classes up to 10 and tray 3 pass.
  Page p;
  p.tray = PT_TRAY2;
  Apply(p);
  ASSERT_EQ(0u, pssdrive::StartDocument(*pss, printer, job, framework, configFile, p.printerId));
  // Together with the first row this pins the limit: class 10 is accepted and class 11 gives 23.
  printer.m_Media.m_eMediaType = static_cast<tagDIZMediaType>(10);
  EXPECT_EQ(0u, pss->VerifyPrinterSettings());
}

// Several refused ids sit right beside accepted ones, such as 184 next to 185 and 20754 next to
// 20753, so a check by range that is one too wide fails.
TEST_F(VesprinPSSTest, PrinterIdsAndSubFamilies) {
  struct Case {
    uint32_t id;
    unsigned subFamily;  // 0: refused with 49
  } cases[] = {
      {69, 29},    {142, 5},    {147, 6},    {151, 7},    {152, 29},  {158, 10}, {178, 12},
      {185, 29},   {255, 29},   {312, 5},    {384, 29},   {388, 29},  {389, 29}, {420, 29},
      {432, 29},   {20745, 6},  {20752, 11}, {20753, 9},  {20759, 29}, {445, kPe ? 29u : 0u},
      {0, 0},      {184, 0},    {446, 0},    {20754, 0},  {0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.subFamily ? 0u : 49u, pss->ValidatePrinterID(c.id));
    printer.m_b4PrinterID = c.id;
    // Setting the record succeeds for refused ids as well; the 49 appears only when the id is
    // validated or the sub-family is asked for.
    ASSERT_EQ(0u, pss->SetPrinter(&printer));
    // 77 is not an expected sub-family, so finding it afterwards proves that a refused id leaves
    // the output untouched.
    tagPrinterSubFamily sub = static_cast<tagPrinterSubFamily>(77);
    EXPECT_EQ(c.subFamily ? 0u : 49u, pss->GetPrinterSubFamily(&sub));
    EXPECT_EQ(c.subFamily ? c.subFamily : 77u, static_cast<unsigned>(sub));
  }
  // The record still holds the last id, 0xFFFFFFFF, which by itself would give 49. Getting 1 shows
  // that the null pointer is reported first.
  EXPECT_EQ(1u, pss->GetPrinterSubFamily(nullptr));
}

TEST_F(VesprinPSSTest, FixedAnswers) {
  tagPrinterSubFamily sub = PSF_NOT_SET;
  EXPECT_EQ(1u, pss->GetPrinterSubFamily(&sub));  // no printer record yet
  Page p;
  ASSERT_EQ(0u, Run(p));
  ZYTA::PROPERTIES names;
  pssdrive::DocumentNames(*pss, names);
  const std::pair<const char*, const char*> expectedNames[] = {
      {"CoCoClassName", ""},
      {"MovementManagerClassName", "PellionMovement"},
      {"PrintModeInfoClassName", "VesprinPMI"},
      {"PrinterCommandClassName", "MarrowenPrinterCommand"},
      {"DotManagementClassName", "BrackwenDotManagement"},
  };
  for (const auto& n : expectedNames) {
    const char* value = names.GetValue(n.first);
    // A null value is turned into "(none)", which matches no expected name, so a missing entry
    // fails with a readable message.
    EXPECT_STREQ(n.second, value ? value : "(none)") << n.first;
  }
  // Edge-to-edge printing with colour on media class 3 is the combination that makes ExpandRasters
  // 1 below. The page runs on the same setup object as the plain one before it.
  p.edgeToEdge = 1;
  p.media = 3;
  p.quality = 3;
  ASSERT_EQ(0u, Run(p));
  ZYTA::PROPERTIES descriptor, page;
  pssdrive::PageAnswers(*pss, job, descriptor, page);
  const std::pair<const char*, uint32_t> expected[] = {
      {"PrinterFamily", 6},       {"PrinterSubFamily", 29},     {"Compression", 3},
      {"Slot1CartridgeFamily", 7}, {"Slot2CartridgeFamily", 7}, {"DualHeadPrinting", 1},
      {"BuildSwaths", 0},         {"SendRGB", 0},               {"Azurline", 0},
      {"ExpandRasters", 1},
      // 600 dpi: over-sprays 20, 24, 30, 17 at twice their 300-dpi values.
      {"TopOverSprayPixels", 20}, {"BottomOverSprayPixels", 68}, {"LeftOverSprayPixels", 30},
      {"RightOverSprayPixels", 64},
  };
  for (const auto& e : expected) {
    uint32_t value = 0xDEAD;
    page.GetProperty(e.first, &value, 0xDEADu, "Standard");
    EXPECT_EQ(e.second, value) << e.first;
  }
}

// Raster expansion needs colour in use and glossy media, except for printer 445, which in the
// second build expands on plain paper too. The side over-sprays depend on the sub-family: 30 and
// 64 normally, 48 and 48 for sub-family 7.
TEST_F(VesprinPSSTest, EdgeToEdgeExpansionAndSpray) {
  struct Case {
    const char* what;
    uint32_t id, media, use1;
    unsigned expand;
    uint32_t left, right;  // over-spray pixels at 600 dpi
  } cases[] = {
      {"glossy", 69, 3, 1, 1, 30, 64},
      {"plain", 69, 1, 1, 0, 30, 64},
      {"glossy without colour", 69, 3, 0, 0, 30, 64},
      {"sub-family 7 sprays evenly", 151, 3, 1, 1, 48, 48},
      {"sub-family 5", 142, 3, 1, 1, 30, 64},
      {"printer 445 on plain", 445, 1, 1, kPe ? 1u : 0u, 30, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each row a new setup object, so an answer cannot be left over from the previous
    // printer.
    SetUp();
    Page p;
    p.printerId = c.id;
    p.media = c.media;
    p.use1 = c.use1;
    p.slot1 = c.use1 ? CT_CMY : CT_NONE;
    p.edgeToEdge = 1;
    Apply(p);
    // The status is not checked, because the first build refuses printer 445 and that row must
    // still go on to the questions below.
    pssdrive::StartDocument(*pss, printer, job, framework, configFile, c.id);
    printer.m_b4PrinterID = c.id;  // as the core keeps it, served or not
    unsigned int expand = 9;
    EXPECT_EQ(0u, pss->GetExpandEdgeToEdgeRasters(&expand));
    EXPECT_EQ(c.expand, expand);
    unsigned int top, left, bottom, right;
    // Fatal on failure, since the four variables have no starting value and would otherwise be
    // read unset.
    ASSERT_EQ(0u, pss->GetOverSprays(&top, &left, &bottom, &right));
    EXPECT_EQ(c.left, left);
    EXPECT_EQ(c.right, right);
  }
  // The printer and job are known by now, so the 1 is due to the null pointer, unlike the same
  // status in MissingRecords.
  EXPECT_EQ(1u, pss->GetExpandEdgeToEdgeRasters(nullptr));
}

// The ids stand for sub-families, as PrinterIdsAndSubFamilies lists them: 29, 7, 10, 11 and 9
// print with both heads, while 5, 6 and 12 do not.
TEST_F(VesprinPSSTest, DualHeadBySubFamily) {
  const std::pair<uint32_t, unsigned> cases[] = {{69, 1}, {151, 1}, {158, 1}, {20752, 1}, {20753, 1},
                                                 {142, 0}, {147, 0}, {178, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SetUp();
    Page p;
    p.printerId = c.first;
    ASSERT_EQ(0u, Run(p));
    unsigned int dual = 9;
    EXPECT_EQ(0u, pss->GetDualPrintingOption(&dual));
    EXPECT_EQ(c.second, dual);
  }
}

TEST_F(VesprinPSSTest, DebugSettingsFromTheConfigurationFile) {
  WriteConfig(
      "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\nAzurline=2\nSendRGB=1\nDualHeadPrinting=0\n"
      "[ESwathBuilder]\nNumOfPasses=4\n");
  Page p;
  ASSERT_EQ(0u, Run(p));
  // Each starting value differs from the one expected below, so a getter that writes nothing is
  // caught.
  unsigned int build = 0, azurline = 0, rgb = 0, dual = 9;
  pss->GetBuildSwaths(&build);
  pss->GetAzurline(&azurline);
  pss->GetSendRGB(&rgb);
  pss->GetDualPrintingOption(&dual);
  EXPECT_EQ(1u, build);
  EXPECT_EQ(2u, azurline);
  EXPECT_EQ(1u, rgb);
  EXPECT_EQ(0u, dual);  // the file overrides sub-family 29's dual head

  // Without the switch nothing is taken from the file.
  SetUp();
  // Replaces the first file at the same path. The values are ones that would change the answers if
  // they were taken, but UseDebugSettings is absent.
  WriteConfig("[Configuration]\nBuildSwaths=1\nAzurline=2\nDualHeadPrinting=0\n");
  ASSERT_EQ(0u, Run(p));
  // The variables still hold 1, 2 and 0 from the first half, and the answers expected now are 0, 0
  // and 1, so stale values would fail here as well.
  pss->GetBuildSwaths(&build);
  pss->GetAzurline(&azurline);
  pss->GetDualPrintingOption(&dual);
  EXPECT_EQ(0u, build);
  EXPECT_EQ(0u, azurline);
  EXPECT_EQ(1u, dual);
}

TEST_F(VesprinPSSTest, SharpeningLevel11) {
  // A quick page would make level 11 into 12; the second build keeps it.
  Page p;
  p.quality = 1;
  Apply(p);
  // Set after Apply, so that writing the page cannot replace it, and before the document starts.
  // Run would call Apply again, so its two start steps are made separately here.
  job.m_eImageSharpeningLevel = static_cast<decltype(job.m_eImageSharpeningLevel)>(11);
  ASSERT_EQ(0u, pssdrive::StartDocument(*pss, printer, job, framework, configFile, p.printerId));
  ASSERT_EQ(0u, pssdrive::StartPage(*pss));
  // Read from the test's own job record: the setup writes the changed level back into the job it
  // was given.
  EXPECT_EQ(kPe ? 11u : 12u, static_cast<unsigned>(job.m_eImageSharpeningLevel));
}

// No document is started here, so the setup has neither a printer nor a job record. Calls that
// need one must answer 1.
TEST_F(VesprinPSSTest, MissingRecords) {
  EXPECT_EQ(1u, pss->MapRequestedPrintQuality());
  EXPECT_EQ(1u, pss->VerifyJobSettings());
  unsigned int expand = 9;
  EXPECT_EQ(1u, pss->GetExpandEdgeToEdgeRasters(&expand));
  // The output keeps its 9, so a caller must check the status before using the value.
  EXPECT_EQ(9u, expand);
  // A new setup already publishes the bag for "no mode", the same one that the photo-black page
  // ends with, and reading it needs no records.
  EXPECT_EQ(ExpectedBag(1, 1, 1), CurrentBag());
}
