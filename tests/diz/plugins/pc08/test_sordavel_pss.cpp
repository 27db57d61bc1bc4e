// The Sordavel swath setup, driven directly and in the engine core's call
// order. Built once per build: with CVN_FAMILY_PB08 the expectations are the
// pb08 revision's.
#include <diz/media.h>
#include <diz/printer.h>
#include <diz/printjob.h>
#include <gtest/gtest.h>
#include <pcg/sordavelpss.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pssfixture.h"

namespace {

#if defined(CVN_FAMILY_PB08)
// The build flag becomes a constant so that the tests can pick an expectation with a plain
// conditional, as in kPb08 ? g.pb08 : g.pc08, and both columns of every table compile in both
// builds.
const bool kPb08 = true;
#else
const bool kPb08 = false;
#endif

// Exposes the state the operations keep.
class ProbedPSS : public PSS {
 public:
  // Reads the member directly, because GetPrinterSubFamily reports nothing while an identifier is
  // refused. The tests need the kept value to show that a refusal leaves it alone.
  unsigned StoredSubFamily() const { return m_ePrinterSubFamily; }
};

// The default page is of printer 310.
struct Page : pssdrive::PageSettings {
  // 310 is served in both builds, as sub-family 40 in pc08 and 37 in pb08, so a case that leaves
  // the printer alone runs in either. The other defaults come from PageSettings.
  Page() { printerId = 310; }
};

using Bag = PssBag;

// The mode rows as written down by hand, keyed by descriptor: FileType,
// NumberOfPlanes, then per slot the four resolutions, passes and planes.
std::map<unsigned, std::vector<uint32_t>> ReadModeRows() {
  // Each row ends up as 14 numbers: FileType, NumberOfPlanes, then six for slot 1 and six for slot
  // 2. ExpectedBag indexes them by position, so a slot cell with a number too few or too many
  // shifts everything after it.
  std::map<unsigned, std::vector<uint32_t>> rows;
  // A file that can't be opened gives no lines and therefore an empty map. ExpectedBag then throws
  // at its lookup, and the count of 26 in EveryModeWritesItsWholeRow fails.
  std::ifstream in(std::string(CVN_TEST_DATA_DIR) + "/print-modes.txt");
  for (std::string line; std::getline(in, line);) {
    // Only lines that begin with a bar are table rows, so prose can stand around the table. A
    // heading row must not begin with one, since std::stoul throws on text that doesn't start with
    // a number.
    if (line.empty() || line[0] != '|') continue;
    std::vector<std::string> cells;
    // The leading bar is dropped first; otherwise the first cell would be empty and every index
    // below would be one too high.
    std::stringstream cellStream(line.substr(1));
    for (std::string cell; std::getline(cellStream, cell, '|');) cells.push_back(cell);
    // Cell 0 is the descriptor and becomes the map key further down; cell 1 is not read. The cells
    // are indexed without a check, so a row needs at least six.
    std::vector<uint32_t> values = {static_cast<uint32_t>(std::stoul(cells[2])),
                                    static_cast<uint32_t>(std::stoul(cells[3]))};
    for (int slot = 4; slot <= 5; ++slot) {
      std::string text = cells[slot];
      // Slashes and commas become spaces so that stream extraction can read the numbers one after
      // another: a cell "a/b, c" gives a, b and c. Extraction stops at the first thing that is not
      // a number.
      for (char& c : text) c = (c == '/' || c == ',') ? ' ' : c;
      std::stringstream numbers(text);
      for (uint32_t n; numbers >> n;) values.push_back(n);
    }
    // Assignment means that a descriptor listed twice keeps its last row.
    rows[static_cast<unsigned>(std::stoul(cells[0]))] = values;
  }
  return rows;
}

// The bag a mode must leave: its row with the effective cartridge pair.
Bag ExpectedBag(unsigned descriptor, uint32_t type1, uint32_t type2) {
  // The file is read once, on the first call, and shared by all later ones. The lookup uses at(),
  // so a descriptor that has no row throws instead of comparing against zeros.
  static const std::map<unsigned, std::vector<uint32_t>> rows = ReadModeRows();
  const std::vector<uint32_t>& r = rows.at(descriptor);
  // The two cartridge types come from the caller because they depend on the page, not on the mode:
  // descriptor 8 is expected with types 1 and 3 even when a colour cartridge sits in slot 1.
  return {{"CMYKBinaryDescriptor", descriptor},
          {"FileType", r[0]},
          {"NumberOfPlanes", r[1]},
          {"Slot1Type", type1},
          {"Slot1VerticalRes", r[2]},
          {"Slot1HorizontalRes", r[3]},
          {"Slot1VerticalInputRes", r[4]},
          {"Slot1HorizontalInputRes", r[5]},
          {"Slot1NumPasses", r[6]},
          {"Slot1NumberOfPlanes", r[7]},
          {"Slot2Type", type2},
          {"Slot2VerticalRes", r[8]},
          {"Slot2HorizontalRes", r[9]},
          {"Slot2VerticalInputRes", r[10]},
          {"Slot2HorizontalInputRes", r[11]},
          {"Slot2NumPasses", r[12]},
          {"Slot2NumberOfPlanes", r[13]}};
}

// The order matters here, unlike in a Bag looked up by key: ConstructionAndClassNames compares
// entry i with the key at position i of the copied properties. A new key has to go in at its real
// position, and the 17 in that loop has to grow with it.
const char* const kBagOrder[] = {"CMYKBinaryDescriptor",
                                 "FileType",
                                 "NumberOfPlanes",
                                 "Slot1Type",
                                 "Slot1VerticalRes",
                                 "Slot1HorizontalRes",
                                 "Slot1VerticalInputRes",
                                 "Slot1HorizontalInputRes",
                                 "Slot1NumPasses",
                                 "Slot1NumberOfPlanes",
                                 "Slot2Type",
                                 "Slot2VerticalRes",
                                 "Slot2HorizontalRes",
                                 "Slot2VerticalInputRes",
                                 "Slot2HorizontalInputRes",
                                 "Slot2NumPasses",
                                 "Slot2NumberOfPlanes"};

// What a PSS holds before its first page and again after a page for which no mode fits. NoModeFits
// relies on the second, so a stale row from an earlier page would show up as a difference.
Bag InitialBag() {
  Bag bag;
  // Every key is set to zero first and the four exceptions follow; the other way round the loop
  // would wipe them.
  for (const char* key : kBagOrder) bag[key] = 0;
  bag["CMYKBinaryDescriptor"] = 1;
  bag["FileType"] = 10;
  bag["Slot1Type"] = 1;
  bag["Slot2Type"] = 1;
  return bag;
}

class SordavelPSSTest : public PSSFixture<ProbedPSS> {
 protected:
  // The base fixture is set up first, then the two names are registered, so that they are in place
  // before a test starts a document and Initialize looks them up.
  void SetUp() override {
    PSSFixture::SetUp();
    // As the command-generator plug-in registers its classes.
    framework.m_Properties.SetProperty("PMI", "SordavelPMI", "HPEP");
    framework.m_Properties.SetProperty("PCG", "MarrowenPrinterCommand", "HPEP");
  }
};

// Every served identifier with its sub-family in each build, grouped as the
// printers share one.
struct IdGroup {
  // Identifiers stand in one group only if they agree in both builds. That is why 319 is apart
  // from 322 and 328: all three are sub-family 45 in pc08, but pb08 does not serve 319.
  std::vector<uint32_t> ids;
  unsigned pc08, pb08;  // 0: not served
};
// The two columns agree up to sub-family 28, except for 246. From 247 on they part: pb08 puts the
// groups of 247 and 269 together as 33, so the later numbers run behind, for example 40 against 37
// for printer 310.
const IdGroup kIdGroups[] = {
    {{142}, 5, 5},
    {{147, 20745}, 6, 6},
    {{151, 193}, 7, 7},
    {{69, 152}, 8, 8},
    {{20753}, 9, 9},
    {{158}, 10, 10},
    {{20752}, 11, 11},
    {{178}, 12, 12},
    {{20754}, 13, 13},
    {{186}, 16, 16},
    {{20497}, 17, 17},
    {{233, 5223}, 18, 18},
    {{234}, 19, 19},
    {{187}, 20, 20},
    {{245}, 21, 21},
    {{246}, 22, 0},
    {{184}, 23, 23},
    {{185}, 24, 24},
    {{192}, 25, 25},
    {{20755}, 26, 26},
    {{20757}, 27, 27},
    {{20756}, 28, 28},
    {{247, 257, 5225}, 35, 33},
    {{269, 278}, 36, 33},
    {{267, 22273}, 37, 34},
    {{264, 21761}, 38, 35},
    {{270}, 39, 36},
    {{310}, 40, 37},
    {{320}, 42, 39},
    {{285}, 43, 40},
    {{321}, 44, 41},
    {{319}, 45, 0},
    {{322, 328}, 45, 42},
};

TEST_F(SordavelPSSTest, IdentifiersAndSubFamilies) {
  pss.SetPrinter(&printer);
  // Sub-family 5 is already stored before any identifier was accepted, so the stored value alone
  // does not say that a printer is known. The getter's status has to be checked as well.
  EXPECT_EQ(5u, pss.StoredSubFamily());
  // 99 is no sub-family in either column, so finding it unchanged proves that a refused call did
  // not write to its output.
  tagPrinterSubFamily sub = static_cast<tagPrinterSubFamily>(99);
  EXPECT_EQ(49u, pss.GetPrinterSubFamily(&sub));  // no identifier accepted yet
  EXPECT_EQ(99u, sub);
  EXPECT_EQ(1u, pss.GetPrinterSubFamily(nullptr));

  std::set<uint32_t> listed;
  unsigned served = 0;
  for (const IdGroup& g : kIdGroups) {
    const unsigned expected = kPb08 ? g.pb08 : g.pc08;
    for (uint32_t id : g.ids) {
      SCOPED_TRACE(id);
      listed.insert(id);
      // GetPrinterSubFamily takes no identifier of its own, so the record is changed along with
      // the argument of ValidatePrinterID.
      printer.m_b4PrinterID = id;
      // Taken before the calls because a refused identifier must leave the sub-family of the last
      // accepted one. In pb08, 246 comes after 245, so 21 has to survive.
      const unsigned before = pss.StoredSubFamily();
      sub = static_cast<tagPrinterSubFamily>(99);
      if (expected == 0) {
        EXPECT_EQ(49u, pss.ValidatePrinterID(id));
        EXPECT_EQ(49u, pss.GetPrinterSubFamily(&sub));
        EXPECT_EQ(99u, sub);
        EXPECT_EQ(before, pss.StoredSubFamily());
        continue;
      }
      ++served;
      EXPECT_EQ(0u, pss.ValidatePrinterID(id));
      EXPECT_EQ(0u, pss.GetPrinterSubFamily(&sub));
      EXPECT_EQ(expected, sub);
      EXPECT_EQ(expected, pss.StoredSubFamily());
    }
  }
  // The table holds 43 identifiers, and pb08 lacks 246 and 319, which leaves 41. The count catches
  // a row that was lost from or added to the table by mistake.
  EXPECT_EQ(kPb08 ? 41u : 43u, served);
  std::set<uint32_t> strangers = {0, 0xFFFFFFFFu};
  for (uint32_t id : listed) {
    // The direct neighbours of each identifier are tried to catch a range that is one too wide.
    // Neighbours that are listed themselves are skipped: around 184 to 187 only 183 and 188
    // remain.
    for (uint32_t n : {id - 1, id + 1}) {
      if (!listed.count(n)) strangers.insert(n);
    }
  }
  for (uint32_t id : strangers) EXPECT_EQ(49u, pss.ValidatePrinterID(id)) << id;
}

TEST_F(SordavelPSSTest, ConstructionAndClassNames) {
  // No page has run yet, so the bag still has its constructed contents.
  EXPECT_EQ(InitialBag(), CurrentBag());
  ZYTA::PROPERTIES copy;
  pss.GetBinaryCMYKDescriptor(&copy);
  // Checks the keys by position, which the comparison with InitialBag does not do.
  for (unsigned short i = 0; i < 17; ++i) EXPECT_STREQ(kBagOrder[i], copy.GetKey(i));

  EXPECT_EQ(1u, Option(&PSSBase::GetBuildSwaths));
  EXPECT_EQ(0u, Option(&PSSBase::GetSendRGB));
  EXPECT_EQ(0u, Option(&PSSBase::GetAzurline));
  EXPECT_EQ(0u, Option(&PSSBase::GetDualPrintingOption));
  EXPECT_EQ(0u, Option(&PSSBase::GetFadeKEdgeToEdgeOption));
  tagDIZCompressionType compression = 0;
  EXPECT_EQ(0u, pss.GetCompressionType(&compression));
  EXPECT_EQ(3u, compression);
  EXPECT_EQ(1u, pss.GetCompressionType(nullptr));
  tagPrinterFamily family = PF_NOT_SET;
  pss.GetPrinterFamily(&family);
  EXPECT_EQ(PF_SORDAVEL, family);
  tagCartridgeFamily cartridges[2] = {};
  pss.GetCartridgeFamily(CL_SLOT1, &cartridges[0]);
  pss.GetCartridgeFamily(CL_SLOT2, &cartridges[1]);
  EXPECT_EQ(CF_DORMINTH, cartridges[0]);
  EXPECT_EQ(CF_DORMINTH, cartridges[1]);

  // Names are empty until Initialize, which reads what the plug-in
  // registered; without a registration the defaults stand; a long
  // registration is cut to 63 characters.
  const std::string longName(70, 'P');
  // A null pcg or pmi means that the property is not set at all, which is different from setting
  // it to an empty string. The long case cuts only the printer command; its other name is short
  // and must arrive whole.
  const struct {
    const char* name;
    const char* pcg;
    const char* pmi;
    std::string printerCommand, printMode;
  } cases[] = {
      {"registered", "MarrowenPrinterCommand", "SordavelPMI", "MarrowenPrinterCommand", "SordavelPMI"},
      {"not registered", nullptr, nullptr, "KarstPrinterCommand", "SordavelPMI"},
      {"long", longName.c_str(), "OtherPMI", std::string(63, 'P'), "OtherPMI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own framework, because the one from the fixture already holds both
    // registrations and would hide the defaults.
    ZYTA::FRAMEWORK fw;
    if (c.pcg) fw.m_Properties.SetProperty("PCG", c.pcg, "HPEP");
    if (c.pmi) fw.m_Properties.SetProperty("PMI", c.pmi, "HPEP");
    PSS fresh;
    ZYTA::PROPERTIES names;
    pssdrive::DocumentNames(fresh, names);
    for (unsigned short i = 0; i < names.GetNumberOfProperties(); ++i) EXPECT_STREQ("", names.GetValue(i));
    // The framework has to be attached before Initialize, which takes the registered names from
    // its properties.
    fresh.SetFramework(&fw);
    EXPECT_EQ(0u, fresh.Initialize());
    pssdrive::DocumentNames(fresh, names);
    // This name stays empty even after Initialize, while the other four are filled.
    EXPECT_STREQ("", names.GetValue("CoCoClassName"));
    EXPECT_STREQ("DorminthMovement", names.GetValue("MovementManagerClassName"));
    EXPECT_EQ(c.printMode, names.GetValue("PrintModeInfoClassName"));
    EXPECT_EQ(c.printerCommand, names.GetValue("PrinterCommandClassName"));
    EXPECT_STREQ("DorminthDotManagement", names.GetValue("DotManagementClassName"));
  }
}

TEST_F(SordavelPSSTest, PrinterSettingsInOrderAgainstScaledLimits) {
  struct Case {
    const char* name;
    void (*change)(Page&);
    unsigned status;
  };
  // Cases with two bad values fix the order of the checks, since the status is that of the first
  // one found: resolutions, top margin, left margin, width, height, physical width, cartridges.
  // For instance, top 301 with left 5161 must give 17 and not 16.
  static const Case cases[] = {
      {"accepted", [](Page&) {}, 0},
      {"tray", [](Page& p) { p.tray = PT_MANUAL; }, 24},
      {"unset horizontal resolution comes before the margins",
       [](Page& p) {
         p.h = 0xFFFFFFFFu;
         // As a signed number this is -2147483647, far below the lower limit, so the margin check
         // would answer 17. Getting 14 shows that the resolution is looked at first.
         p.top = static_cast<int32_t>(0x80000001u);
       },
       14},
      {"unset vertical resolution", [](Page& p) { p.v = 0xFFFFFFFFu; }, 15},
      {"unset top margin", [](Page& p) { p.top = static_cast<int32_t>(0x80000001u); }, 17},
      {"top margin at the limits", [](Page& p) { p.top = -60; }, 0},
      {"top margin at the upper limit", [](Page& p) { p.top = 300; }, 0},
      {"top margin below", [](Page& p) { p.top = -61; }, 17},
      {"top margin above", [](Page& p) { p.top = 301; }, 17},
      {"top margin scales with the vertical resolution",
       [](Page& p) {
         // Half the default resolution halves the limit from 300 to 150, so 151 is just outside
         // although it would pass at the default.
         p.v = 300;
         p.top = 151;
       },
       17},
      {"left margin below", [](Page& p) { p.left = -61; }, 16},
      {"left margin at the upper limit", [](Page& p) { p.left = 5160; }, 0},
      {"left margin above", [](Page& p) { p.left = 5161; }, 16},
      {"left margin scales with the horizontal resolution",
       [](Page& p) {
         // The left limit of 5160 becomes 2580 in the same way, so 2581 is one too many.
         p.h = 300;
         p.left = 2581;
       },
       16},
      {"glossy quality 2 checks top 400 as 200",
       [](Page& p) {
         // On glossy media at the default quality 2 the margin is halved before the check: 400
         // becomes 200, which is within 300.
         p.media = 3;
         p.top = 400;
       },
       0},
      {"plain quality 2 checks top 400 as it is", [](Page& p) { p.top = 400; }, 17},
      {"glossy quality 1 does not halve",
       [](Page& p) {
         p.media = 3;
         p.quality = 1;
         p.top = 400;
       },
       17},
      {"glossy quality 2 checks left -80 as -40",
       [](Page& p) {
         p.media = 3;
         p.left = -80;
       },
       0},
      {"halving rounds toward zero: -121 is checked as -60",
       [](Page& p) {
         p.media = 3;
         // Integer division gives -60, exactly the lower limit. Rounding down would give -61 and a
         // refusal with 17.
         p.top = -121;
       },
       0},
      {"printable width", [](Page& p) { p.width = 5221; }, 18},
      {"printable width unset", [](Page& p) { p.width = 0xFFFFFFFFu; }, 18},
      {"printable height", [](Page& p) { p.height = 10201; }, 19},
      {"physical width", [](Page& p) { p.physical = 5221; }, 20},
      {"top before left",
       [](Page& p) {
         p.top = 301;
         p.left = 5161;
       },
       17},
      {"left before width",
       [](Page& p) {
         p.left = 5161;
         p.width = 5221;
       },
       16},
      {"width before height",
       [](Page& p) {
         p.width = 5221;
         p.height = 10201;
       },
       18},
      {"height before physical width",
       [](Page& p) {
         p.height = 10201;
         p.physical = 5221;
       },
       19},
      {"sizes before cartridges",
       [](Page& p) {
         p.width = 5221;
         p.slot1 = CT_K;
       },
       18},
      {"black cartridge in slot 1", [](Page& p) { p.slot1 = CT_K; }, 29},
      {"colour cartridge in slot 2", [](Page& p) { p.slot2 = CT_CMY; }, 29},
      {"pigmented colour in slot 1", [](Page& p) { p.slot1 = CT_CMY_PIGMENTED; }, 29},
      {"photo cartridge in slot 2", [](Page& p) { p.slot2 = CT_Kcm; }, 0},
      {"no cartridge at all",
       [](Page& p) {
         p.slot1 = CT_NONE;
         p.slot2 = CT_NONE;
       },
       29},
      {"no slot in use",
       [](Page& p) {
         p.use1 = 0;
         p.use2 = 0;
       },
       29},
      {"only slot 1 holds one, not in use",
       [](Page& p) {
         // A cartridge counts only if its slot is also in use, so the colour cartridge left in
         // slot 1 does not save this page.
         p.use1 = 0;
         p.slot2 = CT_NONE;
       },
       29},
      {"only slot 2 holds one, not in use",
       [](Page& p) {
         p.slot1 = CT_NONE;
         p.use2 = 0;
       },
       29},
      {"only slot 1 in use",
       [](Page& p) {
         p.slot2 = CT_NONE;
         p.use2 = 0;
       },
       0},
      {"black head alone on media class 10 counts as unused",
       [](Page& p) {
         // Slot 2 still holds a black cartridge that is in use, yet the answer is 29: on this
         // media class black alone is not enough, and with colour beside it the next case passes.
         p.media = 10;
         p.slot1 = CT_NONE;
         p.use1 = 0;
       },
       29},
      {"colour and black on media class 10", [](Page& p) { p.media = 10; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new page for every case, so that no change carries over into the next.
    Page page;
    c.change(page);
    Apply(page);
    pss.SetPrinter(&printer);
    pss.SetPrintJob(&job);
    // The quality is mapped before the check because the glossy cases depend on it: the margins
    // are halved at quality 2 but not at quality 1.
    ASSERT_EQ(0u, pss.MapRequestedPrintQuality());
    EXPECT_EQ(c.status, pss.VerifyPrinterSettings());
  }
}

// The mode each kind of page gets, with its whole bag and the two options.
TEST_F(SordavelPSSTest, PrintModeChoice) {
  // In slot1Type and slot2Type, 1 is no cartridge, 2 photo, 3 black and 4 colour, as the page's
  // cartridges are written to the bag. fadeK is the expected fade option, which is 0 here for
  // descriptors 6, 19, 33 and 52 and 1 for the rest.
  struct Case {
    const char* name;
    void (*change)(Page&);
    unsigned descriptor;
    uint32_t slot1Type, slot2Type;
    unsigned fadeK;
  };
  static const Case cases[] = {
      {"colour + black, plain, quality 2", [](Page&) {}, 20, 4, 3, 1},
      {"envelope: plain media, black dropped",
       [](Page& p) {
         // The envelope overrides the glossy media code, and the black cartridge is dropped from
         // the bag too: slot 2 reads 1. Compare the next case, where the mode prints without black
         // but slot 2 keeps its 3.
         p.paper = PC_ENVELOPE;
         p.media = 3;
       },
       19, 4, 1, 0},
      {"glossy quality 1 prints colour only, black stays the pair's",
       [](Page& p) {
         p.media = 3;
         p.quality = 1;
         p.h = p.v = 300;
       },
       33, 4, 3, 0},
      {"quality 1 plain 300 x 300, colour + black",
       [](Page& p) {
         p.quality = 1;
         p.h = p.v = 300;
       },
       7, 4, 3, 1},
      {"quality 1 plain 300 x 300, black only",
       [](Page& p) {
         p.quality = 1;
         p.h = p.v = 300;
         p.slot1 = CT_NONE;
         p.use1 = 0;
       },
       5, 1, 3, 1},
      {"quality 1 plain 300 x 300, colour only",
       [](Page& p) {
         p.quality = 1;
         p.h = p.v = 300;
         p.slot2 = CT_NONE;
         p.use2 = 0;
       },
       6, 4, 1, 0},
      {"quality 1 plain 300 x 300, colour + photo",
       [](Page& p) {
         p.quality = 1;
         p.h = p.v = 300;
         p.slot2 = CT_Kcm;
       },
       104, 4, 2, 1},
      {"quality 1 plain binary 600 x 600, colour + black",
       [](Page& p) {
         p.quality = 1;
         p.format = RF_CMYKBINARY_CMYK;
       },
       114, 4, 3, 1},
      {"requested quality 5 on glossy with colour + photo is quality 4",
       [](Page& p) {
         // The same requested quality ends in different modes by media: 4 on glossy and 2 on
         // plain, which is the next case.
         p.quality = 5;
         p.media = 3;
         p.slot2 = CT_Kcm;
       },
       109, 4, 2, 1},
      {"requested quality 5 on plain is quality 2",
       [](Page& p) {
         p.quality = 5;
         p.slot2 = CT_Kcm;
       },
       111, 4, 2, 1},
      {"binary black only, quality 3 on plain at 1200 x 600",
       [](Page& p) {
         p.quality = 3;
         p.format = RF_CMYKBINARY_K;
         p.h = 1200;
         p.slot1 = CT_NONE;
         p.use1 = 0;
       },
       41, 1, 3, 1},
      {"binary colour + black, quality 3 on plain at 1200 x 1200",
       [](Page& p) {
         p.quality = 3;
         p.format = RF_CMYKBINARY_CMYK;
         p.h = p.v = 1200;
       },
       53, 4, 3, 1},
      {"grey page: grayscale 2", [](Page& p) { p.gray = 2; }, 8, 1, 3, 1},
      {"grey page: grayscale 3, photo intent",
       [](Page& p) {
         // A grey page leaves out the colour cartridge, so slot 1 reads 1 although the page still
         // has one installed. The photo intent moves the grey page from descriptor 8 to 14.
         p.gray = 3;
         p.intent = PI_PHOTO;
       },
       14, 1, 3, 1},
      {"page characteristics 2 on plain", [](Page& p) { p.pageChar = 2; }, 8, 1, 3, 1},
      {"page characteristics 2 on glossy keeps colour",
       [](Page& p) {
         // On plain media this characteristic turns the page grey, with descriptor 8. Glossy media
         // keeps colour, so the mode is 52 and slot 1 stays at 4.
         p.pageChar = 2;
         p.media = 3;
       },
       52, 4, 3, 0},
      {"page characteristics 3 at quality 1",
       [](Page& p) {
         p.pageChar = 3;
         p.quality = 1;
       },
       112, 1, 3, 1},
      {"page characteristics 3 at quality 2, grayscale 2",
       [](Page& p) {
         // At quality 2, characteristic 3 gives a grey page only together with grayscale 2. The
         // case after the next leaves grayscale alone and stays at colour mode 20.
         p.pageChar = 3;
         p.gray = 2;
       },
       8, 1, 3, 1},
      {"page characteristics 3 at quality 2 in colour", [](Page& p) { p.pageChar = 3; }, 20, 4, 3, 1},
      {"colour content 1 on plain", [](Page& p) { p.content = 1; }, 8, 1, 3, 1},
      {"colour content 1 on coated keeps colour",
       [](Page& p) {
         p.content = 1;
         p.media = 2;
       },
       34, 4, 3, 1},
      {"empty slot 1 flagged in use counts as colour", [](Page& p) { p.slot1 = CT_NONE; }, 20, 4, 3, 1},
      {"empty slot 2 flagged in use counts as black", [](Page& p) { p.slot2 = CT_NONE; }, 20, 4, 3, 1},
      {"transparency photo without a black channel",
       [](Page& p) {
         p.media = 4;
         p.intent = PI_PHOTO;
       },
       33, 4, 3, 0},
      {"transparency photo with a black channel",
       [](Page& p) {
         p.media = 4;
         p.intent = PI_PHOTO;
         // The only difference from the case before is the raster format, and it moves the page
         // from colour-only mode 33 to mode 34 with black.
         p.format = RF_RGBCONTONE_RGBMRGBM;
       },
       34, 4, 3, 1},
      {"transparency graphics", [](Page& p) { p.media = 4; }, 34, 4, 3, 1},
      {"iron-on prints colour only", [](Page& p) { p.media = 5; }, 33, 4, 3, 0},
      {"media class 10 prints colour only as glossy", [](Page& p) { p.media = 10; }, 52, 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    c.change(page);
    // Stops the whole test on a failure, as a page without a mode leaves the initial bag and the
    // comparisons below would say nothing useful.
    ASSERT_EQ(0u, Run(page));
    EXPECT_EQ(ExpectedBag(c.descriptor, c.slot1Type, c.slot2Type), CurrentBag());
    EXPECT_EQ(c.fadeK, Option(&PSSBase::GetFadeKEdgeToEdgeOption));
  }
}

// Whatever mode a cell of the four tables chooses, its bag is that mode's
// row with the page's cartridge pair; between them the cells reach every mode.
TEST_F(SordavelPSSTest, EveryModeWritesItsWholeRow) {
  // The four pairs stand for the four mode tables: black only, colour only, colour with black, and
  // colour with photo. The use flags match the slots, because an empty slot that is flagged in use
  // would count as filled.
  const struct {
    tagDIZCartridgeType slot1, slot2;
    uint32_t use1, use2;
  } pairs[] = {{CT_NONE, CT_K, 0, 1}, {CT_CMY, CT_NONE, 1, 0}, {CT_CMY, CT_K, 1, 1}, {CT_CMY, CT_Kcm, 1, 1}};
  std::set<unsigned> reached;
  for (const auto& pair : pairs) {
    for (uint32_t quality = 1; quality <= 4; ++quality) {
      for (uint32_t media = 1; media <= 6; ++media) {
        for (uint32_t intent : {PI_PHOTO, PI_GRAPHIC}) {
          for (uint32_t dpi : {300u, 600u}) {
            Page page;
            page.slot1 = pair.slot1;
            page.slot2 = pair.slot2;
            page.use1 = pair.use1;
            page.use2 = pair.use2;
            page.quality = quality;
            page.media = media;
            page.intent = intent;
            page.format = RF_CMYKBINARY_CMYK;
            // Only quality 1 tells 300 from 600, so dpi matters there alone; quality 2 is fixed at
            // 600 and the higher ones at 1200. The other qualities simply run twice.
            page.h = page.v = quality == 1 ? dpi : quality == 2 ? 600 : 1200;
            // Top quality on glossy is asked for at 2400 x 1200, so only the horizontal value
            // changes.
            if (quality == 4 && media == MT_GLOSSY) page.h = 2400;
            ASSERT_EQ(0u, Run(page)) << quality << " " << media;
            const Bag bag = CurrentBag();
            // The descriptor is taken from the bag under test, so this loop checks that the rest
            // of the row fits it and not whether the choice was right. PrintModeChoice covers the
            // choice.
            const unsigned descriptor = bag.at("CMYKBinaryDescriptor");
            reached.insert(descriptor);
            EXPECT_EQ(ExpectedBag(descriptor, pair.slot1, pair.slot2), bag)
                << "quality " << quality << " media " << media;
          }
        }
      }
    }
  }
  std::set<unsigned> listed;
  for (const auto& row : ReadModeRows()) listed.insert(row.first);
  // Keeps a short or missing mode file from passing unnoticed. A mode added to the file needs this
  // number raised as well as a page that reaches it.
  EXPECT_EQ(26u, listed.size());
  // Equal sets work in both directions: no listed mode stays out of reach, and no page ends in a
  // mode without a row.
  EXPECT_EQ(listed, reached);
}

TEST_F(SordavelPSSTest, NoModeFits) {
  Page page;
  page.slot1 = CT_NONE;
  page.use1 = 0;
  page.slot2 = CT_Kcm;  // a photo cartridge alone
  EXPECT_EQ(1u, Run(page));
  EXPECT_EQ(InitialBag(), CurrentBag());
  EXPECT_EQ(0u, Option(&PSSBase::GetFadeKEdgeToEdgeOption));

  // A good page first: the bag of a failed page is the initial one again.
  ASSERT_EQ(0u, Run(Page()));
  // Colour is installed again but its slot is not in use, so once more only the photo cartridge
  // counts.
  page.slot1 = CT_CMY;
  page.use1 = 0;
  page.slot2 = CT_Kcm;
  EXPECT_EQ(1u, Run(page));
  EXPECT_EQ(InitialBag(), CurrentBag());
}

// The dual-head option: the printers that have two heads, and the pages that
// print with one all the same.
TEST_F(SordavelPSSTest, DualHead) {
  struct Case {
    const char* name;
    uint32_t printerId;
    uint32_t quality, media;
    bool blackOnly;
    unsigned pc08, pb08;
  };
  // Whether one head or two print depends on quality, media and cartridges as well as on the
  // printer. At quality 4 on plain, 310 gives 1 in pc08 and 0 in pb08, but with black only it
  // gives 1 in both.
  static const Case cases[] = {
      {"sub-family 9, quality 3 plain", 20753, 3, 1, false, 0, 0},
      {"sub-family 9, quality 3 glossy", 20753, 3, 3, false, 1, 1},
      {"sub-family 7, quality 4 coated", 151, 4, 2, false, 0, 0},
      {"sub-family 7, quality 2 plain", 151, 2, 1, false, 1, 1},
      {"sub-family 8, quality 3 plain", 152, 3, 1, false, 1, 1},
      {"310, quality 4 plain", 310, 4, 1, false, 1, 0},
      {"310, quality 3 plain", 310, 3, 1, false, 1, 1},
      {"310, quality 4 plain, black only", 310, 4, 1, true, 1, 1},
      {"320, quality 4 plain", 320, 4, 1, false, 0, 0},
      {"320, quality 4 coated", 320, 4, 2, false, 1, 1},
      {"322, quality 4 plain", 322, 4, 1, false, 0, 0},
      {"322, quality 2 plain", 322, 2, 1, false, 1, 1},
      {"269, quality 2 plain", 269, 2, 1, false, 1, 1},
      {"267 (pc08 37, pb08 34), quality 2 plain", 267, 2, 1, false, 0, 0},
      {"142, quality 2 plain", 142, 2, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.printerId = c.printerId;
    page.quality = c.quality;
    page.media = c.media;
    if (c.blackOnly) {
      // Both the cartridge and its flag are cleared, since an empty slot 1 that is still in use
      // would count as colour.
      page.slot1 = CT_NONE;
      page.use1 = 0;
    }
    ASSERT_EQ(0u, Run(page));
    EXPECT_EQ(kPb08 ? c.pb08 : c.pc08, Option(&PSSBase::GetDualPrintingOption));
  }
}

TEST_F(SordavelPSSTest, DualHeadForcedByTheDebugConfiguration) {
  auto write = [&](const char* text) {
    // The stream closes when the lambda returns, so the text is on disk before the next page reads
    // it. Truncating removes the settings of the previous step.
    std::ofstream out(configFile, std::ios::trunc);
    out << text;
  };
  write("[Configuration]\nUseDebugSettings=1\nDualHeadPrinting=0\n");
  ASSERT_EQ(0u, Run(Page()));  // 310: two heads
  EXPECT_EQ(0u, Option(&PSSBase::GetDualPrintingOption));
  // Read again at every page.
  write("[Configuration]\nUseDebugSettings=1\nDualHeadPrinting=7\n");
  // Only the page is started, not a new document, which shows that the file is read per page. The
  // 7 must come back unchanged, so the setting is passed on as a number and not reduced to 0 or 1.
  ASSERT_EQ(0u, pssdrive::StartPage(pss));
  EXPECT_EQ(7u, Option(&PSSBase::GetDualPrintingOption));

  write("[Configuration]\nUseDebugSettings=0\nDualHeadPrinting=0\n");
  // A new object, so that the 7 from the page before can't be left over. With debug settings off,
  // the 0 in the file is ignored and printer 310 gives its own answer of 1.
  ProbedPSS plain;
  Page page;
  Apply(page);
  ASSERT_EQ(0u, pssdrive::StartDocument(plain, printer, job, framework, configFile, 310));
  ASSERT_EQ(0u, pssdrive::StartPage(plain));
  unsigned dual = 0;
  plain.GetDualPrintingOption(&dual);
  EXPECT_EQ(1u, dual);
}

TEST_F(SordavelPSSTest, EdgeToEdgeExpansionAndOverSprays) {
  struct Case {
    const char* name;
    uint32_t printerId, media, use1;
    unsigned expand, left, right;  // over-sprays at 600 dpi afterwards
  };
  // The amounts double from 300 to 600 dpi, so 24 becomes 48 for sub-families 7 and 28. The expand
  // flag needs glossy media and a colour head in use, while the side amounts depend on the printer
  // alone.
  static const Case cases[] = {
      {"310 glossy", 310, 3, 1, 1, 32, 64},
      {"310 raw code 7 (glossy)", 310, 7, 1, 1, 32, 64},
      {"310 plain", 310, 1, 1, 0, 32, 64},
      {"310 glossy, colour head unused", 310, 3, 0, 0, 32, 64},
      {"sub-family 7 glossy: both sides 24 per 300 dpi", 151, 3, 1, 1, 48, 48},
      {"sub-family 7 plain: sides change all the same", 151, 1, 1, 0, 48, 48},
      {"sub-family 28", 20756, 3, 1, 1, 48, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The side amounts persist in the object once they are changed, so reusing one would let a
    // sub-family 7 case spoil a later one.
    ProbedPSS fresh;
    Page page;
    page.printerId = c.printerId;
    page.media = c.media;
    page.use1 = c.use1;
    Apply(page);
    // No document is started here, so the identifier is put into the printer record directly.
    printer.m_b4PrinterID = c.printerId;
    fresh.SetPrinter(&printer);
    fresh.SetPrintJob(&job);
    unsigned expand = 99;
    // This call has to come before GetOverSprays, because it is what changes the side amounts for
    // sub-families 7 and 28, even when the flag itself comes out as 0.
    EXPECT_EQ(0u, fresh.GetExpandEdgeToEdgeRasters(&expand));
    EXPECT_EQ(c.expand, expand);
    unsigned top = 0, left = 0, bottom = 0, right = 0;
    ASSERT_EQ(0u, fresh.GetOverSprays(&top, &left, &bottom, &right));
    EXPECT_EQ(20u, top);
    EXPECT_EQ(68u, bottom);
    EXPECT_EQ(c.left, left);
    EXPECT_EQ(c.right, right);
  }
  PSS lone;
  unsigned expand = 0;
  // Without a printer and a job the call fails with 1. Once both are set, the null pointer below
  // is the only thing left to refuse.
  EXPECT_EQ(1u, lone.GetExpandEdgeToEdgeRasters(&expand));
  lone.SetPrinter(&printer);
  lone.SetPrintJob(&job);
  EXPECT_EQ(1u, lone.GetExpandEdgeToEdgeRasters(nullptr));
}

// One document in the core's order: what the core copies into the
// start-page item of an edge-to-edge glossy page.
TEST_F(SordavelPSSTest, EdgeToEdgePageInTheCoreOrder) {
  Page page;
  page.printerId = 151;  // sub-family 7
  page.media = 3;
  page.edgeToEdge = 1;
  // Margins that are not zero, so that the zeros checked in the printer record at the end prove
  // that the edge-to-edge page cleared them.
  page.left = 40;
  page.top = 50;
  ASSERT_EQ(0u, Run(page));
  ZYTA::PROPERTIES descriptor, answers;
  pssdrive::PageAnswers(pss, job, descriptor, answers);
  // The whole set is compared, so an answer that is missing or new fails too. The 48 on both sides
  // is the amount for sub-family 7; DualHeadPrinting is 1 because the page is of quality 2 on a
  // printer with two heads.
  const Bag expected = {{"PrinterFamily", 4},
                        {"PrinterSubFamily", 7},
                        {"Compression", 3},
                        {"Slot1PrintDirection", 3},
                        {"Slot2PrintDirection", 3},
                        {"Slot1CartridgeFamily", 5},
                        {"Slot2CartridgeFamily", 5},
                        {"DualHeadPrinting", 1},
                        {"FadeKEdgeToEdge", 0},
                        {"BuildSwaths", 1},
                        {"SendRGB", 0},
                        {"Azurline", 0},
                        {"ExpandRasters", 1},
                        {"TopOverSprayPixels", 20},
                        {"LeftOverSprayPixels", 48},
                        {"BottomOverSprayPixels", 68},
                        {"RightOverSprayPixels", 48}};
  Bag actual;
  // The answers arrive as text and are turned into numbers for the comparison; std::stoul throws
  // if one is empty or not numeric.
  for (unsigned short i = 0; i < answers.GetNumberOfProperties(); ++i)
    actual[answers.GetKey(i)] = static_cast<uint32_t>(std::stoul(answers.GetValue(i)));
  EXPECT_EQ(expected, actual);
  EXPECT_EQ(0, printer.m_Media.m_sb4LeftMargin);
  EXPECT_EQ(0, printer.m_Media.m_sb4TopMargin);
  // The amounts stay for the rest of the document, whatever the printer.
  printer.m_b4PrinterID = 310;
  unsigned top = 0, left = 0, bottom = 0, right = 0;
  // Printer 310 on its own would give 32 and 64, so 48 twice shows that the amounts were not
  // worked out again for the new identifier.
  pss.GetOverSprays(&top, &left, &bottom, &right);
  EXPECT_EQ(48u, left);
  EXPECT_EQ(48u, right);
}

TEST_F(SordavelPSSTest, DocumentStartRefusesIdentifiersNotServed) {
  const struct {
    uint32_t id;
    unsigned status;
  } cases[] = {{0, 49}, {0xFFFFFFFFu, 49}, {246, kPb08 ? 49u : 0u}, {319, kPb08 ? 49u : 0u}, {328, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A new printer record for each case, so an identifier accepted earlier can't pass for one
    // written now. After a refusal the record must still hold 0xFFFFFFFF.
    Printer fresh;
    ProbedPSS object;
    EXPECT_EQ(c.status, pssdrive::StartDocument(object, fresh, job, framework, configFile, c.id));
    EXPECT_EQ(c.status == 0 ? c.id : 0xFFFFFFFFu, fresh.m_b4PrinterID);
  }
}

TEST_F(SordavelPSSTest, OperationsWithoutRecords) {
  // Nothing is attached to this object, neither printer, job nor framework, so each operation has
  // to notice the missing record by itself.
  PSS lone;
  EXPECT_EQ(1u, lone.MapRequestedPrintQuality());
  EXPECT_EQ(1u, lone.VerifyPrinterSettings());
  EXPECT_EQ(1u, lone.VerifyJobSettings());
  tagPrinterSubFamily sub;
  EXPECT_EQ(1u, lone.GetPrinterSubFamily(&sub));
  ZYTA::EPipeline pipeline;
  EXPECT_EQ(0, lone.BuildPipeline(&pipeline));  // no framework
}

}  // namespace
