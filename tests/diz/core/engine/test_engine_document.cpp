/*
 * Runs whole documents through a loaded core library and checks three outputs: the status of each
 * call, the bytes that reach the callback, and the items or trace records left in files. Most
 * tests write their configuration into the tree, then go through Initialize, StartDoc, Configure,
 * page start, bands, page end and document end, since the engine answers 4 to calls its state does
 * not allow. Tests that need several engines, or unusual prefixes, use EngineHarness directly. The
 * expected command text comes from the stub plug-in, so it shows what the engine pushed and in
 * which order.
 */
#include <sys/stat.h>
// Documents through the test command-generator plug-in: what the items
// carry, what reaches the callback, and how failures leave the engine.
#include "enginefixture.h"
#include "recording.h"

#include <cstring>
#include <iterator>
#include <sstream>

namespace {

// Two recorded elements in front of the command element: the items as the
// pipeline sees them land in "rec.txt" of the tree.
std::string RecordingPipe(const std::string& recording) {
  // This is the content of "pipe.dbg", which replaces the chain the engine would otherwise build
  // in code. Passthrough lets the items travel on to the generator, so one run yields both a
  // recording and command bytes.
  return "element ESerialize\n"
         "property Name Rec\n"
         "property Filename " + recording + "\n"
         "property Passthrough 1\n"
         "element EStubCommandGenerator\n"
         "property Name Gen\n"
         "connect Rec 0 Gen 0\n"
         "sink Rec\n"
         "source Gen\n";
}

// Builds one RGB raster of white pixels, three bytes each. Ink 255 leaves it blank; other values
// go into byte 3, the first byte of pixel 1, so width must be at least 2.
std::vector<unsigned char> Line(uint32_t width, unsigned char ink) {
  std::vector<unsigned char> line(width * 3, 255);
  if (ink != 255) line[3] = ink;  // pixel 1 carries ink
  return line;
}

// Only the presence of these keys is checked through this list; their values are compared one by
// one in the test.
const char* const kStartDocKeys[] = {"ColorTableFilename", "CoCoClassName", "MovementManagerClassName",
                                     "PrintModeInfoClassName", "PrinterCommandClassName", "DotManagementClassName",
                                     "CommonFileName"};

// The order here carries no meaning, as the keys are looked up in a map. kAddedStartPageKeys is
// the list whose order counts.
const char* const kStartPageKeys[] = {
    "PrinterFamily", "PrinterSubFamily", "Compression", "Slot1PrintDirection", "Slot2PrintDirection",
    "Slot1CartridgeFamily", "Slot2CartridgeFamily", "DualHeadPrinting", "PrintMaximumResolution", "FadeKEdgeToEdge",
    "BuildSwaths", "SendRGB", "Azurline", "UseAlternateModes", "E2EStartPosOffsetAdjust", "FrontDistAfterInd",
    "FrontDistRev", "RearDistAfterInd", "RearDistRev", "TopForm", "Points", "CoCoTest", "DotCounts", "DiluteTest",
    "SaveRgb", "CoCoOnOff", "LeftMarginAdjust", "TopMarginAdjust", "TopFormAdjust", "PrintHeadSet", "KillPlanes",
    "KillC", "Killc", "KillM", "Killm", "KillY", "Killy", "Killdc", "Killdm", "KillK", "PaperCharacteristics",
    "HorizontalInputResolution", "VerticalInputResolution", "PrintQuality", "ColorPreference", "DIZRasterFormat",
    "HalftoneAlgorithm", "PageIntent", "ImageSharpeningLevel", "DuplexType", "DuplexDryTimeDelay", "ExpandRasters",
    "TopOverSprayPixels", "LeftOverSprayPixels", "BottomOverSprayPixels", "RightOverSprayPixels", "PrintableWidth",
    "PrintableHeight", "PhysicalWidth", "MediaType", "RawMediaType", "PaperTrayLocation",
    "DraftHorizontalAlignment", "NonDraftHorizontalAlignment", "DraftVerticalAlignment", "NonDraftVerticalAlignment",
    "Slot1DraftBidiAlignment", "Slot2DraftBidiAlignment", "Slot1NonDraftBidiAlignment", "Slot2NonDraftBidiAlignment",
    "Slot1SkewValue", "Slot2SkewValue", "Slot1SkewPattern", "Slot2SkewPattern", "Slot2_NonDraft_Bidi_Near",
    "Slot1_Vertical_Bidi", "Slot1_NonDraft_Bidi_Far", "Slot2_NonDraft_Bidi_Far", "Slot2_Vertical_Bidi",
    "Slot1_Cyan_Skew", "Slot2_Cyan_Skew", "Slot1_Magenta_NonDraft_Bidi", "Slot2_Magenta_NonDraft_Bidi",
    "Slot1_Yellow_NonDraft_Bidi", "Slot2_Yellow_NonDraft_Bidi", "Slot1_Color_Printhead_Height",
    "Slot2_Color_Printhead_Height", "Slot1_PhotoK_Skew", "Slot2_PhotoK_Skew", "Slot1_Cyan_Best_Bidi",
    "Slot2_Cyan_Best_Bidi", "Slot1_Magenta_Best_Bidi", "Slot2_Magenta_Best_Bidi", "Slot1_Yellow_Best_Bidi",
    "Slot2_Yellow_Best_Bidi", "Slot1_PhotoK_Best_Bidi", "Slot2_PhotoK_Best_Bidi", "Slot1_Photo_Cyan_Best_Bidi",
    "Slot2_Photo_Cyan_Best_Bidi", "Slot1CartridgeType", "Slot2CartridgeType", "Slot1UseCartridge",
    "Slot2UseCartridge", "UseBothTrays", "GrayscaleOutput", "EdgeDetection", "QuickPick", "EdgeToEdge", "SmartCopy",
    "PrinterSerialNumber", "PaperSize", "HeadToHeadOffsetK", "HeadToHeadOffsetKcm"};

// Keys of the first recorded item of class `type`, in their recorded order.
std::vector<std::string> RecordedKeyOrder(const std::string& text, const std::string& type) {
  // Reads the text again instead of using ParseRecording, whose maps sort the keys and merge
  // repeated ones.
  std::istringstream in(text);
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (line != type) continue;
    std::string count;
    if (!std::getline(in, count) || count.rfind("m_b2PropertyCount=", 0) != 0) continue;
    // The count limits the reading to property lines, so the member lines behind them are not
    // taken for keys.
    for (int n = std::stoi(count.substr(18)); n > 0 && std::getline(in, line); --n)
      keys.push_back(line.substr(0, line.find('=')));
    // Later items of the same class are left out, so a document with two pages yields the keys of
    // its first page.
    break;
  }
  return keys;
}

// The start-page keys that the engine adds to the constructor's, in the
// order it adds them (debug mode, paper size set).
const char* const kAddedStartPageKeys[] = {
    "PrintMaximumResolution", "FadeKEdgeToEdge", "BuildSwaths", "SendRGB", "UseAlternateModes",
    "E2EStartPosOffsetAdjust", "FrontDistAfterInd", "FrontDistRev", "RearDistAfterInd", "RearDistRev", "TopForm",
    "Points", "Azurline", "CoCoTest", "DotCounts", "DiluteTest", "SaveRgb", "CoCoOnOff", "LeftMarginAdjust",
    "TopMarginAdjust", "TopFormAdjust", "PrintHeadSet", "KillPlanes", "KillC", "Killc", "KillM", "Killm", "KillY",
    "Killy", "Killdc", "Killdm", "KillK", "DuplexType", "DuplexDryTimeDelay", "ExpandRasters", "RawMediaType",
    "Slot2_NonDraft_Bidi_Near", "Slot1_Vertical_Bidi", "Slot1_NonDraft_Bidi_Far", "Slot2_NonDraft_Bidi_Far",
    "Slot2_Vertical_Bidi", "Slot1_Color_Printhead_Height", "Slot2_Color_Printhead_Height", "Slot1_PhotoK_Best_Bidi",
    "Slot2_PhotoK_Best_Bidi", "Slot1_Photo_Cyan_Best_Bidi", "Slot2_Photo_Cyan_Best_Bidi", "PrinterSerialNumber",
    "PaperSize", "HeadToHeadOffsetK", "HeadToHeadOffsetKcm"};

// Gives the tests their suite name; the fixture below it creates the engine before a test and
// destroys it afterwards.
class EngineDocument : public EngineFixture {};

// Follows one document from settings to output: two pages with different quality, checked in the
// callback bytes, in the recorded values and in the recorded key order.
TEST_F(EngineDocument, TwoPagesCarryEveryKeyAndTheCommandBytes) {
  const std::string recording = tree.Dir() + "/rec.txt";
  tree.Write("pipe.dbg", RecordingPipe(recording));
  // The negative numbers test how signs come through, and the alignment entry for Slot1_Cyan_Skew
  // competes with a value set through the API below. HeadToHeadOffsetKcm is left out on purpose of
  // its default, 0.
  tree.Write("cfg.ini",
             "[Configuration]\nUseDebugSettings=1\nE2EStartPosOffsetAdjust=-2\nLeftMarginAdjust=-3\nKillK=7\n"
             "\n[Alignment]\nSlot1_Cyan_Skew=7\nHeadToHeadOffsetK=11\n");
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  // Four pixels of three bytes make the 12 bytes per raster used throughout this test.
  ASSERT_EQ(0u, Configure(4));
  ASSERT_EQ(0u, api().SetAlignmentInformation(h, static_cast<tagDIZAlignmentFieldType>(17), 3));
  ASSERT_EQ(0u, api().SetAlignmentInformation(h, AF_SLOT1_SKEW_VALUE, 5));
  // This value and the 120 below are candidates for the same recorded key,
  // Slot2NonDraftBidiAlignment: page 1 must show 70 and page 2 must show 120.
  ASSERT_EQ(0u, api().SetAlignmentInformation(h, AF_SLOT2_NONDRAFT_BIDI, 70));
  ASSERT_EQ(0u, api().SetAlignmentInformation(h, static_cast<tagDIZAlignmentFieldType>(12), 120));
  ASSERT_EQ(0u, api().SetInstalledCartridge(h, CL_SLOT2, CT_Kcm, 1));
  ASSERT_EQ(0u, api().SetPaperSize(h, 9));
  char serial[] = "SN123";
  ASSERT_EQ(0u, api().SetPrinterSerialNumber(h, serial));

  // Page 1: three rasters from y 10, the middle one blank.
  ASSERT_EQ(0u, api().DIZStartPage(h));
  std::vector<unsigned char> band;
  // The rasters start at offsets 0, 12 and 24 of the band and stand for y 10, 11 and 12.
  for (unsigned char ink : {0, 255, 17}) {
    const std::vector<unsigned char> l = Line(4, ink);
    band.insert(band.end(), l.begin(), l.end());
  }
  ASSERT_EQ(0u, api().DIZSendBand(h, 0, 10, 3, 4, 12, band.data()));
  ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  // Page 2 at "better" quality: the slot-2 rule now picks alignment 12. Its
  // second raster is blank and is not pushed.
  ASSERT_EQ(0u, api().SetOutputPrintQuality(h, PQ_BETTER));
  ASSERT_EQ(0u, api().DIZStartPage(h));
  ASSERT_EQ(0u, api().DIZSendBand(h, 0, 0, 2, 4, 12, band.data()));
  ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  // The engine is back in its initialized state, ready for another document without a new
  // Initialize.
  EXPECT_EQ(1u, State());

  // The callback saw exactly the plug-in's bytes, in order.
  const std::string expected = "STUBDOC\nSTUBPAGE 4\n" + StubRasterCommand(10, &band[0], 12) +
                               StubRasterCommand(12, &band[24], 12) + "STUBENDPAGE\nSTUBPAGE 4\n" +
                               StubRasterCommand(0, &band[0], 12) + "STUBENDPAGE\nSTUBENDDOC\n";
  EXPECT_EQ(expected, sink.Text());

  // The recording is read after the document has ended, when its last item has been pushed.
  const std::vector<RecordedItem> items = ParseRecording(EngineTree::ReadAll(recording));
  std::vector<std::string> types;
  for (const RecordedItem& i : items) types.push_back(i.type);
  // The checks below rely on these positions: 1 and 5 are the page starts, 2 and 3 the two inked
  // rasters of page 1. Blank rasters leave no item at all.
  const std::vector<std::string> expectedTypes = {
      "QStartDoc", "QStartPage", "QRGBContoneRaster", "QRGBContoneRaster", "QEndPage",
      "QStartPage", "QRGBContoneRaster", "QEndPage", "QEndDoc"};
  ASSERT_EQ(expectedTypes, types);

  const RecordedItem& doc = items[0];
  // A map holds a key at most once, so a count of 1 means present, even with an empty value.
  for (const char* key : kStartDocKeys) EXPECT_EQ(1u, doc.properties.count(key)) << key;
  EXPECT_EQ("colortable", doc.properties.at("ColorTableFilename"));
  EXPECT_EQ("", doc.properties.at("CoCoClassName"));
  EXPECT_EQ("StubMovement", doc.properties.at("MovementManagerClassName"));
  EXPECT_EQ("StubPMI", doc.properties.at("PrintModeInfoClassName"));
  EXPECT_EQ("StubPrinterCommand", doc.properties.at("PrinterCommandClassName"));
  EXPECT_EQ("StubDotManagement", doc.properties.at("DotManagementClassName"));
  EXPECT_EQ(tree.Prefix() + "hpec", doc.properties.at("CommonFileName"));

  // Both page starts must carry the same document-wide settings; what differs between the pages is
  // checked after the loop.
  for (size_t p : {1u, 5u}) {
    const RecordedItem& page = items[p];
    SCOPED_TRACE(p);
    for (const char* key : kStartPageKeys) EXPECT_EQ(1u, page.properties.count(key)) << key;
    const auto& v = page.properties;
    EXPECT_EQ("4", v.at("PrinterFamily"));
    EXPECT_EQ("1", v.at("Compression"));
    EXPECT_EQ("3", v.at("Slot1PrintDirection"));
    // The configured -2 comes out as an unsigned 16-bit number, 65536 - 2 = 65534, whereas
    // LeftMarginAdjust below keeps its sign.
    EXPECT_EQ("65534", v.at("E2EStartPosOffsetAdjust"));
    EXPECT_EQ("1", v.at("CoCoOnOff"));
    EXPECT_EQ("-3", v.at("LeftMarginAdjust"));
    EXPECT_EQ("7", v.at("KillK"));
    EXPECT_EQ("7", v.at("Slot1_Cyan_Skew"));  // "Alignment" overrides index 17 in debug mode
    EXPECT_EQ("5", v.at("Slot1SkewValue"));
    EXPECT_EQ("11", v.at("HeadToHeadOffsetK"));
    // The key is present although neither the configuration nor a setter gave it a value.
    EXPECT_EQ("0", v.at("HeadToHeadOffsetKcm"));
    EXPECT_EQ("9", v.at("PaperSize"));
    EXPECT_EQ("SN123", v.at("PrinterSerialNumber"));
    EXPECT_EQ("600", v.at("HorizontalInputResolution"));
    EXPECT_EQ("4", v.at("PrintableWidth"));
    EXPECT_EQ("2", v.at("Slot2CartridgeType"));
    // Edge to edge is off here; the next test shows the same key as 1 with it on.
    EXPECT_EQ("0", v.at("ExpandRasters"));
    EXPECT_EQ("2", page.members.at("CMYKBinaryDescriptor"));
    EXPECT_EQ("10", page.members.at("FileType"));
  }
  EXPECT_EQ("2", items[1].properties.at("PrintQuality"));
  EXPECT_EQ("70", items[1].properties.at("Slot2NonDraftBidiAlignment"));
  EXPECT_EQ("3", items[5].properties.at("PrintQuality"));
  EXPECT_EQ("120", items[5].properties.at("Slot2NonDraftBidiAlignment"));
  EXPECT_EQ("10", items[2].members.at("m_b4YStart"));
  EXPECT_EQ("12", items[3].members.at("m_b4YStart"));
  // The span ends one past the last inked pixel: only pixel 1 carries ink, so it runs from 1 to 2.
  EXPECT_EQ("1", items[2].members.at("m_b4XStartOffsetPixel"));
  EXPECT_EQ("2", items[2].members.at("m_b4XEndOffsetPixel"));

  // The recorded start page: "QObjectType", the constructor's 64 keys, then
  // the added ones in the order the engine adds them ("Azurline" right
  // after "Points").
  const std::vector<std::string> order = RecordedKeyOrder(EngineTree::ReadAll(recording), "QStartPage");
  const std::vector<std::string> added(std::begin(kAddedStartPageKeys), std::end(kAddedStartPageKeys));
  // With 51 added keys the total must be 116. Stopping here on a mismatch also protects the fixed
  // indices and the iterator offset below.
  ASSERT_EQ(65u + added.size(), order.size());
  EXPECT_EQ("QObjectType", order[0]);
  EXPECT_EQ("BinaryCMYKDescriptor", order[1]);
  EXPECT_EQ("EdgeToEdge", order[64]);
  EXPECT_EQ(added, std::vector<std::string>(order.begin() + 65, order.end()));
}

// The counterpart of the debug-mode checks above: without UseDebugSettings the value from the API
// must win over the "Alignment" section, while "Configuration" still applies.
TEST_F(EngineDocument, AlignmentSectionIsIgnoredOutsideDebugMode) {
  const std::string recording = tree.Dir() + "/rec.txt";
  tree.Write("pipe.dbg", RecordingPipe(recording));
  tree.Write("cfg.ini", "[Configuration]\nEdgeToEdge=1\n\n[Alignment]\nSlot1_Cyan_Skew=7\n");
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(4));
  // With the section ignored, this 3 must reach the page instead of the 7 from the file.
  ASSERT_EQ(0u, api().SetAlignmentInformation(h, static_cast<tagDIZAlignmentFieldType>(17), 3));
  ASSERT_EQ(0u, api().SetEdgeToEdge(h, 0));  // the configuration forces it on
  // A page may end without a band; the start-page item is all this test needs.
  ASSERT_EQ(0u, api().DIZStartPage(h));
  ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  const std::vector<RecordedItem> items = ParseRecording(EngineTree::ReadAll(recording));
  // At least two items must exist before items[1], the page start, is read.
  ASSERT_LE(2u, items.size());
  const auto& v = items[1].properties;
  EXPECT_EQ("3", v.at("Slot1_Cyan_Skew"));
  // The head-to-head keys are not added outside debug mode, and PaperSize is absent because no
  // paper size was set.
  EXPECT_EQ(0u, v.count("HeadToHeadOffsetK"));
  EXPECT_EQ(0u, v.count("PaperSize"));
  EXPECT_EQ("1", v.at("EdgeToEdge"));
  // Edge to edge asks the swath-setup object for over-spray at 600 dpi.
  EXPECT_EQ("1", v.at("ExpandRasters"));
  EXPECT_EQ("20", v.at("TopOverSprayPixels"));
  EXPECT_EQ("68", v.at("BottomOverSprayPixels"));
  EXPECT_EQ("32", v.at("LeftOverSprayPixels"));
  EXPECT_EQ("64", v.at("RightOverSprayPixels"));
  EXPECT_EQ("0", items[1].members.at("m_sb4LeftMargin"));
}

// Runs without "pipe.dbg", so it also covers the chain built in code. The white raster is accepted
// with status 0, yet only the page and document markers reach the callback.
TEST_F(EngineDocument, BlankPagePushesNoRaster) {
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(4));
  ASSERT_EQ(0u, api().DIZStartPage(h));
  const std::vector<unsigned char> white = Line(4, 255);
  ASSERT_EQ(0u, api().DIZSendBand(h, 0, 0, 1, 4, 12, const_cast<unsigned char*>(white.data())));
  ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  EXPECT_EQ("STUBDOC\nSTUBPAGE 4\nSTUBENDPAGE\nSTUBENDDOC\n", sink.Text());
}

// One Initialize serves both documents, but the settings are made again after each StartDoc,
// because a page cannot start until a setter has been accepted. The sink is not cleared, so the
// full sequence must appear twice.
TEST_F(EngineDocument, SecondDocumentStartsAfresh) {
  ASSERT_EQ(0u, Initialize());
  for (int doc = 0; doc < 2; ++doc) {
    ASSERT_EQ(0u, StartDoc());
    ASSERT_EQ(0u, Configure(4));
    ASSERT_EQ(0u, api().DIZStartPage(h));
    ASSERT_EQ(0u, api().DIZEndPage(h, 0));
    ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  }
  EXPECT_EQ("STUBDOC\nSTUBPAGE 4\nSTUBENDPAGE\nSTUBENDDOC\nSTUBDOC\nSTUBPAGE 4\nSTUBENDPAGE\nSTUBENDDOC\n",
            sink.Text());
}

// Ends a document straight from state 2, once as an abort and once normally; both must return to
// state 1.
TEST_F(EngineDocument, EndDocBeforeAnyPage) {
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  EXPECT_EQ(0u, api().DIZEndDoc(h, 1));  // abort: only released
  EXPECT_EQ(1u, State());
  ASSERT_EQ(0u, StartDoc());
  EXPECT_EQ(0u, api().DIZEndDoc(h, 0));  // the pipeline was never wired: nothing pushed
  EXPECT_EQ(1u, State());
  // The count covers both documents, so neither of them may have reached the callback.
  EXPECT_EQ(0, sink.calls);
}

// A refused push is never reported as success, and the rest of the band
// stays unsent.
TEST_F(EngineDocument, RefusedPushEndsTheBand) {
  // Without FailErrorID a refused push is reported as the general status 1; with it, the plug-in's
  // own code, 42, must come through unchanged.
  struct Case {
    const char* config;
    unsigned status;
  } cases[] = {
      {"[Configuration]\nUseDebugSettings=1\n\n[EStubCommandGenerator]\nFailAtRow=1\n", 1},
      {"[Configuration]\nUseDebugSettings=1\n\n[EStubCommandGenerator]\nFailAtRow=1\nFailErrorID=42\n", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // A fresh harness per case gives each configuration its own tree and engine.
    EngineHarness e;
    // The file has to be in place before Initialize.
    e.tree.Write("cfg.ini", c.config);
    e.Start();
    ASSERT_EQ(0u, e.Initialize());
    ASSERT_EQ(0u, e.StartDoc());
    ASSERT_EQ(0u, e.Configure(4));
    ASSERT_EQ(0u, e.api().DIZStartPage(e.h));
    std::vector<unsigned char> band;
    for (int i = 0; i < 3; ++i) {
      const std::vector<unsigned char> l = Line(4, 0);
      band.insert(band.end(), l.begin(), l.end());
    }
    EXPECT_EQ(c.status, e.api().DIZSendBand(e.h, 0, 0, 3, 4, 12, band.data()));
    // A failed band does not count as sent, so the state stays 3 instead of moving to 4.
    EXPECT_EQ(3u, e.State());
    // FailAtRow=1 lets the raster at y 0 through and refuses y 1; y 2 is inked too, so its absence
    // shows that the band stopped.
    EXPECT_EQ("STUBDOC\nSTUBPAGE 4\n" + StubRasterCommand(0, band.data(), 12), e.sink.Text());
    // The page and the document can still be closed normally after the refusal.
    EXPECT_EQ(0u, e.api().DIZEndPage(e.h, 0));
    EXPECT_EQ(0u, e.api().DIZEndDoc(e.h, 0));
  }
}

// A failed end of page or document still leaves the page or the document.
TEST_F(EngineDocument, FailedEndsLeaveThePageAndTheDocument) {
  // Both end calls are made to fail with code 33, which sets the plug-in's failure apart from the
  // engine's own status 4 for a wrong state.
  tree.Write("cfg.ini",
             "[Configuration]\nUseDebugSettings=1\n\n[EStubCommandGenerator]\nFailEndPage=1\nFailEndDoc=1\n"
             "FailErrorID=33\n");
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(4));
  ASSERT_EQ(0u, api().DIZStartPage(h));
  // The failure is reported, but the page is left all the same: the state becomes 5, and a second
  // DIZEndPage is out of order.
  EXPECT_EQ(33u, api().DIZEndPage(h, 0));
  EXPECT_EQ(5u, State());
  EXPECT_EQ(4u, api().DIZEndPage(h, 0));
  // The data is null too, which alone would give 1; the answer 13 shows that the size check comes
  // first.
  EXPECT_EQ(13u, api().DIZSendBand(h, 0, 0, 1, 4, 12, nullptr));  // no page buffer any more
  EXPECT_EQ(33u, api().DIZEndDoc(h, 0));
  EXPECT_EQ(1u, State());
  // The failed end has already returned the engine to state 1, so this and the next two calls are
  // refused for lack of a document.
  EXPECT_EQ(4u, api().DIZEndDoc(h, 0));
  EXPECT_EQ(4u, api().ValidateProperties(h));
  // Left unset because the refused call is judged by its status alone.
  tagDropCounts counts;
  EXPECT_EQ(4u, api().GetDropCounts(h, &counts));
  // A new document starts cleanly.
  ASSERT_EQ(0u, StartDoc());
  EXPECT_EQ(2u, State());
}

// Failed document starts release what they built and leave state 1.
TEST_F(EngineDocument, FailedStartDocReleasesItsObjects) {
  // Each refused start is followed directly by another attempt, which works only if the engine is
  // still in state 1 and nothing from the failed one is in the way.
  ASSERT_EQ(0u, Initialize());
  char table[] = "colortable";
  unsigned char data[4] = {1, 2, 3, 4};
  // The refusals have their own codes: 9 for no callback, 42 for no color table, 1 for a data
  // length of 4 without data, and 49 for printer id 5000.
  EXPECT_EQ(9u, api().DIZStartDoc(h, nullptr, table, nullptr, 0, 1, &sink));
  EXPECT_EQ(1u, State());
  EXPECT_EQ(42u, api().DIZStartDoc(h, CommandSink::Callback, nullptr, nullptr, 0, 1, &sink));
  EXPECT_EQ(1u, api().DIZStartDoc(h, CommandSink::Callback, table, nullptr, 4, 1, &sink));
  EXPECT_EQ(49u, api().DIZStartDoc(h, CommandSink::Callback, table, data, 4, 5000, &sink));
  EXPECT_EQ(1u, State());
  EXPECT_EQ(4u, api().ValidateProperties(h));
  // The same data with printer id 7 is accepted, so the refusal before it was due to the id.
  ASSERT_EQ(0u, api().DIZStartDoc(h, CommandSink::Callback, table, data, 4, 7, &sink));
  EXPECT_EQ(2u, State());
}

TEST_F(EngineDocument, MissingPluginAnswers2) {
  // Start has loaded only the core library by now, and Initialize does not miss the plug-in
  // either; the gap shows at the document start.
  unlink((tree.Prefix() + "hpep").c_str());
  ASSERT_EQ(0u, Initialize());
  EXPECT_EQ(2u, StartDoc());
  EXPECT_EQ(1u, State());
}

// DIZSendBand never reads or writes outside a buffer.
TEST_F(EngineDocument, SendBandChecksItsArguments) {
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(4));
  ASSERT_EQ(0u, api().DIZStartPage(h));
  std::vector<unsigned char> line = Line(4, 0);
  // The page is 4 pixels wide, so its buffer holds 12 bytes. Five pixels need 15 bytes, and
  // 0x55555556 pixels times 3 is 0x100000002, which would wrap to 2 in 32 bits and seem to fit.
  // Null data is an error only when there are rasters to read.
  struct Case {
    const char* name;
    uint32_t rasters, pixels, bytes;
    bool null;
    unsigned status;
  } cases[] = {
      {"null data", 1, 4, 12, true, 1},
      {"null data without rasters", 0, 4, 12, true, 0},
      {"bytes above the page buffer", 1, 4, 13, false, 13},
      {"pixels need more than the bytes", 1, 5, 12, false, 13},
      {"pixels beyond the page width", 1, 0x55555556u, 12, false, 13},
      {"exact", 1, 4, 12, false, 0},
  };
  // All cases share one page, so the last, accepted one also shows that the refusals before it
  // left the page usable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, api().DIZSendBand(h, 0, 0, c.rasters, c.pixels, c.bytes, c.null ? nullptr : line.data()));
  }
}

// Finds the size of the page buffer from outside: the expected byte count must be accepted and one
// more refused. At 100 pixels, one bit each needs 13 bytes after rounding up, one byte each needs
// 100, and four bytes each need 400.
TEST_F(EngineDocument, PageRasterBufferFollowsTheFormat) {
  struct Case {
    tagDIZRasterFormatType format;
    uint32_t width, bytes;
  } cases[] = {
      {RF_CMYKBINARY_CcMmYyCcMmKk, 100, 101},
      {RF_CMYKBINARY_K, 100, 13},
      {RF_RGBCONTONE_GRAY, 100, 100},
      {RF_RGBCONTONE_XRGBXRGB, 100, 400},
  };
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The format changes between pages, so the buffer must be sized anew at each page start.
    ASSERT_EQ(0u, api().SetDIZRasterFormat(h, c.format));
    ASSERT_EQ(0u, api().DIZStartPage(h));
    // With zero rasters no data is read, which leaves the byte count as the only thing under test.
    EXPECT_EQ(0u, api().DIZSendBand(h, 0, 0, 0, 0, c.bytes, nullptr));
    EXPECT_EQ(13u, api().DIZSendBand(h, 0, 0, 0, 0, c.bytes + 1, nullptr));
    ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  }
}

// The setters take these values without complaint, and the page start is what refuses them. The
// state stays 7 each time, so a corrected setting is enough to try again.
TEST_F(EngineDocument, PageStartRefusals) {
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(4));
  ASSERT_EQ(0u, api().SetDIZRasterFormat(h, static_cast<tagDIZRasterFormatType>(23)));
  EXPECT_EQ(28u, api().DIZStartPage(h));  // after the first page's pipeline was built
  EXPECT_EQ(7u, State());
  ASSERT_EQ(0u, api().SetDIZRasterFormat(h, RF_RGBCONTONE_RGBRGB));
  // One above the limit gives 18, while the limit itself, set below, is accepted.
  ASSERT_EQ(0u, api().SetPrintableWidth(h, HostPrintEngine::kMaxPrintableWidth + 1));
  EXPECT_EQ(18u, api().DIZStartPage(h));
  EXPECT_EQ(7u, State());
  ASSERT_EQ(0u, api().SetPrintableWidth(h, HostPrintEngine::kMaxPrintableWidth));
  EXPECT_EQ(0u, api().DIZStartPage(h));
  ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  // The start-document item went out once, on the page that succeeded.
  EXPECT_EQ(0u, sink.Text().rfind("STUBDOC\n", 0));
  // Searching from position 1 skips the leading match, so a second start-document item would be
  // found here.
  EXPECT_EQ(std::string::npos, sink.Text().find("STUBDOC\n", 1));
}

TEST_F(EngineDocument, AttributeEdgeCases) {
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  EXPECT_EQ(4u, api().DIZStartPage(h));  // needs an accepted setter first
  // The value 13 is accepted but reads back as MT_GLOSSY.
  EXPECT_EQ(0u, api().SetMediaType(h, static_cast<tagDIZMediaType>(13)));
  tagDIZMediaType media = MT_NOT_SET;
  EXPECT_EQ(0u, api().GetMediaType(h, &media));
  EXPECT_EQ(MT_GLOSSY, media);
  // A recognizable starting value shows that the refused getter does not write to its output.
  unsigned size = 12345;
  EXPECT_EQ(48u, api().GetPaperSize(h, &size));
  EXPECT_EQ(12345u, size);
  // Index 36 is the last one accepted; 37 is refused with 12.
  EXPECT_EQ(0u, api().SetAlignmentInformation(h, static_cast<tagDIZAlignmentFieldType>(36), 1));
  EXPECT_EQ(12u, api().SetAlignmentInformation(h, static_cast<tagDIZAlignmentFieldType>(37), 1));
  EXPECT_EQ(1u, api().GetLeftMargin(h, nullptr));
}

// A second DIZInitialize answers 4 but still replaces the configuration and data paths.
TEST_F(EngineDocument, InitializeRenewsPathsInAnyState) {
  ASSERT_EQ(0u, Initialize());
  std::string other = tree.Dir() + "/other";
  // The function takes a writable, null-terminated string, so the text is copied and the
  // terminator added by hand.
  std::vector<char> arg(other.begin(), other.end());
  arg.push_back(0);
  EXPECT_EQ(4u, api().DIZInitialize(h, arg.data(), arg.data(), arg.data()));
  // The prefix and the file name are joined without a separator, giving "othercfg.ini" in the
  // tree's directory.
  EXPECT_EQ(other + "cfg.ini", h->ConfigFilePath());
  EXPECT_EQ(other + "coco.lut", h->CoCoDataFilePath());
  EXPECT_EQ(tree.Prefix() + "pipe.dbg", h->PipeFilePath());  // plug-in paths stay
  // The trailing slash belongs to the argument, since "pipe.dbg" is appended as it is.
  char dir[] = "/some/dir/";
  EXPECT_EQ(0u, api().SetPipefilePath(h, dir));
  EXPECT_EQ(std::string("/some/dir/pipe.dbg"), h->PipeFilePath());
}

TEST(EngineInitialize, PathsTooLongAreRefusedNotCut) {
  // The composed paths hold 549 characters. One more and the path is
  // refused: the engine goes on as for a file that cannot be opened, and a
  // plug-in path it cannot hold fails the document start as a plug-in that
  // cannot be loaded.
  struct Case {
    // The three lengths straddle the limit: 541 + 8 = 549 fits, 542 + 7 fits while 542 + 8 does
    // not, and 543 + 7 = 550 is too long even for "cfg.ini".
    size_t prefix;
    bool config, coco;  // kept whole ("cfg.ini" has 7 characters; "coco.lut" and "pipe.dbg" 8)
  } cases[] = {{541, true, true}, {542, true, false}, {543, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EngineHarness e;
    e.Start();
    std::string prefix(c.prefix, 'p');
    prefix[0] = '/';
    // The status is 0 in all three cases; a path that did not fit shows only as an empty string
    // below.
    EXPECT_EQ(0u, e.api().DIZInitialize(e.h, &prefix[0], &prefix[0], &prefix[0]));
    EXPECT_EQ(c.config ? prefix + "cfg.ini" : "", e.h->ConfigFilePath());
    EXPECT_EQ(c.coco ? prefix + "coco.lut" : "", e.h->CoCoDataFilePath());
    EXPECT_EQ(c.coco ? prefix + "pipe.dbg" : "", e.h->PipeFilePath());
  }
  EngineHarness e;
  e.Start();
  ASSERT_EQ(0u, e.Initialize());
  // The same limit applies to the separate setter: 541 + 8 characters fit, and the one added
  // further down empties the path while the call still returns 0.
  std::string dir(541, 'd');
  EXPECT_EQ(0u, e.api().SetPipefilePath(e.h, &dir[0]));
  EXPECT_EQ(dir + "pipe.dbg", e.h->PipeFilePath());
  dir += 'd';
  EXPECT_EQ(0u, e.api().SetPipefilePath(e.h, &dir[0]));
  EXPECT_STREQ("", e.h->PipeFilePath());
  // Plug-in paths: a prefix of 546 leaves no room for "hpep".
  EngineHarness f;
  f.Start();
  std::string longPrefix(546, 'q');
  // Initialize accepts the long prefix; with "hpep" it would make 550 characters, so the document
  // start answers 2, as for a plug-in that is absent.
  ASSERT_EQ(0u, f.api().DIZInitialize(f.h, &longPrefix[0], &longPrefix[0], &longPrefix[0]));
  EXPECT_EQ(2u, f.StartDoc());
}

// Each missing prefix has its own status, 5, 6 or 7, and keeps the engine in state 0; only the
// complete call moves it to state 1.
TEST(EngineInitialize, NullPrefixes) {
  struct Case {
    bool mech, head, common;
    unsigned status;
  } cases[] = {{false, true, true, 5}, {true, false, true, 6}, {true, true, false, 7}, {true, true, true, 0}};
  for (const Case& c : cases) {
    EngineHarness e;
    e.Start();
    char* p = e.tree.PrefixArg();
    EXPECT_EQ(c.status, e.api().DIZInitialize(e.h, c.mech ? p : nullptr, c.head ? p : nullptr, c.common ? p : nullptr));
    EXPECT_EQ(c.status == 0 ? 1u : 0u, e.State());
  }
}

}  // namespace

namespace {

// A first page whose pipeline cannot be built fails with 1 and leaves the
// document able to build it on the next page start.
TEST_F(EngineDocument, FailedPipelineIsBuiltAgainOnTheNextPage) {
  // The path is kept so that the file can be removed between the two page starts.
  const std::string pipe = tree.Write("pipe.dbg", "bogus line\n");
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(4));
  EXPECT_EQ(1u, api().DIZStartPage(h));
  EXPECT_EQ(7u, State());
  unlink(pipe.c_str());  // now the chain is built in code
  ASSERT_EQ(0u, api().DIZStartPage(h));
  ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  // The failed attempt left nothing in the output, and the start-document item goes out with the
  // page that succeeded.
  EXPECT_EQ("STUBDOC\nSTUBPAGE 4\nSTUBENDPAGE\nSTUBENDDOC\n", sink.Text());
}

// Entry and exit times frame each traced call; calls that return early
// (a failed document start) and the end of the document, whose clean-up
// closes the trace, leave the exit time out.
TEST_F(EngineDocument, TraceTimeStampsAndEarlyReturns) {
  const std::string debugDir = tree.Dir();
  // The trace goes to this directory, so the variable must be set before Initialize, which is the
  // first call recorded.
  setenv("CVN_DEBUG_DIR", debugDir.c_str(), 1);
  // The drive part of LogFile is not used: the trace appears as "stamps.klg" in the debug
  // directory.
  tree.Write("cfg.ini", "[Configuration]\nLogData=1\nLogFile=C:\\stamps.klg\nLogTimeStamp=1\n");
  const std::string trace = debugDir + "/stamps.klg";
  ASSERT_EQ(0u, Initialize());
  char table[] = "colortable";
  EXPECT_EQ(9u, api().DIZStartDoc(h, nullptr, table, nullptr, 0, 1, &sink));
  ASSERT_EQ(0u, StartDoc());
  // Refused for its state, yet this call still records both times, unlike the failed document
  // start.
  EXPECT_EQ(4u, api().DIZEndPage(h, 0));
  ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  EXPECT_EQ(4u, api().SetDuplexType(h, 1));  // state 1 again; the trace is closed, nothing more lands in it
  unsetenv("CVN_DEBUG_DIR");
  std::istringstream in(EngineTree::ReadAll(trace));
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    // A record looks like "Key:Method=MethodName:StartDoc". The text between the first colon and
    // the equals sign is the key; for Method the name after the next colon is added, giving
    // "Method StartDoc". Values are otherwise dropped, as times differ from run to run.
    const size_t colon = line.find(':'), eq = line.find('=');
    if (colon == std::string::npos || eq == std::string::npos) continue;
    std::string key = line.substr(colon + 1, eq - colon - 1);
    if (key == "Method") key += " " + line.substr(line.find(':', eq) + 1);
    keys.push_back(key);
  }
  // Within a call the arguments come before the entry time. The first StartDoc group is the
  // refused one and therefore lacks an exit time.
  const std::vector<std::string> expected = {
      "Method InitializeDIZ", "pchMechanismPrefix", "pchPrintheadPrefix", "pchCommonPrefix", "MethodEntryTime",
      "MethodExitTime",
      "Method StartDoc", "pchColorDataFileName", "b4LengthDownloadData", "b4PrinterID", "MethodEntryTime",
      "Method StartDoc", "pchColorDataFileName", "b4LengthDownloadData", "b4PrinterID", "MethodEntryTime",
      "MethodExitTime",
      "Method EndPage", "fAbortFlag", "MethodEntryTime", "MethodExitTime",
      "Method EndDoc", "fAbortFlag", "MethodEntryTime"};
  EXPECT_EQ(expected, keys);
}

// With tracing on, every call leaves its records in the trace file, and a
// refused band reads nothing of its data.
TEST_F(EngineDocument, TraceFileRecordsTheCalls) {
  const std::string debugDir = tree.Dir();
  setenv("CVN_DEBUG_DIR", debugDir.c_str(), 1);
  // LogBinaryData makes the raster bytes part of the trace, which the buffer count at the end
  // depends on.
  tree.Write("cfg.ini", "[Configuration]\nLogData=1\nLogFile=engine.klg\nLogBinaryData=1\n");
  const std::string trace = debugDir + "/engine.klg";
  ASSERT_EQ(0u, Initialize());
  ASSERT_EQ(0u, StartDoc());
  ASSERT_EQ(0u, Configure(4));
  ASSERT_EQ(0u, api().DIZStartPage(h));
  std::vector<unsigned char> line = Line(4, 0);
  ASSERT_EQ(0u, api().DIZSendBand(h, 0, 0, 1, 4, 12, line.data()));
  // The claimed size is far above the 12-byte page buffer. The call must be refused before its
  // data is copied into the trace.
  EXPECT_EQ(13u, api().DIZSendBand(h, 0, 0, 1, 4, 0x7FFFFFFF, line.data()));
  ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  ASSERT_EQ(0u, api().DIZEndDoc(h, 0));
  unsetenv("CVN_DEBUG_DIR");
  struct stat st {};
  ASSERT_EQ(0, stat(trace.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);  // traces hold job data: owner only
  const std::string text = EngineTree::ReadAll(trace);
  // The test never calls ValidateProperties itself, so that record has to come from inside another
  // call.
  for (const char* method : {"InitializeDIZ", "StartDoc", "SetInputResolution", "StartPage", "ValidateProperties",
                             "SendBand", "EndPage", "EndDoc"}) {
    // The newline closes the match, so a longer method name with the same beginning does not
    // count.
    EXPECT_NE(std::string::npos, text.find(std::string("Key:Method=MethodName:") + method + "\n")) << method;
  }
  EXPECT_NE(std::string::npos, text.find("Key:b4PrinterID=Byte4Type:1\n"));
  // One raster buffer: the accepted band's, not the refused one's.
  size_t buffers = 0;
  // Moving on by one character after a match finds the next record and ends the loop when none is
  // left.
  for (size_t at = text.find("Key:pbRasterData="); at != std::string::npos; at = text.find("Key:pbRasterData=", at + 1))
    ++buffers;
  EXPECT_EQ(1u, buffers);
}

}  // namespace
