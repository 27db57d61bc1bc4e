// The behaviour every swath-setup object inherits from PSSBase.
#include <diz/printer.h>
#include <diz/printjob.h>
#include <diz/pssbase.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>

#include "cvntest/tempdir.h"
#include <zyta/properties.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class TestPSS : public PSSBase {
 public:
  TestPSS() {
    SetName(m_achCoCoClassName, "SomeCoCo");
    // The gap between 3 and 10 is deliberate: media 4 lies inside the numeric range yet must be
    // refused, so the check has to search the list rather than compare bounds.
    const unsigned media[] = {1, 2, 3, 10};
    for (unsigned i = 0; i < 4; ++i) m_aeMediaTypes[i] = media[i];
    for (unsigned i = 0; i < 4; ++i) m_aePaperTrays[i] = i + 1;
    for (unsigned i = 0; i < 4; ++i) m_aePrintQualities[i] = i + 1;
    for (unsigned i = 0; i < 20; ++i) m_aePaperCharacteristics[i] = i + 1;
    // Four different values, so that a mix-up of two sides shows in the results of GetOverSprays.
    m_b4OverSprayTop = 20;
    m_b4OverSprayBottom = 24;
    m_b4OverSprayLeft = 32;
    m_b4OverSprayRight = 16;
  }
  int BuildPipeline(ZYTA::EPipeline*) override {
    ++built;
    return 0;
  }
  int ReadConfigFile() override { return readConfigAnswer; }
  int built = 0;
  // 1 lets SetConfigFile succeed; a test sets 0 to make it answer 3.
  int readConfigAnswer = 1;
};

class PSSBaseTest : public ::testing::Test {
 protected:
  // The objects are attached first and filled afterwards. PSSBase works on these same objects, so
  // tests can change a field between calls and read back what a call altered.
  void SetUp() override {
    pss.SetPrinter(&printer);
    pss.SetPrintJob(&job);
    job.m_eDIZRasterFormat = RF_RGBCONTONE_RGBRGB;
    job.m_ePrintQuality = PQ_NORMAL;
    job.m_b4HorizontalInputResolution = 600;
    job.m_b4VerticalInputResolution = 600;
    printer.m_Media.m_eMediaType = MT_PLAIN;
    printer.m_Media.m_b4RawMediaType = 1;
    printer.m_Media.m_ePaperTray = PT_TRAY1;
  }
  // Printer and job are declared before pss, so they are destroyed after it and outlive the object
  // they are attached to.
  Printer printer;
  PrintJob job;
  TestPSS pss;
};

TEST_F(PSSBaseTest, NameGetters) {
  // The filler makes an untouched buffer visible: after a refused call the first byte is still
  // 'x'.
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(1u, pss.GetCoCoClassName(nullptr, 8));
  EXPECT_EQ(1u, pss.GetCoCoClassName(buffer, 0));
  EXPECT_EQ('x', buffer[0]);
  EXPECT_EQ(0u, pss.GetCoCoClassName(buffer, 1));
  EXPECT_EQ('\0', buffer[0]);
  // The size includes the terminator: 5 bytes hold "Some" and the NUL. A name cut short still
  // counts as success.
  EXPECT_EQ(0u, pss.GetCoCoClassName(buffer, 5));
  EXPECT_STREQ("Some", buffer);
  EXPECT_EQ(0u, pss.GetMovementManagerClassName(buffer, 8));
  EXPECT_STREQ("", buffer);
}

TEST_F(PSSBaseTest, SlotGetters) {
  tagCartridgeFamily family;
  tagPrintDirection direction;
  EXPECT_EQ(12u, pss.GetCartridgeFamily(CL_ENDOF, &family));
  EXPECT_EQ(12u, pss.GetPrintDirection(CL_ENDOF, &direction));
  // A slot with nothing set for it answers PD_DEFAULT with status 0; only the end value of the
  // slot enumeration gives 12.
  EXPECT_EQ(0u, pss.GetPrintDirection(CL_SLOT2, &direction));
  EXPECT_EQ(PD_DEFAULT, direction);
  EXPECT_EQ(1u, pss.GetPrintDirection(CL_SLOT1, nullptr));
  tagDIZCompressionType compression = 0;
  EXPECT_EQ(0u, pss.GetCompressionType(&compression));
  EXPECT_EQ(1u, compression);
  unsigned expand = 0;
  EXPECT_EQ(0u, pss.GetExpandEdgeToEdgeRasters(&expand));
  EXPECT_EQ(1u, expand);
}

TEST_F(PSSBaseTest, OverSpraysAt600Dpi) {
  printer.m_Media.m_sb4LeftMargin = 40;
  printer.m_Media.m_sb4TopMargin = 50;
  unsigned top = 0, left = 0, bottom = 0, right = 0;
  // One null pointer among the four is enough for status 1.
  EXPECT_EQ(1u, pss.GetOverSprays(&top, nullptr, &bottom, &right));
  EXPECT_EQ(0u, pss.GetOverSprays(&top, &left, &bottom, &right));
  EXPECT_EQ(20u, top);
  // The far sides come out larger than the stored values: 20 + 2 * 24 = 68 for the bottom, and 32
  // + 2 * 16 = 64 for the right.
  EXPECT_EQ(68u, bottom);
  EXPECT_EQ(32u, left);
  EXPECT_EQ(64u, right);
  // The margins set to 40 and 50 above are zeroed in the attached printer, so asking for the
  // oversprays is not a read-only call.
  EXPECT_EQ(0, printer.m_Media.m_sb4LeftMargin);
  EXPECT_EQ(0, printer.m_Media.m_sb4TopMargin);
}

TEST_F(PSSBaseTest, PrinterSettings) {
  // Each row after the first changes one field of the accepted row, so its status belongs to that
  // field alone. Media and paper characteristics share 23.
  struct Case {
    const char* name;
    uint32_t media, tray, quality, paper;
    unsigned status;
  } cases[] = {
      {"accepted", 1, 2, 2, 1, 0},
      {"media at the list's end value", 19, 2, 2, 1, 23},
      {"media not listed", 4, 2, 2, 1, 23},
      {"tray", 1, 5, 2, 1, 24},
      {"quality", 1, 2, 5, 1, 1},
      {"paper characteristics", 1, 2, 2, 21, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.m_Media.m_eMediaType = static_cast<tagDIZMediaType>(c.media);
    printer.m_Media.m_ePaperTray = static_cast<tagDIZPaperTrayLocationType>(c.tray);
    job.m_ePrintQuality = static_cast<tagDIZOutputPrintQualityType>(c.quality);
    printer.m_Media.m_ePaperCharacteristics = static_cast<tagDIZPaperCharacteristicsType>(c.paper);
    EXPECT_EQ(c.status, pss.VerifyPrinterSettings());
  }
}

TEST_F(PSSBaseTest, JobSettingsResolutions) {
  // Status 14 refuses the horizontal resolution and 15 the vertical. When both are wrong, the
  // order of the checks decides: 1200x1200 at quality 1 gives 15 for format 1 but 14 for format
  // 13. Media 10 is accepted and refused like glossy in the format 13 rows, yet at format 1,
  // quality 2, it is refused the 300x600 that glossy gets.
  struct Case {
    const char* name;
    uint32_t format, quality, media, pageChar, h, v;
    unsigned status;
  } cases[] = {
      {"contone q1 600x600", 1, 1, 1, 1, 600, 600, 15},
      {"contone q1 600x600 page characteristics 2", 1, 1, 1, 2, 600, 600, 0},
      {"contone q1 both wrong: vertical first", 1, 1, 1, 1, 1200, 1200, 15},
      {"contone q2 glossy 300x600", 1, 2, 3, 1, 300, 600, 0},
      {"contone q2 media 10 300x600", 1, 2, 10, 1, 300, 600, 14},
      {"contone q4 600x600", 8, 4, 1, 1, 600, 600, 0},
      {"binary q1 both wrong: horizontal first", 13, 1, 1, 1, 1200, 1200, 14},
      {"binary q3 1200x1200", 13, 3, 3, 1, 1200, 1200, 0},
      {"binary q3 plain 1200x600", 13, 3, 1, 1, 1200, 600, 0},
      {"binary q3 coated 1200x600", 13, 3, 2, 1, 1200, 600, 15},
      {"binary q4 plain 1200x600", 13, 4, 1, 1, 1200, 600, 0},
      {"binary q4 plain 2400x600", 13, 4, 1, 1, 2400, 600, 14},
      {"binary q4 coated 1200x1200", 13, 4, 2, 1, 1200, 1200, 0},
      {"binary q4 glossy 2400x1200", 13, 4, 3, 1, 2400, 1200, 0},
      {"binary q4 glossy 1200x1200", 13, 4, 3, 1, 1200, 1200, 14},
      {"binary q4 glossy 2400x600", 13, 4, 3, 1, 2400, 600, 15},
      {"binary q4 media 10 (printed as glossy) 2400x1200", 13, 4, 10, 1, 2400, 1200, 0},
      {"binary q4 media 10 1200x1200", 13, 4, 10, 1, 1200, 1200, 14},
      {"quality not checked", 1, 5, 1, 1, 1, 1, 0},
  };
  // Every field of the row is written again on each pass because the fixture's objects carry over,
  // and VerifyJobSettings may itself change the media type.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job.m_eDIZRasterFormat = static_cast<tagDIZRasterFormatType>(c.format);
    job.m_ePrintQuality = static_cast<tagDIZOutputPrintQualityType>(c.quality);
    printer.m_Media.m_eMediaType = static_cast<tagDIZMediaType>(c.media);
    job.m_ePageCharacteristics = c.pageChar;
    job.m_b4HorizontalInputResolution = c.h;
    job.m_b4VerticalInputResolution = c.v;
    EXPECT_EQ(c.status, pss.VerifyJobSettings());
  }
}

// The three steps share one printer and job, so each starts from what the previous one left,
// including the edge-to-edge flag set here.
TEST_F(PSSBaseTest, JobSettingsAdjustments) {
  printer.m_Media.m_ePaperCharacteristics = PC_BANNER;
  printer.m_Media.m_b4PrintableHeight = 900;
  job.m_fEdgeToEdge = 1;
  EXPECT_EQ(45u, pss.VerifyJobSettings());
  // The printable height is cleared although the call was refused with 45.
  EXPECT_EQ(0u, printer.m_Media.m_b4PrintableHeight);

  // An envelope turns glossy into plain media instead of failing, and sharpening level 11 is
  // raised to 12.
  printer.m_Media.m_ePaperCharacteristics = PC_ENVELOPE;
  printer.m_Media.m_eMediaType = MT_GLOSSY;
  job.m_eImageSharpeningLevel = 11;
  EXPECT_EQ(0u, pss.VerifyJobSettings());
  EXPECT_EQ(MT_PLAIN, printer.m_Media.m_eMediaType);
  EXPECT_EQ(1u, printer.m_Media.m_b4RawMediaType);
  EXPECT_EQ(12u, job.m_eImageSharpeningLevel);

  // Media 10 passes and also sets the cartridge types: CMY in slot 1, none in slot 2.
  printer.m_Media.m_ePaperCharacteristics = PC_NORMAL;
  printer.m_Media.m_eMediaType = static_cast<tagDIZMediaType>(10);
  EXPECT_EQ(0u, pss.VerifyJobSettings());
  EXPECT_EQ(CT_CMY, printer.m_Cartridge.m_eSlot1CartridgeType);
  EXPECT_EQ(CT_NONE, printer.m_Cartridge.m_eSlot2CartridgeType);
  EXPECT_EQ(0u, job.m_fEdgeToEdge);
}

TEST_F(PSSBaseTest, MapsTheRequestedQuality) {
  job.m_ePrintQuality = PQ_NORMAL;
  job.m_eRequestedPrintQuality = PQ_BEST;
  EXPECT_EQ(0u, pss.MapRequestedPrintQuality());
  EXPECT_EQ(PQ_BEST, job.m_ePrintQuality);
  // 5 is not in the quality list, so the request is ignored: status 0, with the earlier PQ_BEST
  // kept.
  job.m_eRequestedPrintQuality = static_cast<tagDIZOutputPrintQualityType>(5);
  EXPECT_EQ(0u, pss.MapRequestedPrintQuality());
  EXPECT_EQ(PQ_BEST, job.m_ePrintQuality);
  // Without a printer and job attached, these calls answer 1.
  TestPSS empty;
  EXPECT_EQ(1u, empty.MapRequestedPrintQuality());
  EXPECT_EQ(1u, empty.VerifyPrinterSettings());
  EXPECT_EQ(1u, empty.VerifyJobSettings());
  EXPECT_EQ(1u, empty.SetPrinter(nullptr));
}

TEST_F(PSSBaseTest, ConfigurationAndPipeline) {
  cvntest::TempDir scratch("cvn-pss");
  ASSERT_TRUE(scratch.ok());
  const std::string dir = scratch.path();
  const std::string cfg = dir + "/cfg.ini";
  const std::string pipe = dir + "/pipe.dbg";
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // SetConfigFile runs.
  std::ofstream(cfg) << "[Configuration]\nUseDebugSettings=1\n";
  // The call takes a writable char pointer, hence the copy of the path; it lives only until the
  // call returns.
  EXPECT_EQ(0u, pss.SetConfigFile(&std::string(cfg)[0]));
  pss.readConfigAnswer = 0;
  EXPECT_EQ(3u, pss.SetConfigFile(&std::string(cfg)[0]));

  ZYTA::FRAMEWORK framework;
  ZYTA::EPipeline pipeline;
  pipeline.SetFramework(&framework);
  std::string missing = dir + "/missing.dbg";
  EXPECT_EQ(0, pss.GetPipeline(&missing[0], &pipeline));  // built in code
  EXPECT_EQ(1, pss.built);
  // Once the file exists, GetPipeline reads it instead of calling BuildPipeline, even when it is
  // empty, so the count stays at 1.
  std::ofstream(pipe) << "";
  std::string existing = pipe;
  EXPECT_EQ(0, pss.GetPipeline(&existing[0], &pipeline));  // empty pipe file: no sink pad
  EXPECT_EQ(1, pss.built);
}

}  // namespace
