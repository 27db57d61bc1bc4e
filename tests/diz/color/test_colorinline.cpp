// The colour element: page start (tables, cartridge sets, errors), line
// conversion with vertical replication, colour correction through the
// recording stand-in, and refused lines.
#include <gtest/gtest.h>

#include <diz/qenddoc.h>
#include <diz/qendpage.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <zyta/framework.h>

#include <memory>

#include "capture.h"
#include "colorchain.h"
#include "defaulttables.h"
#include "dizcolor/colorfactories.h"
#include "dizcolor/compression.h"
#include "dizcolor/ecolorinline.h"
#include "dizcolor/eimagesharpen.h"
#include "dizcolor/erea.h"
#include "recordingcoco.h"
#include "tablefiles.h"

namespace {

// The defaults describe a page that starts with the default LUT3 table: three-byte RGB pixels,
// family 5 with descriptor 49, eight pixels wide. A test changes just the fields it is about, so a
// refusal can be put down to that change.
struct PageSettings {
  uint32_t format = 1;
  int32_t family = 5, descriptor = 49;
  uint32_t vir = 600, width = 8;
  int32_t preference = 1, intent = 1, quality = 2, media = 3, rawMedia = 1;
  uint16_t alternate = 0;
  bool coco = false;
};

// One colour element with its framework and a capture joined behind it. The order of the members
// matters: fw is declared before element and is therefore destroyed after it, and raster and
// buffer live as long as the element they feed.
class ColorPage {
 public:
  // The table name travels as a framework property and is set before the element is given the
  // framework. A bad name does not show here but in the result of Start.
  explicit ColorPage(const std::string& table) {
    fw.m_Properties.SetProperty("ColorTableFilename", table.c_str(), "Standard");
    element.SetFramework(&fw);
    Join(element, capture);
  }
  // Copies the settings into a start page and hands it to the element. The result is the element's
  // own answer: 1 for an accepted page, 0 for a refused one.
  int Start(const PageSettings& s) {
    QStartPage page;
    auto& p = page.m_Properties;
    p.SetProperty("DIZRasterFormat", s.format, "Standard");
    p.SetProperty("PrinterFamily", s.family, "Standard");
    p.SetProperty("VerticalInputResolution", s.vir, "Standard");
    p.SetProperty("PrintableWidth", s.width, "Standard");
    p.SetProperty("ColorPreference", s.preference, "Standard");
    p.SetProperty("PageIntent", s.intent, "Standard");
    p.SetProperty("PrintQuality", s.quality, "Standard");
    p.SetProperty("MediaType", s.media, "Standard");
    p.SetProperty("RawMediaType", s.rawMedia, "Standard");
    p.SetProperty("UseAlternateModes", s.alternate, "Standard");
    // Fixed for all pages of this helper; the correction test expects this 3 to come back in the
    // recorded call.
    p.SetProperty("PrinterSubFamily", 3, "Standard");
    p.SetProperty("CoCoTest", static_cast<uint16_t>(0), "Standard");
    p.SetProperty("CoCoOnOff", static_cast<uint16_t>(s.coco ? 1 : 0), "Standard");
    // The descriptor goes into the page's separate binary descriptor properties, not into
    // m_Properties like the values above.
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", s.descriptor, "Standard");
    // The two blocks have different lengths and contents, so a mix-up of colour and photo data
    // would show in the recorded call. They are members because the page holds bare pointers to
    // them.
    if (s.coco) {
      page.m_pbColorCoCoData = colorBlock;
      page.m_b4ColorCoCoDataLength = sizeof colorBlock;
      page.m_pbPhotoCoCoData = photoBlock;
      page.m_b4PhotoCoCoDataLength = sizeof photoBlock;
    }
    return element.DataArrived(&page, 0);
  }
  // Sends one line to the element, where start and end bound the span of pixels to convert, end
  // excluded. The pixel count is passed apart from the data, so a test can claim more pixels than
  // the buffer holds.
  int Line(uint32_t y, std::vector<uint8_t> data, uint32_t pixels, uint32_t start, uint32_t end) {
    // The raster is filled with a pointer to these bytes, so they are moved into a member first.
    // The size must then be read from buffer, since data has been emptied by the move.
    buffer = std::move(data);
    FillRaster(raster, 1, y, buffer.data(), static_cast<uint32_t>(buffer.size()), pixels, start, end);
    return element.DataArrived(&raster, 0);
  }
  // Checks that a failed start produced exactly one error and that no start page went on to the
  // next element.
  Captured OnlyError() {
    auto errors = capture.Of(QT_ERROR);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(capture.Of(QT_START_PAGE).empty());
    // EXPECT_EQ does not end the function, so without this test an empty list would be indexed
    // when the error is absent.
    return errors.empty() ? Captured() : errors[0];
  }

  ZYTA::FRAMEWORK fw;
  EColorInline element;
  Capture capture;
  QRGBContoneRaster raster;
  std::vector<uint8_t> buffer;
  unsigned char colorBlock[4] = {1, 2, 3, 4};
  unsigned char photoBlock[3] = {9, 8, 7};
};

// The default tables are made once for all tests.
struct DefaultTables {
  // The members are already constructed when this body runs, so dir can be used although it is
  // declared further down. The files last as long as dir does.
  DefaultTables() {
    std::vector<uint8_t> lut3, lut2;
    lutpack::MakeDefaultLut3(lut3);
    lutpack::MakeDefaultLut2(lut2);
    table3 = dir.Table("pa08", lut3);
    table2 = dir.Table("pb08", lut2);
  }
  ScratchDir dir;
  std::string table3, table2;
};

// Shares the default tables between the tests of a suite and gives each test a scratch directory
// of its own for the files it writes.
class ColorInlineTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once per suite. ColorCorrectionTest inherits it, so the tables are built
  // again for that suite after the first one has deleted them.
  static void SetUpTestSuite() { tables = new DefaultTables(); }
  static void TearDownTestSuite() {
    delete tables;
    tables = nullptr;
  }
  // Copies the shared paths into the test. A derived fixture that overrides SetUp has to call this
  // one, or both paths stay empty.
  void SetUp() override {
    table3 = tables->table3;
    table2 = tables->table2;
  }
  static DefaultTables* tables;
  ScratchDir dir;
  std::string table3, table2;
};
DefaultTables* ColorInlineTest::tables = nullptr;

}  // namespace

TEST_F(ColorInlineTest, LinesAreConvertedAndReplicated) {
  ColorPage t(table3);
  PageSettings s;  // family 5, descriptor 49: set G, three planes, 1200 / 600 = two lines per line
  ASSERT_EQ(t.Start(s), 1);
  EXPECT_EQ(t.element.NumPix(), 2u);
  EXPECT_EQ(t.element.CartridgeSet(), 'G');
  ASSERT_EQ(t.capture.Of(QT_START_PAGE).size(), 1u);
  // Starts as eight white pixels; the first two are overwritten below and are the ones inside the
  // span 0 to 2.
  std::vector<uint8_t> line(3 * 8, 255);
  line[0] = line[1] = line[2] = 0;             // pixel 0 black
  line[3] = 255, line[4] = 0, line[5] = 0;     // pixel 1 red
  ASSERT_EQ(t.Line(5, line, 8, 0, 2), 1);
  auto out = t.capture.Of(QT_CMYK_CONTONE_RASTER);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].yStart, 10u);
  EXPECT_EQ(out[1].yStart, 11u);
  EXPECT_EQ(out[0].data, out[1].data);
  EXPECT_EQ(out[0].bytes, 3u * 8);
  EXPECT_EQ(out[0].pixels, 8u);
  EXPECT_EQ(out[0].xEndOffset, 2u);
  // The output is planar: plane p of pixel x lies at p * 8 + x. Pixel 0 is therefore read at 0, 8
  // and 16, and pixel 1 at 1, 9 and 17.
  const auto& d = out[0].data;
  EXPECT_GT(d[0], 150);            // black: cyan, magenta and yellow (composite, plain paper ink limit)
  EXPECT_GT(d[8], 150);
  EXPECT_GT(d[16], 150);
  EXPECT_LT(d[1], 40);             // red: no cyan, magenta and yellow
  EXPECT_GT(d[9], 150);
  EXPECT_GT(d[17], 150);
  EXPECT_EQ(d[2], 0);              // outside the span nothing was written
  // An empty span writes nothing and is still sent twice.
  t.capture.items.clear();
  ASSERT_EQ(t.Line(6, line, 8, 3, 3), 1);
  EXPECT_EQ(t.capture.Of(QT_CMYK_CONTONE_RASTER).size(), 2u);
  QEndPage end;
  EXPECT_EQ(t.element.DataArrived(&end, 0), 1);
}

// Runs a page and one line for several pairs of family and descriptor, and checks the cartridge
// set, the number of planes and the number of lines sent per input line.
TEST_F(ColorInlineTest, FamiliesAndTheirTables) {
  struct Case {
    const char* table;
    int32_t family, descriptor;
    uint32_t format, vir;
    uint16_t alternate;
    uint32_t planes, numPix;
    char set;
  };
  // The factor is the print mode's line count divided by vir: descriptor 49 at 600 gives 2, as
  // 1200 / 600. The two rows with descriptor 52 differ only in the alternate value, where 2 gives
  // one line and 0 gives two.
  const Case cases[] = {
      {"pa08", 5, 2, 1, 300, 0, 1, 1, 'F'},     {"pa08", 5, 126, 1, 300, 0, 4, 2, 'H'},
      {"pa08", 5, 116, 8, 600, 0, 6, 4, 'I'},   {"pa08", 5, 49, 4, 600, 0, 3, 2, 'G'},
      {"pb08", 4, 5, 1, 600, 0, 1, 1, 'A'},     {"pb08", 4, 6, 1, 300, 0, 7, 1, 'B'},
      {"pb08", 4, 52, 1, 600, 2, 7, 1, 'B'},    {"pb08", 4, 52, 1, 600, 0, 7, 2, 'B'},
      {"pb08", 4, 108, 1, 300, 1, 9, 4, 'D'},
  };
  for (const Case& c : cases) {
    // The name is a character pointer, so it is turned into a string to compare its text and not
    // its address.
    ColorPage t(std::string(c.table) == "pa08" ? table3 : table2);
    PageSettings s;
    s.family = c.family, s.descriptor = c.descriptor, s.format = c.format, s.vir = c.vir;
    s.alternate = c.alternate;
    ASSERT_EQ(t.Start(s), 1) << c.family << "/" << c.descriptor;
    EXPECT_EQ(t.element.NumPix(), c.numPix) << c.family << "/" << c.descriptor;
    EXPECT_EQ(t.element.CartridgeSet(), c.set);
    // Bytes per input pixel: three for RGB, four for RGB with a tag, one for gray. The output size
    // does not depend on this, just on the planes and the width.
    const uint32_t bpp = c.format == 1 ? 3 : c.format == 4 ? 4 : 1;
    ASSERT_EQ(t.Line(0, std::vector<uint8_t>(bpp * 8, 0), 8, 0, 8), 1);
    auto out = t.capture.Of(QT_CMYK_CONTONE_RASTER);
    ASSERT_EQ(out.size(), c.numPix);
    EXPECT_EQ(out[0].bytes, c.planes * 8) << c.family << "/" << c.descriptor;
  }
}

// A page that cannot start must answer 0, report one error, hold back the start page and leave the
// element refusing lines. Resolution problems carry id 15, the other cases id 42.
TEST_F(ColorInlineTest, PageStartFailures) {
  struct Case {
    const char* name;
    PageSettings settings;
    int table;  // 0 default LUT3, 1 missing, 2 too long
    int32_t id;
    const char* text;
  };
  PageSettings bgr;
  bgr.format = 2;
  PageSettings family7;
  family7.family = 7;
  PageSettings unlisted;
  unlisted.descriptor = 999;
  PageSettings noBin;
  noBin.preference = 0;
  PageSettings coarse;  // descriptor 2 prints 300 lines: 600 input lines would push none
  coarse.descriptor = 2;
  // Zero has an error text of its own, apart from the one for a resolution that is merely too high
  // for the print mode.
  PageSettings zeroRes;
  zeroRes.vir = 0;
  PageSettings family6;  // family 6 with an unlisted descriptor keeps no buffer
  family6.family = 6;
  family6.descriptor = 1;
  const Case cases[] = {
      {"raster format", bgr, 0, 42, "Invalid raster format"},
      {"family", family7, 0, 42, "Cannot set cartridge types"},
      {"descriptor", unlisted, 0, 42, "Cannot set cartridge types"},
      {"bin", noBin, 0, 42, "Cannot read color table from file"},
      {"missing table", PageSettings(), 1, 42, "Cannot open table"},
      {"name too long", PageSettings(), 2, 42, "Cannot open table"},
      {"no lines", coarse, 0, 15, "VerticalInputResolution is above the print mode's resolution"},
      {"resolution 0", zeroRes, 0, 15, "VerticalInputResolution in StartPage is set to zero"},
  };
  for (const Case& c : cases) {
    // Code 1 adds a letter to a good path, which gives a file that does not exist. Code 2 adds 300
    // letters, so that the length of the name is the problem.
    std::string name = c.table == 0 ? table3 : c.table == 1 ? table3 + "x" : table3 + std::string(300, 'y');
    ColorPage t(name);
    EXPECT_EQ(t.Start(c.settings), 0) << c.name;
    // Taken before the line below is sent, so that whatever a refused line reports cannot disturb
    // the count of one error.
    Captured e = t.OnlyError();
    EXPECT_EQ(e.errorId, c.id) << c.name;
    EXPECT_EQ(e.errorString, c.text) << c.name;
    // No page: lines are refused.
    EXPECT_EQ(t.Line(0, std::vector<uint8_t>(24, 0), 8, 0, 8), 0);
  }
  {
    ColorPage t(table3);
    // Kept out of the list above because just the error id is checked here, not the text.
    EXPECT_EQ(t.Start(family6), 0);
    EXPECT_EQ(t.OnlyError().errorId, 42);  // the default table has no bin for the unchanged set
  }
}

TEST_F(ColorInlineTest, DamagedTableFailsThePage) {
  // One compressed bin for set G whose block is too short for its cube
  // parameters: the page fails instead of printing with wrong colours.
  std::vector<uint8_t> file;
  ASSERT_TRUE(lutpack::WriteLut3({{'D', "G"}}, {{{0}, 'U', lutpack::Make3DBin(lutpack::InkSet::CMY3, {})}}, file));
  // The bin's position is read from the file itself, so the byte changed next is addressed
  // relative to the bin and not to the whole file.
  const uint32_t binAt = Get32(file, 44 + 1 + 1 + 1);
  // The file was written correctly and is altered in memory; this has to come before dir.Table
  // stores it. One byte is enough to make the start fail.
  file[binAt + 22 + 4] = 250;
  ColorPage t(dir.Table("damaged", file));
  EXPECT_EQ(t.Start(PageSettings()), 0);
  Captured e = t.OnlyError();
  EXPECT_EQ(e.errorId, 42);
  EXPECT_EQ(e.errorString, "Cannot read color table from file");
}

TEST_F(ColorInlineTest, LinesOutsideThePageGeometryAreRefused) {
  ColorPage t(table3);
  ASSERT_EQ(t.Start(PageSettings()), 1);
  // The buffer holds the 48 bytes that 16 pixels need, so the width is the one thing wrong with
  // this line.
  EXPECT_EQ(t.Line(0, std::vector<uint8_t>(3 * 16, 0), 16, 0, 16), 0);  // wider than the page
  // Eight pixels need 24 bytes, but 12 are given.
  EXPECT_EQ(t.Line(0, std::vector<uint8_t>(3 * 4, 0), 8, 0, 8), 0);    // buffer shorter than its span
  // A span that ends before it starts is an error, unlike an empty one such as 3 to 3, which is
  // accepted.
  EXPECT_EQ(t.Line(0, std::vector<uint8_t>(3 * 8, 0), 8, 5, 4), 0);
  auto errors = t.capture.Of(QT_ERROR);
  // Each refused line reports its own error, and a refusal does not end the page: the second and
  // third lines are still examined.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].errorId, 13);
  EXPECT_TRUE(t.capture.Of(QT_CMYK_CONTONE_RASTER).empty());
}

// End items reach the next element even when no document or page was started, so the elements
// behind it can finish as well.
TEST_F(ColorInlineTest, EndItemsWithoutAStartPassOn) {
  ColorPage t(table3);
  QEndPage page;
  QEndDoc doc;
  EXPECT_EQ(t.element.DataArrived(&page, 0), 1);
  EXPECT_EQ(t.element.DataArrived(&doc, 0), 1);
  // Counted before the null item is sent: the two entries are the end page and the end document.
  EXPECT_EQ(t.capture.items.size(), 2u);
  EXPECT_EQ(t.element.DataArrived(nullptr, 0), 1);
}

// ---- colour correction -------------------------------------------------------

class ColorCorrectionTest : public ColorInlineTest {
 protected:
  // Prepares one data file of the exact size and one that is a byte short. Marking the first and
  // last byte of the good one lets a test see that the file was passed on to its end.
  void SetUp() override {
    ColorInlineTest::SetUp();
    std::vector<uint8_t> data(kCoCoDataFileSize, 0);
    data.front() = 0x11;
    data.back() = 0x22;
    // The data file is named with its extension, whereas the colour table is named by the path as
    // Table returns it.
    full = dir.Table("coco", data) + ".lut";
    shortFile = dir.Table("cocoshort", std::vector<uint8_t>(kCoCoDataFileSize - 1, 5)) + ".lut";
  }
  // A page with the stand-in created at document start.
  RecordingCoCo* StartDocument(ColorPage& t, const std::string& dataFile) {
    // The plugin has to be known before the start document arrives, because the element looks up
    // the class by name at that moment.
    EXPECT_EQ(t.fw.AddPlugin(CVN_RECORDING_COCO_PLUGIN), 1);
    t.fw.m_Properties.SetProperty("CoCoDataFilename", dataFile.c_str(), "Standard");
    QStartDoc doc;
    doc.m_Properties.SetProperty("CoCoClassName", "RecordingCoCo", "Standard");
    EXPECT_EQ(t.element.DataArrived(&doc, 0), 1);
    // The element keeps the object and the test just looks into it. The cast relies on the class
    // name set above; a null pointer stays null, which is why callers assert on it.
    return static_cast<RecordingCoCo*>(t.element.GetColorCorrection());
  }
  std::string full, shortFile;
};

// An RGB page uses one bin and so makes one call, although a converter has many bin entries. The
// recorded arguments must match the page settings and the blocks.
TEST_F(ColorCorrectionTest, EachDistinctBinIsCorrectedOnce) {
  ColorPage t(table3);
  RecordingCoCo* coco = StartDocument(t, full);
  ASSERT_NE(coco, nullptr);
  PageSettings s;
  s.coco = true;
  ASSERT_EQ(t.Start(s), 1);
  ASSERT_EQ(coco->calls.size(), 1u);
  const CoCoCall& c = coco->calls[0];
  EXPECT_EQ(c.colorBlock, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(c.photoBlock, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(c.dataFirst, 0x11);
  EXPECT_EQ(c.dataLast, 0x22);
  EXPECT_EQ(c.media, 3);  // the media class, not the raw code
  EXPECT_EQ(c.cartridgeSet, 'G');
  EXPECT_EQ(c.quality, 2);
  EXPECT_EQ(c.algorithm, 'U');
  EXPECT_EQ(c.subFamily, 3);
  // A tagged page whose list holds a photo and a graphic bin: two calls.
  QEndPage end;
  // The first page is ended and its calls are dropped, so the count below belongs to the second
  // page alone.
  t.element.DataArrived(&end, 0);
  coco->calls.clear();
  s.format = 4;
  // Intent 0 on a tagged page lets the tag choose between photo and graphic bins, so two different
  // bins are in use.
  s.intent = 0;
  ASSERT_EQ(t.Start(s), 1);
  EXPECT_EQ(coco->calls.size(), 2u);
  EXPECT_NE(coco->calls[0].bin, coco->calls[1].bin);
  QEndDoc doc;
  t.element.DataArrived(&doc, 0);
  // The element gives up the correction object at document end, so coco must not be used after
  // this point.
  EXPECT_EQ(t.element.GetColorCorrection(), nullptr);
}

TEST_F(ColorCorrectionTest, TaggedPagesPassTheLetterOfTheirBins) {
  // A photo bin 'U' widened for a graphic bin 'V': both corrections get the
  // converter's letter 'V' (asking the table for the last bin's letter
  // would answer nothing once the photo bin was given back). Equal letters
  // are passed as they are.
  struct Case {
    unsigned char photo, graphic;
  };
  for (const Case& c : {Case{'U', 'V'}, Case{'V', 'V'}}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.photo)) + static_cast<char>(c.graphic));
    // A bin has 17 * 17 * 17 = 4913 nodes per plane, three planes for 'U' and four for 'V'.
    auto bin = [](unsigned char letter) {
      return std::vector<uint8_t>((letter == 'U' ? 3 : 4) * 4913, letter == 'U' ? 40 : 60);
    };
    std::vector<uint8_t> file;
    // The index pairs select from "MN" and "NV" in that order: {0, 0} is the photo bin under
    // preference N, {1, 1} the graphic bin under preference V.
    ASSERT_TRUE(lutpack::WriteLut3({{'C', "MN"}, {'F', "NV"}},
                                   {{{0, 0}, static_cast<char>(c.photo), bin(c.photo)},
                                    {{1, 1}, static_cast<char>(c.graphic), bin(c.graphic)}},
                                   file));
    ColorPage t(dir.Table("pair", file));
    RecordingCoCo* coco = StartDocument(t, full);
    ASSERT_NE(coco, nullptr);
    PageSettings s;
    s.coco = true;
    s.format = 4;
    s.intent = 0;
    s.preference = 3;  // photo bin of "N", graphic bin of "V"
    s.descriptor = 50;  // set H: four planes
    ASSERT_EQ(t.Start(s), 1);
    // Two calls also when both letters are 'V': bins are told apart by themselves and not by their
    // letter.
    ASSERT_EQ(coco->calls.size(), 2u);
    EXPECT_EQ(coco->calls[0].algorithm, 'V');
    EXPECT_EQ(coco->calls[1].algorithm, 'V');
  }
}

// Correction is optional: when it is switched off or its data file is unusable, the page still
// starts and the recorder sees no call.
TEST_F(ColorCorrectionTest, ConditionsThatSkipTheCorrection) {
  struct Case {
    const char* name;
    bool on;
    int file;  // 0 full, 1 short, 2 missing
  };
  for (const Case& c : {Case{"switched off", false, 0}, Case{"short data file", true, 1},
                        Case{"missing data file", true, 2}}) {
    ColorPage t(table3);
    RecordingCoCo* coco = StartDocument(t, c.file == 0 ? full : c.file == 1 ? shortFile : full + ".none");
    ASSERT_NE(coco, nullptr);
    PageSettings s;
    s.coco = c.on;
    ASSERT_EQ(t.Start(s), 1) << c.name;
    EXPECT_TRUE(coco->calls.empty()) << c.name;
  }
}

// ---- factories and the chain -----------------------------------------------

TEST(ColorFactories, EachServesItsOneName) {
  FACTORY::REAFactory rea;
  FACTORY::ImageSharpenFactory sharpen;
  FACTORY::ColorInlineEnhancedLUTFactory color;
  // The caller owns what CreateElement returns, hence the smart pointers.
  std::unique_ptr<ZYTA::EObject> a(rea.CreateElement("ERasterExpansionAlgorithm"));
  std::unique_ptr<ZYTA::EObject> b(sharpen.CreateElement("EImageSharpen"));
  std::unique_ptr<ZYTA::EObject> c(color.CreateElement("EColorInline"));
  EXPECT_NE(dynamic_cast<ERasterExpansionAlgorithm*>(a.get()), nullptr);
  EXPECT_NE(dynamic_cast<EImageSharpen*>(b.get()), nullptr);
  EXPECT_NE(dynamic_cast<EColorInline*>(c.get()), nullptr);
  // Names are matched exactly, case included. Another factory's name, a name in lower case and a
  // null name give a null pointer.
  EXPECT_EQ(rea.CreateElement("EImageSharpen"), nullptr);
  EXPECT_EQ(sharpen.CreateElement("eimagesharpen"), nullptr);
  EXPECT_EQ(color.CreateElement(nullptr), nullptr);
  // These factories create elements, so the other two creation calls answer null even for the
  // element's own name.
  EXPECT_EQ(color.CreateQObject("EColorInline"), nullptr);
  EXPECT_EQ(color.CreateObject("EColorInline"), nullptr);
  char type[64] = {0};
  c->m_Properties.GetProperty("EObjectType", type, sizeof type, "", "Standard");
  EXPECT_STREQ(type, "EColorInline");
}

TEST_F(ColorInlineTest, SharpenColourExpandChain) {
  // An edge-to-edge page through the three elements as the pipeline joins
  // them: 20 x 30 pixels, 2-pixel over-spray, descriptor 49 at 600 dpi (two
  // print lines per input line), in family 5 and in family 6. Both elements
  // take the line count from the same print mode, so the stretched page
  // arrives to its last line (family 6 used to stop halfway).
  std::vector<uint8_t> vesprin;
  // Family 6 looks for another cartridge letter, so it gets a one-bin table listed under 'b'.
  ASSERT_TRUE(lutpack::WriteLut3({{'D', "b"}}, {{{0}, 'U', lutpack::Make3DBin(lutpack::InkSet::CMY3, {})}}, vesprin));
  struct Case {
    int32_t family;
    std::string table;
  } cases[] = {{5, table3}, {6, dir.Table("vesprin", vesprin)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    ZYTA::FRAMEWORK fw;
    fw.m_Properties.SetProperty("ColorTableFilename", c.table.c_str(), "Standard");
    // Declared before the chain, which delivers into it, so that it is destroyed after the chain.
    Capture capture;
    ColorChain chain(&fw, capture);
    EImageSharpen& sharpen = chain.sharpen;
    EColorInline& color = chain.color;
    ERasterExpansionAlgorithm& expand = chain.expand;

    const uint32_t W = 20, H = 30;
    QStartDoc doc;
    ASSERT_EQ(sharpen.DataArrived(&doc, 0), 1);
    QStartPage page;
    FillChainPage(page, ChainPage{c.family, 49, W, H, 2, 4, 2, 3, 2});
    ASSERT_EQ(sharpen.DataArrived(&page, 0), 1);
    // Without these two checks the test could pass with sharpening or expansion switched off, and
    // the line counts below would prove little.
    ASSERT_TRUE(sharpen.SharpeningOn());
    ASSERT_TRUE(expand.ExpansionSetUp());
    EXPECT_EQ(color.NumPix(), 2u);
    // Must equal the colour element's factor. If the two differed, the expanded page and the
    // printed lines would not cover the same height.
    EXPECT_EQ(expand.VerticalFactor(), 2u);

    QRGBContoneRaster raster;
    std::vector<uint8_t> line(3 * W);
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x) {
        // The largest values are 19 * 12 = 228 and 29 * 8 = 232, so neither ramp wraps around
        // within a byte.
        line[3 * x] = static_cast<uint8_t>(x * 12), line[3 * x + 1] = static_cast<uint8_t>(y * 8);
        line[3 * x + 2] = 128;
      }
      FillRaster(raster, 1, y, line.data(), 3 * W, W, 0, W);
      ASSERT_EQ(sharpen.DataArrived(&raster, 0), 1) << y;
    }
    QEndPage end;
    ASSERT_EQ(sharpen.DataArrived(&end, 0), 1);
    QEndDoc endDoc;
    ASSERT_EQ(sharpen.DataArrived(&endDoc, 0), 1);

    const auto& g = expand.Geometry();
    auto lines = capture.Of(QT_CMYK_CONTONE_RASTER);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(capture.Of(QT_ERROR).empty());
    for (const auto& l : lines) {
      EXPECT_EQ(l.pixels, g.EW);
      EXPECT_EQ(l.bytes, 3 * g.EW);
      // The stretched page has EH input lines at two print lines each, so valid positions run from
      // 0 to 2 * EH - 1.
      EXPECT_LT(l.yStart, 2 * g.EH);
    }
    // Every print line of the cropped, stretched page arrives once or more, in order.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].yStart, lines[i - 1].yStart);
    // Reaching the very last position proves that the page was not cut short; the order check
    // above would not notice that.
    EXPECT_EQ(lines.back().yStart, 2 * g.EH - 1);
    // Start and end items pass through three elements and must still come out once, neither
    // swallowed nor doubled.
    EXPECT_EQ(capture.Of(QT_START_PAGE).size(), 1u);
    EXPECT_EQ(capture.Of(QT_END_PAGE).size(), 1u);
    EXPECT_EQ(capture.Of(QT_START_DOC).size(), 1u);
    EXPECT_EQ(capture.Of(QT_END_DOC).size(), 1u);
  }
}
