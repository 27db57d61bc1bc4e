// The printing options over a small PPD fixture: defaults, exact-case
// choices, missing attributes, page names and sizes, and no PPD at all.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // the PPD calls gstoraster makes too
#include <cups/ppd.h>
#include <cups/raster.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cvntest/tempdir.h"
#include "filter/cupsprintingoptions.h"

namespace {

// Tests an options class that takes its PPD from the PPD environment variable, then the queue
// descriptions in the staging tree. The object reads the variable while it is constructed, so it
// must be set before that and may be dropped afterwards. Three of the later tests go round the
// class: they mark choices with libcups and look at the raster header or the conflict count that
// results. The raw string needs its own delimiter because the text contains a parenthesis followed
// by a quote, as in the Product line.
const char kPPD[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "FIXTURE.PPD"
*Manufacturer: "Test"
*Product: "(Fixture)"
*ModelName: "Fixture"
*ShortNickName: "Fixture"
*NickName: "Fixture"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*ModelPrefix: "fixture"
*DIZPrefix: "cvnpa08"
*ColorTableName: "tableA"
*FAMILYID: "8"
*OpenUI *PrintQuality/Quality: PickOne
*DefaultPrintQuality: Normal
*PrintQuality Draft/Draft: "<</OutputType(1)>>setpagedevice"
*PrintQuality Normal/Normal: "<</OutputType(2)>>setpagedevice"
*PrintQuality Best/Best: "<</OutputType(4)>>setpagedevice"
*CloseUI: *PrintQuality
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "9 12 586 830"
*ImageableArea Letter/Letter: "9 12 603 780"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
)PPD";

class PPDFixture : public testing::Test {
 protected:
  // Runs before each fixture test, so that the file and the variable exist when the test body
  // constructs its options. A failed assertion here makes gtest skip the body.
  void SetUp() override {
    const std::string path = dir_.File("fixture.ppd");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kPPD, f);
    std::fclose(f);
    // Comes after fclose, which flushes the text, so a reader never finds a half-written file.
    // setenv copies the string, so the local path may go out of scope.
    setenv("PPD", path.c_str(), 1);
  }
  // The environment belongs to the whole process; left set, the variable would point later tests
  // at this fixture's file.
  void TearDown() override { unsetenv("PPD"); }
  cvntest::TempDir dir_{"ppdfixture"};
};

}  // namespace

TEST_F(PPDFixture, OptionsAndChoices) {
  CUPSPrintingOptions options;
  EXPECT_TRUE(options.isSupportedPrintingOption(PrintingOptions::OPTION_PRINT_QUALITY));
  // The value before anything is set comes from the DefaultPrintQuality line.
  EXPECT_STREQ(options.getPrintingOption(PrintingOptions::OPTION_PRINT_QUALITY), "Normal");
  EXPECT_TRUE(options.isValidPrintingOptionChoice(PrintingOptions::OPTION_PRINT_QUALITY, "Best"));
  // Differs from the listed choice in case alone, so a lookup that ignored case would wrongly
  // accept it.
  EXPECT_FALSE(options.isValidPrintingOptionChoice(PrintingOptions::OPTION_PRINT_QUALITY, "best"));
  EXPECT_STREQ(options.getPrintingOption(PrintingOptions::OPTION_PAGE_SIZE), "A4");
  // An option the PPD lacks: unsupported, empty, no choices.
  EXPECT_FALSE(options.isSupportedPrintingOption(PrintingOptions::OPTION_DUPLEX));
  // EXPECT_STREQ tells a null pointer from an empty string, so callers can use the result without
  // a null check.
  EXPECT_STREQ(options.getPrintingOption(PrintingOptions::OPTION_DUPLEX), "");
  // The empty string returned for a missing option is not itself accepted as a choice.
  EXPECT_FALSE(options.isValidPrintingOptionChoice(PrintingOptions::OPTION_DUPLEX, ""));
  // The fixture has no media type option either, yet a value can be stored for it. Stored values
  // are cut to 40 characters: 50 go in and 40 come back.
  options.setPrintingOptionValue(PrintingOptions::OPTION_MEDIA_TYPE, std::string(50, 'm').c_str());
  EXPECT_EQ(std::string(options.getPrintingOption(PrintingOptions::OPTION_MEDIA_TYPE)), std::string(40, 'm'));
}

TEST_F(PPDFixture, AttributesWithTheMissingMarker) {
  CUPSPrintingOptions options;
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_MODEL_PREFIX), "fixture");
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_DIZ_PREFIX), "cvnpa08");
  // The fixture has no such attribute. With a PPD loaded, a missing attribute reads as the marker
  // "/0"; with no PPD at all it reads as an empty string, as the test without a PPD shows.
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_PATH), "/0");
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_COLOR_TABLE_NAME), "tableA");
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_FAMILY_ID), "8");
}

TEST_F(PPDFixture, PageNamesAndSizes) {
  CUPSPrintingOptions options;
  // Counts the PageSize choices of the fixture, A4 and Letter.
  EXPECT_EQ(options.getNumSizes(), 2);
  EXPECT_TRUE(options.isPageNameValid("A4"));
  // The fixture lists no such name: a variant suffix after the dot is accepted when the part
  // before it is a listed page.
  EXPECT_TRUE(options.isPageNameValid("A4.Borderless"));
  EXPECT_FALSE(options.isPageNameValid("Legal"));
  // The listed name has to match as a whole; the first letter of A4 is not enough.
  EXPECT_FALSE(options.isPageNameValid("A"));
  // The margins come from the ImageableArea line in the order left, bottom, right, top, and the
  // size from PaperDimension, all in points. Right and top are positions measured from the page's
  // origin, not margin widths: 586 leaves 9 points of the 595.
  PageInfo a4 = options.getPageInfo("A4");
  EXPECT_FLOAT_EQ(a4.left, 9);
  EXPECT_FLOAT_EQ(a4.bottom, 12);
  EXPECT_FLOAT_EQ(a4.right, 586);
  EXPECT_FLOAT_EQ(a4.top, 830);
  EXPECT_FLOAT_EQ(a4.width, 595);
  EXPECT_FLOAT_EQ(a4.height, 842);
  // An unknown name yields a zeroed page instead of an error, so callers must check for a zero
  // size. The sum covers all six fields at once.
  PageInfo unknown = options.getPageInfo("Tabloid");
  EXPECT_EQ(unknown.width + unknown.height + unknown.left + unknown.top + unknown.right + unknown.bottom, 0);
  float width = 0, length = 0;
  // Width and length are maximised separately: 612 comes from Letter and 842 from A4, so the
  // result is a bounding size that matches neither page.
  options.largestPage(width, length);
  EXPECT_FLOAT_EQ(width, 612);
  EXPECT_FLOAT_EQ(length, 842);
}

TEST(CUPSPrintingOptions, WithoutAPPDNothingIsSupported) {
  // The two ways of having no PPD: the variable unset, and a path that cannot be opened. The cast
  // gives both list elements one type, without which the list's type could not be deduced.
  for (const char* ppd : {static_cast<const char*>(nullptr), "/nonexistent/queue.ppd"}) {
    if (ppd)
      setenv("PPD", ppd, 1);
    else
      unsetenv("PPD");
    // Constructed inside the loop so that each pass reads the variable as just set.
    CUPSPrintingOptions options;
    for (int id = 0; id < CUPSPrintingOptions::kOptionCount; ++id) {
      EXPECT_FALSE(options.isSupportedPrintingOption(id));
      EXPECT_STREQ(options.getPrintingOption(id), "");
    }
    EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_PATH), "");
    EXPECT_FALSE(options.isPageNameValid("A4"));
    EXPECT_EQ(options.getPageInfo("A4").width, 0);
    EXPECT_EQ(options.getNumSizes(), 0);
  }
  // The last pass leaves the variable set, and later tests share this environment.
  unsetenv("PPD");
}

// The queue description the package ships, as the staging tree holds it.
TEST(ShippedPPD, OffersEveryOptionAndNamesItsTree) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  // Must precede the path below, since building a std::string from a null pointer is undefined.
  ASSERT_NE(stage, nullptr);
  const std::string path = std::string(stage) + "/share/cups/model/cvn/cvnpa08.ppd";
  setenv("PPD", path.c_str(), 1);
  CUPSPrintingOptions options;
  // Dropped before the first query, which shows that the queries work from what the constructor
  // loaded and not from the variable.
  unsetenv("PPD");
  for (int id = 0; id < CUPSPrintingOptions::kOptionCount; ++id) EXPECT_TRUE(options.isSupportedPrintingOption(id)) << id;
  // The path attribute of the staged description names the staging directory itself.
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_PATH), stage);
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_DIZ_PREFIX), "cvnpa08");
  EXPECT_EQ(options.getAttributeValue(PrintingOptions::ATTRIBUTE_COLOR_TABLE_NAME), "cvnpa08");
  EXPECT_TRUE(options.isValidPrintingOptionChoice(PrintingOptions::OPTION_DUPLEX, "DuplexNoTumble"));
  EXPECT_TRUE(options.isValidPrintingOptionChoice(PrintingOptions::OPTION_PRINT_QUALITY, "Best"));
  EXPECT_FLOAT_EQ(options.getPageInfo("A4").height, 842);
}

// The tray a user picks reaches the job as the job engine's tray code (1 the
// printer's choice, 2 the first tray, 3 the second): the shipped
// descriptions put it into the raster header that CUPS builds from them, as
// gstoraster does.
TEST(ShippedPPD, TrayChoicesGiveTheJobEnginesTrayCodes) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  ASSERT_NE(stage, nullptr);
  const struct {
    const char* choice;  // null: the default
    unsigned mediaPosition;
  } trays[] = {{nullptr, 2}, {"Tray1", 2}, {"Tray2", 3}, {"Auto", 1}};
  for (const char* family : {"cvnpa08", "cvnpc08", "cvnpd08"}) {
    const std::string path = std::string(stage) + "/share/cups/model/cvn/" + family + ".ppd";
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd, nullptr) << path;
    for (const auto& t : trays) {
      SCOPED_TRACE(std::string(family) + " " + (t.choice ? t.choice : "default"));
      // Clears the marks of the previous row, so each tray is tried from the defaults and the null
      // row needs no mark of its own.
      ppdMarkDefaults(ppd);
      if (t.choice) ppdMarkOption(ppd, "InputSlot", t.choice);
      cups_page_header2_t header;
      // The header is uninitialised until this call succeeds, hence the assertion before any field
      // is read. The marked choices alone decide the result, as no extra options are passed.
      ASSERT_EQ(0, cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr));
      EXPECT_EQ(t.mediaPosition, header.MediaPosition);
    }
    ppdClose(ppd);
  }
}

// The colour choices reach the job as the job engine's colour modes (the
// raster header's cupsRowCount): the default prints with both cartridges
// (3), grey with the black one alone (1), the colour-only choice with the
// colour one alone (2).
TEST(ShippedPPD, ColourChoicesGiveTheJobEnginesColourModes) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  ASSERT_NE(stage, nullptr);
  const struct {
    const char* choice;  // null: the default
    unsigned rowCount;
  } choices[] = {{nullptr, 3}, {"RGB", 3}, {"Gray", 1}, {"CMY", 2}};
  for (const char* family : {"cvnpa08", "cvnpc08", "cvnpd08"}) {
    const std::string path = std::string(stage) + "/share/cups/model/cvn/" + family + ".ppd";
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd, nullptr) << path;
    for (const auto& c : choices) {
      SCOPED_TRACE(std::string(family) + " " + (c.choice ? c.choice : "default"));
      // Back to the defaults, so that a colour mode marked in one row cannot show up in the next.
      ppdMarkDefaults(ppd);
      if (c.choice) ppdMarkOption(ppd, "ColorModel", c.choice);
      cups_page_header2_t header;
      ASSERT_EQ(0, cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr));
      EXPECT_EQ(c.rowCount, header.cupsRowCount);
    }
    ppdClose(ppd);
  }
}

// Two-sided printing is offered only with the page sizes the job engine
// prints two-sided (paper size codes 1 and 8): every other page size of the
// description conflicts with either two-sided choice.
TEST(ShippedPPD, TwoSidedOnlyOnThePageSizesItPrints) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  ASSERT_NE(stage, nullptr);
  for (const char* family : {"cvnpa08", "cvnpc08", "cvnpd08"}) {
    const std::string path = std::string(stage) + "/share/cups/model/cvn/" + family + ".ppd";
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd, nullptr) << path;
    ppd_option_t* sizes = ppdFindOption(ppd, "PageSize");
    ASSERT_NE(sizes, nullptr);
    for (int i = 0; i < sizes->num_choices; ++i) {
      const std::string size = sizes->choices[i].choice;
      ppdMarkDefaults(ppd);
      ppdMarkOption(ppd, "PageSize", size.c_str());
      cups_page_header2_t header;
      // Interpreted before a two-sided choice is marked, so the code below is that of the page
      // size under the default settings.
      ASSERT_EQ(0, cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr));
      // The paper size code is in the last two decimal digits: a value of 108 would give 8.
      const unsigned code = header.cupsCompression % 100;
      for (const char* twoSided : {"DuplexNoTumble", "DuplexTumble"}) {
        SCOPED_TRACE(std::string(family) + " " + size + " " + twoSided);
        ppdMarkOption(ppd, "Duplex", twoSided);
        // Checks both directions at once: codes 1 and 8 must give no conflict, any other code at
        // least one. ppdConflicts looks at all marked options, so a clash among the defaults would
        // fail the test for codes 1 and 8.
        EXPECT_EQ(ppdConflicts(ppd) > 0, code != 1 && code != 8);
      }
    }
    ppdClose(ppd);
  }
}
