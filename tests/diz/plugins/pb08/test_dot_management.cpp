// The dot-management element of the pc08 plug-in on a recording sink, with a
// recording dot-management object and the Dorminth dot management over a
// recording raster filter (both from the stand-in plug-in).
#include <diz/qobjects.h>
#include <diz/qtypes.h>
#include <gtest/gtest.h>
#include <zyta/eobject.h>
#include <zyta/framework.h>
#include <zyta/qobject.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture.h"
#include "dmstub/recording.h"

namespace {

// The page properties that one test sends. The defaults make a plain three-plane page: 200 pixels
// are 25 bytes at 600 dpi, doubled for slots at 1200 dpi, so 50 bytes a plane and 150 a line.
struct Page {
  int32_t descriptor = 54;
  uint16_t alternate = 0;
  uint32_t planes = 3;
  uint32_t slot1 = 1200, slot2 = 1200, input = 600, width = 200;
  uint16_t left = 0, right = 0;
};

// Sends items into the element and looks at both sides of it: `sink` holds what left through the
// source pad, and dmstub::Recorded() holds what the dot-management object and its filter were
// asked. The helpers return the element's answer, so a test can tell a refused item from an
// accepted one. The class name that picks the object travels with the document, so StartDocument
// comes before the pages that need an object.
class DotManagementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder is reached through free functions, not through the fixture, so its state must
    // be reset before a test uses it. Tests that want other answers call Reset again before their
    // StartDocument.
    dmstub::Reset();
    ASSERT_TRUE(framework.AddPlugin(CVN_HPEH_PLUGIN));
    ASSERT_TRUE(framework.AddPlugin(CVN_DM_STANDINS));
    element.reset(framework.CreateElement("EDotManagement"));
    ASSERT_TRUE(element);
    ASSERT_EQ(1, element->Initialize());
    element->GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));
  }

  int StartDocument(const char* name) {
    QStartDoc doc;
    doc.m_Properties.SetProperty("DotManagementClassName", name);
    return element->DataArrived(&doc, 0);
  }
  // The descriptor, plane count and slot resolutions go into the binary-descriptor set, the rest
  // into the page's own set. They are separate members, so a new property must go into the one the
  // element reads it from.
  int StartPage(const Page& p) {
    QStartPage page;
    page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", p.descriptor);
    page.m_BinaryDescriptorProperties.SetProperty("NumberOfPlanes", p.planes);
    page.m_BinaryDescriptorProperties.SetProperty("Slot1HorizontalRes", p.slot1);
    page.m_BinaryDescriptorProperties.SetProperty("Slot2HorizontalRes", p.slot2);
    page.m_Properties.SetProperty("HorizontalInputResolution", p.input);
    page.m_Properties.SetProperty("PrintableWidth", p.width);
    page.m_Properties.SetProperty("LeftOverSprayPixels", p.left);
    page.m_Properties.SetProperty("RightOverSprayPixels", p.right);
    page.m_Properties.SetProperty("UseAlternateModes", p.alternate);
    return element->DataArrived(&page, 0);
  }
  // Line y with its span [x0, x1), `pixels` and `bytes` as the halftone
  // element fills them, in a buffer of exactly `bytes` bytes.
  int Line(uint32_t y, uint32_t x0, uint32_t x1, uint32_t pixels, uint32_t bytes) {
    // This frees the buffer of the previous call, so a captured address can be compared with
    // line.get() only until the next Line. A size of 0 still allocates one byte, which the fill
    // leaves alone.
    line.reset(new unsigned char[bytes ? bytes : 1]);
    std::fill(line.get(), line.get() + bytes, 0x5A);
    QCMYKBinaryRaster raster;
    FillRaster(raster, 24, y, line.get(), bytes, pixels, x0, x1);
    // FillRaster is given no value for this field. The 7 marks it, so that a test can see it
    // arrive unchanged while the span offsets are doubled.
    raster.m_b4XStart = 7;
    return element->DataArrived(&raster, 0);
  }
  int EndPage() {
    QEndPage end;
    return element->DataArrived(&end, 0);
  }
  int EndDocument() {
    QEndDoc end;
    return element->DataArrived(&end, 0);
  }
  const std::vector<std::string>& Calls() { return dmstub::Recorded().calls; }
  // Compares the whole text, arguments included, which suits calls that must have happened.
  bool Called(const std::string& call) {
    for (const std::string& c : Calls())
      if (c == call) return true;
    return false;
  }
  // Compares the start of the text, which suits calls that must not have happened: an exact
  // comparison would overlook one made with unexpected arguments.
  bool CalledAny(const std::string& prefix) {
    for (const std::string& c : Calls())
      if (c.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  std::vector<Captured> Rasters() { return sink.Of(QT_CMYK_BINARY_RASTER); }
  // Errors leave through the source pad as items of their own, so they are looked for in the sink
  // and not in a return value.
  std::vector<int32_t> Errors() {
    std::vector<int32_t> r;
    for (const Captured& c : sink.Of(QT_ERROR)) r.push_back(c.errorId);
    return r;
  }
  // The types in order of arrival. Comparing the complete list also proves that nothing extra was
  // forwarded.
  std::vector<unsigned short> Types() {
    std::vector<unsigned short> t;
    for (const Captured& c : sink.items) t.push_back(c.type);
    return t;
  }

  ZYTA::FRAMEWORK framework;
  // Declared before the element and so destroyed after it: the element's source pad still has this
  // sink as its peer while the element goes.
  Capture sink;
  std::unique_ptr<ZYTA::EObject> element;  // before the framework that loaded its code goes
  std::unique_ptr<unsigned char[]> line;  // the last line sent
};

// ---- Document and page ends ----

struct DocumentCase {
  const char* name;
  const char* className;
  int startDocumentAnswer;
  int result;
  bool forwarded;
};

class DocumentStart : public DotManagementTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(DocumentStart, WithoutAnObjectTheDocumentPassesUnchanged) {
  const DocumentCase& c = GetParam();
  dmstub::Answers answers;
  answers.startDocument = c.startDocumentAnswer;
  dmstub::Reset(answers);
  EXPECT_EQ(c.result, StartDocument(c.className));
  // A refused start is not sent on, whether the class is unknown or the object itself says no. In
  // the second case the object was already made and must be given back, so the live count has to
  // be 0 again.
  EXPECT_EQ(c.forwarded ? std::vector<unsigned short>{QT_START_DOC} : std::vector<unsigned short>{}, Types());
  EXPECT_EQ(c.forwarded ? 1 : 0, dmstub::Recorded().liveObjects);
  if (c.forwarded) return;
  // Later objects go through untouched, and nobody is asked about them.
  sink.items.clear();
  EXPECT_EQ(1, StartPage(Page()));
  // The receiver's 0 has to come back as the line's answer, which shows that the answer is handed
  // through and not replaced by the element's own. It is set after the page start, which still
  // gets the default answer.
  sink.answer = 0;
  EXPECT_EQ(0, Line(3, 0, 16, 16, 6));
  ASSERT_EQ(1u, Rasters().size());
  EXPECT_EQ(line.get(), Rasters()[0].address);
  EXPECT_FALSE(CalledAny("StartPage"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentStart,
    ::testing::Values(DocumentCase{"UnknownClass", "NoSuchDotManagement", 1, 0, false},
                      DocumentCase{"StartDocumentRefuses", "RecordingDotManagement", 0, 0, false},
                      DocumentCase{"Accepted", "RecordingDotManagement", 1, 1, true}),
    [](const ::testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

TEST_F(DotManagementTest, RefusedPageAndDocumentEndsStopThere) {
  dmstub::Answers answers;
  answers.endPage = 0;
  answers.endDocument = 0;
  dmstub::Reset(answers);
  ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
  ASSERT_EQ(1, StartPage(Page()));
  // The object refuses here, not the receiver. The element answers 0 and holds the item back, so
  // the list below stops at the page start.
  EXPECT_EQ(0, EndPage());
  EXPECT_EQ(0, EndDocument());
  EXPECT_EQ((std::vector<unsigned short>{QT_START_DOC, QT_START_PAGE}), Types());
  EXPECT_EQ(0, dmstub::Recorded().liveObjects);  // the object goes with its document either way
  dmstub::Reset();
  ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
  // With the default answers restored, a page end passes even though this second document has had
  // no page start.
  EXPECT_EQ(1, EndPage());
  EXPECT_EQ(1, EndDocument());
  EXPECT_EQ(QT_END_DOC, sink.items.back().type);
}

// ---- Bytes per line ----

struct BytesCase {
  const char* name;
  Page page;
  const char* startPage;  // the call the object gets: descriptor, bytes, selector, planes
};

class BytesPerLine : public DotManagementTest, public ::testing::WithParamInterface<BytesCase> {};

// A line takes planes x (width with over-sprays, in whole bytes) x (slot resolution / input
// resolution, in whole numbers). The bytes are rounded up before the factor: 100 pixels are 13
// bytes, doubled to 26, not 25. A resolution of 4800 counts as 2400, so three planes take 13 x 4 x
// 3 = 156. Over-sprays of 3 and 5 make 108 pixels, 14 bytes, and 14 x 2 x 2 = 56. An input
// resolution of 0, or a slot below it (300 / 600), gives 0.
TEST_P(BytesPerLine, FromThePageAndTheSlotResolution) {
  ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
  StartPage(GetParam().page);
  EXPECT_TRUE(Called(GetParam().startPage)) << Calls().back();
}

// Descriptor and selector keep their defaults, which is why the expected calls have 54 first and 0
// third.
Page MakePage(uint32_t planes, uint32_t slot1, uint32_t slot2, uint32_t input, uint32_t width, uint16_t left = 0,
              uint16_t right = 0) {
  Page p;
  p.planes = planes;
  p.slot1 = slot1;
  p.slot2 = slot2;
  p.input = input;
  p.width = width;
  p.left = left;
  p.right = right;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BytesPerLine,
    ::testing::Values(BytesCase{"OnePlaneTakesSlot2", MakePage(1, 600, 1200, 600, 100), "StartPage 54,26,0,1"},
                      BytesCase{"Slot4800CountsHalf", MakePage(3, 4800, 0, 600, 100), "StartPage 54,156,0,3"},
                      BytesCase{"OverSprays", MakePage(2, 1200, 0, 600, 100, 3, 5), "StartPage 54,56,0,2"},
                      BytesCase{"NoInputResolution", MakePage(3, 1200, 1200, 0, 100), "StartPage 54,0,0,3"},
                      BytesCase{"SlotBelowInput", MakePage(3, 300, 1200, 600, 100), "StartPage 54,0,0,3"}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// ---- Lines of a processed page ----

TEST_F(DotManagementTest, ProcessedLineGoesOnWithDoubledSizes) {
  ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
  ASSERT_EQ(1, StartPage(Page()));
  // The span of pixels 9 to 17 becomes whole bytes: 9 / 8 = 1 is the first byte, and 17 rounded up
  // gives 3 as the end, which is exclusive.
  EXPECT_EQ(1, Line(5, 9, 17, 24, 12));
  EXPECT_EQ("ProcessRaster 5,1,3,24,4,54", Calls().back());  // bytes 1 to 3, 12 / 3 colours
  ASSERT_EQ(1u, Rasters().size());
  const Captured s = Rasters()[0];
  EXPECT_EQ(5u, s.yStart);
  // The exact pixel offsets are doubled, 9 to 18 and 17 to 34. Doubling the byte-rounded span of 8
  // to 24 would give 16 and 48 instead.
  EXPECT_EQ(18u, s.xStartOffset);
  EXPECT_EQ(34u, s.xEndOffset);
  EXPECT_EQ(24u, s.format);
  EXPECT_EQ(7u, s.xStart);
  EXPECT_EQ(48u, s.pixels);  // as the object returned
  EXPECT_EQ(24u, s.bytes);   // planes x returned bytes per plane
  EXPECT_EQ(dmstub::Recorded().first.data(), s.address);
}

TEST_F(DotManagementTest, SameWidthKeepsTheOffsets) {
  dmstub::Answers answers;
  // The object reports that its output is as wide as its input, so the span must not be doubled.
  answers.sameWidth = 1;
  dmstub::Reset(answers);
  ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
  ASSERT_EQ(1, StartPage(Page()));
  EXPECT_EQ(1, Line(5, 9, 17, 24, 12));
  EXPECT_EQ(9u, Rasters()[0].xStartOffset);
  EXPECT_EQ(17u, Rasters()[0].xEndOffset);
}

TEST_F(DotManagementTest, SecondLineFollowsUnlessTheFirstIsRefused) {
  dmstub::Answers answers;
  answers.secondLine = true;
  dmstub::Reset(answers);
  ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
  ASSERT_EQ(1, StartPage(Page()));
  EXPECT_EQ(1, Line(5, 9, 17, 24, 12));
  ASSERT_EQ(2u, Rasters().size());
  // Two output lines per input line double the line number too: 5 becomes 10 and 11, while a
  // single processed line stays at 5.
  EXPECT_EQ(10u, Rasters()[0].yStart);
  EXPECT_EQ(11u, Rasters()[1].yStart);
  EXPECT_EQ(dmstub::Recorded().first.data(), Rasters()[0].address);
  EXPECT_EQ(dmstub::Recorded().second.data(), Rasters()[1].address);
  EXPECT_EQ(18u, Rasters()[1].xStartOffset);

  sink.items.clear();
  sink.answer = 0;
  // The receiver refuses the first line of the pair, so the second is withheld and the refusal
  // becomes the answer.
  EXPECT_EQ(0, Line(6, 9, 17, 24, 12));
  EXPECT_EQ(1u, Rasters().size());
}

TEST_F(DotManagementTest, LinesTheObjectRefusesFailWithoutPassingOn) {
  struct Case {
    const char* name;
    bool refuse;
    uint8_t colors;
  } cases[] = {{"Refused", true, 3}, {"NoInputColours", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink belongs to the fixture and keeps its items between rounds. Without this the second
    // round would find two errors where exactly one is expected.
    sink.items.clear();
    dmstub::Answers answers;
    answers.refuseLines = c.refuse;
    answers.inputColors = c.colors;
    dmstub::Reset(answers);
    ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
    ASSERT_EQ(1, StartPage(Page()));
    // With 0 input colours the 12 bytes of the line cannot be divided into planes, so the line
    // must fail just as a refused one does.
    EXPECT_EQ(0, Line(5, 9, 17, 24, 12));
    EXPECT_TRUE(Rasters().empty());
    EXPECT_EQ(std::vector<int32_t>{13}, Errors());
    EndDocument();
  }
}

// ---- Everything else passes ----

TEST_F(DotManagementTest, PassedThroughLinesAnswerWhatTheReceiverAnswers) {
  dmstub::Answers answers;
  // An object that declines a page does not make the page fail: its start is answered with 1, and
  // its lines then go past the object in their own buffer.
  answers.startPage = 0;
  dmstub::Reset(answers);
  ASSERT_EQ(1, StartDocument("RecordingDotManagement"));
  ASSERT_EQ(1, StartPage(Page()));
  for (int receiver : {1, 0}) {
    sink.answer = receiver;
    EXPECT_EQ(receiver, Line(5, 9, 17, 24, 12));
  }
  EXPECT_FALSE(CalledAny("ProcessRaster"));
  EXPECT_EQ(line.get(), Rasters().back().address);
  EXPECT_EQ(9u, Rasters().back().xStartOffset);

  // Other items answer 1 whatever the receiver says; end of stream and null
  // items as the framework has them.
  sink.answer = 0;
  QCMYKContoneRaster contone;
  QError error;
  EXPECT_EQ(1, element->DataArrived(&contone, 0));
  EXPECT_EQ(1, element->DataArrived(&error, 0));
  ZYTA::QEOF eof;
  EXPECT_EQ(0, element->DataArrived(&eof, 0));
  EXPECT_EQ(1, element->DataArrived(nullptr, 0));
  // Four items were sent, but the last three entries end with the single 0 after the error, so the
  // null item leaves no entry of its own.
  const std::vector<unsigned short> types = Types();
  EXPECT_EQ((std::vector<unsigned short>{QT_CMYK_CONTONE_RASTER, QT_ERROR, 0}),
            std::vector<unsigned short>(types.end() - 3, types.end()));
}

TEST_F(DotManagementTest, UnconnectedElementAnswersZero) {
  element->GetSourcePad(0)->SetPeer(nullptr);
  // Documents and lines answer for their delivery, so without a peer they give 0. The error item
  // below still gives 1, as it does when a receiver refuses it.
  EXPECT_EQ(0, StartDocument("RecordingDotManagement"));
  EXPECT_EQ(0, Line(5, 9, 17, 24, 12));
  QError error;
  EXPECT_EQ(1, element->DataArrived(&error, 0));
}

// ---- Dorminth dot management ----

struct ModeCase {
  const char* name;
  int32_t descriptor;
  uint16_t alternate;
  uint32_t planes;
  int filter;             // kind made, -1: none (the lines pass)
  uint32_t kcmOnly;       // flag the filter had at Initialize
  uint8_t inputColors;    // planes of an input line
  bool filters;           // FilterCurrentRaster runs
  bool expands;           // RasterSecondExpansion runs
};

class DorminthModes : public DotManagementTest, public ::testing::WithParamInterface<ModeCase> {};

// Descriptor and selector choose the filter together: 52 makes kind 1 with selector 1 and kind 2
// with selector 2, while 83 has a filter with selector 0 and none with 1. Descriptor 109 makes
// kind 0 with either 0 or 1, and the flag given to Initialize tells the two apart.
TEST_P(DorminthModes, SevenRowsChooseTheFilter) {
  const ModeCase& c = GetParam();
  ASSERT_EQ(1, StartDocument("FilteringDorminthDotManagement"));
  Page page;
  page.descriptor = c.descriptor;
  page.alternate = c.alternate;
  page.planes = c.planes;
  ASSERT_EQ(1, StartPage(page));
  // Rows without a filter get 30 bytes, less than 10 for each of their planes, so they also show
  // that a passed line is not measured against the page.
  const uint32_t bytes = c.filter < 0 ? 30 : 10u * c.inputColors;  // 10 bytes a plane
  EXPECT_EQ(1, Line(3, 16, 80, 80, bytes));
  const Captured s = Rasters().at(0);
  if (c.filter < 0) {
    EXPECT_FALSE(CalledAny("MakeFilter"));
    EXPECT_EQ(line.get(), s.address);
    return;
  }
  // The size counts the page's planes, not those of an input line: ThreeLevel52 sends 12 input
  // planes but still initializes the filter with 6 x 50 = 300.
  const std::string n = std::to_string(c.planes * 25 * 2);  // planes x 200 / 8 x 1200 / 600
  EXPECT_TRUE(Called("MakeFilter " + std::to_string(c.filter)));
  EXPECT_TRUE(Called("Initialize " + n + "," + std::to_string(c.kcmOnly)));
  // In order: line, first byte, end byte, bytes per plane, pixels and descriptor. Pixels 16 to 80
  // are bytes 2 to 10.
  const std::string args = "3,2,10,10,80," + std::to_string(c.descriptor);
  EXPECT_EQ(c.filters, Called("FilterCurrentRaster " + args));
  // When both steps run, the expansion works on the filter's output, so its byte positions and
  // widths are already doubled. When it runs alone it gets the input sizes.
  const std::string expandArgs = c.filters ? "3,4,20,20,160," : "3,2,10,10,80,";
  EXPECT_EQ(c.expands, Called("RasterSecondExpansion " + expandArgs + std::to_string(c.descriptor)));
  EXPECT_EQ(c.kcmOnly ? 16u : 32u, s.xStartOffset);  // the same-width mode keeps the offsets
  EXPECT_EQ(c.filters ? 160u : 80u, s.pixels);
  // An expanded line spans 12 plane widths (slot 2 at double width), K in
  // the last two.
  EXPECT_EQ((c.expands ? 12 : c.planes) * (c.filters ? 20u : 10u), s.bytes);
  EXPECT_EQ(c.expands ? dmstub::Recorded().filterExpansion : dmstub::Recorded().filterLine1, s.address);
  EXPECT_EQ(1, EndPage());
  // The one left is the dot-management object, which stays until its document ends.
  EXPECT_EQ(1, dmstub::Recorded().liveObjects);  // the filter went with its page
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DorminthModes,
    ::testing::Values(ModeCase{"Best83", 83, 0, 6, 0, 0, 6, true, false},
                      ModeCase{"Best84", 84, 0, 7, 0, 0, 7, true, false},
                      ModeCase{"Best109Alternate", 109, 1, 9, 0, 0, 9, true, true},
                      ModeCase{"Best109SameWidth", 109, 0, 9, 0, 1, 9, false, true},
                      ModeCase{"Better52", 52, 1, 6, 1, 0, 6, true, false},
                      ModeCase{"Better54", 54, 1, 7, 1, 0, 7, true, false},
                      ModeCase{"Better108", 108, 1, 9, 1, 0, 9, true, false},
                      ModeCase{"ThreeLevel54", 54, 2, 7, 2, 0, 13, true, false},
                      ModeCase{"ThreeLevel52", 52, 2, 6, 2, 0, 12, true, false},
                      ModeCase{"ThreeLevel108", 108, 2, 9, 2, 0, 18, true, false},
                      ModeCase{"Plain54", 54, 0, 7, -1, 0, 0, false, false},
                      ModeCase{"Best83Selector1", 83, 1, 6, -1, 0, 0, false, false},
                      ModeCase{"Unknown", 1000, 2, 9, -1, 0, 0, false, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(DotManagementTest, ThreeLevelInputGivesLines2yAnd2yPlus1) {
  ASSERT_EQ(1, StartDocument("FilteringDorminthDotManagement"));
  Page page;
  page.descriptor = 52;
  page.alternate = 2;
  page.planes = 6;
  ASSERT_EQ(1, StartPage(page));
  // The 120 bytes are 12 input planes of 10 bytes for a page of 6 planes. Each of the two output
  // lines has 6 planes again, at double width.
  EXPECT_EQ(1, Line(4, 16, 80, 80, 120));
  const std::vector<Captured> r = Rasters();
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ(8u, r[0].yStart);
  EXPECT_EQ(9u, r[1].yStart);
  for (const Captured& s : r) {
    EXPECT_EQ(32u, s.xStartOffset);
    EXPECT_EQ(160u, s.xEndOffset);
    EXPECT_EQ(6u * 20, s.bytes);
  }
  EXPECT_EQ(dmstub::Recorded().filterLine1, r[0].address);
  EXPECT_EQ(dmstub::Recorded().filterLine2, r[1].address);
}

struct FaultCase {
  const char* name;
  Page page;
  dmstub::Answers answers;
  int32_t error;  // of the page start; 0: the page goes on
};

dmstub::Answers NoFilter() {
  dmstub::Answers a;
  a.makeFilter = false;
  return a;
}
dmstub::Answers FilterFailsToStart() {
  dmstub::Answers a;
  a.initializeFilter = 0;
  return a;
}
// Both slots get the same resolution, so the result does not depend on which slot the plane count
// selects. The width stays at 200 pixels.
Page Mode(int32_t descriptor, uint16_t alternate, uint32_t planes, uint32_t slot1 = 1200, uint32_t input = 600) {
  Page p;
  p.descriptor = descriptor;
  p.alternate = alternate;
  p.planes = planes;
  p.slot1 = p.slot2 = slot1;
  p.input = input;
  return p;
}

class DorminthFaults : public DotManagementTest, public ::testing::WithParamInterface<FaultCase> {};

// The resolutions and the filter matter only to a page whose mode needs a filter. The same faults
// on a descriptor 54 page with selector 0 change nothing, and its four items all arrive.
TEST_P(DorminthFaults, PagesThatCannotBeFilteredFailAtTheirStart) {
  const FaultCase& c = GetParam();
  dmstub::Reset(c.answers);
  ASSERT_EQ(1, StartDocument("FilteringDorminthDotManagement"));
  const int started = StartPage(c.page);
  const int lined = Line(3, 16, 80, 80, 10 * c.page.planes);
  const int ended = EndPage();
  // A filter that was made but could not start must be released as well. The one object counted
  // here is the document's.
  EXPECT_EQ(1, dmstub::Recorded().liveObjects);  // nothing of the page is left
  if (c.error == 0) {
    EXPECT_EQ(1, started);
    EXPECT_EQ(1, lined);
    EXPECT_EQ((std::vector<unsigned short>{QT_START_DOC, QT_START_PAGE, QT_CMYK_BINARY_RASTER, QT_END_PAGE}),
              Types());
    return;
  }
  EXPECT_EQ(0, started);
  EXPECT_EQ(0, lined);
  // The end of a failed page is accepted but not forwarded, because the receiver never saw that
  // page start.
  EXPECT_EQ(1, ended);
  // Neither the page nor its lines reach the swath builder; each says why.
  EXPECT_EQ((std::vector<unsigned short>{QT_START_DOC, QT_ERROR, QT_ERROR}), Types());
  // The line repeats the error number of its page instead of reporting 13, the number for a line
  // that fails on a page that did start.
  EXPECT_EQ((std::vector<int32_t>{c.error, c.error}), Errors());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DorminthFaults,
    ::testing::Values(FaultCase{"NoInputResolution", Mode(109, 1, 9, 1200, 0), dmstub::Answers(), 14},
                      FaultCase{"SlotFactorZero", Mode(109, 1, 9, 300), dmstub::Answers(), 14},
                      FaultCase{"NoInputResolutionUnfilteredPage", Mode(54, 0, 7, 1200, 0), dmstub::Answers(), 0},
                      FaultCase{"FilterCannotBeMade", Mode(52, 1, 6), NoFilter(), 8},
                      FaultCase{"FilterCannotStart", Mode(52, 1, 6), FilterFailsToStart(), 8},
                      FaultCase{"FilterCannotBeMadeUnfilteredPage", Mode(54, 0, 7), NoFilter(), 0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

struct MisfitCase {
  const char* name;
  Page page;
  uint32_t x1, bytes;
};

class DorminthMisfits : public DotManagementTest, public ::testing::WithParamInterface<MisfitCase> {};

// The page start succeeds here, so the check is made line by line, before the filter can read or
// write outside its buffers. One error 13 is reported, and the line goes no further.
TEST_P(DorminthMisfits, LinesThatDoNotFitThePageNeverReachTheFilter) {
  const MisfitCase& c = GetParam();
  ASSERT_EQ(1, StartDocument("FilteringDorminthDotManagement"));
  ASSERT_EQ(1, StartPage(c.page));
  EXPECT_EQ(0, Line(3, 16, c.x1, 80, c.bytes));
  EXPECT_FALSE(CalledAny("FilterCurrentRaster"));
  EXPECT_FALSE(CalledAny("RasterSecondExpansion"));
  EXPECT_TRUE(Rasters().empty());
  EXPECT_EQ(std::vector<int32_t>{13}, Errors());
}

// Narrows the page while the test still sends 80-pixel lines, so that the output outgrows what the
// page provides for.
Page Narrow(int32_t descriptor, uint16_t alternate, uint32_t planes, uint32_t width) {
  Page p = Mode(descriptor, alternate, planes);
  p.width = width;
  return p;
}

// End pixel 81 rounds up to byte 11 of a 10-byte plane. Five bytes over 6 planes leave 0 bytes a
// plane. A page of 40 pixels provides 6 x 10 = 60 bytes, but the filtered line needs 6 x 20 = 120.
// A page of 32 pixels has 8 output bytes a plane, while the same-width expansion of this line
// needs 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, DorminthMisfits,
    ::testing::Values(MisfitCase{"SpanPastThePlane", Mode(52, 1, 6), 81, 60},        // byte 11 of 10
                      MisfitCase{"FewerPlanesThanTheFilterReads", Mode(54, 1, 6), 80, 60},  // plane 6 missing
                      MisfitCase{"EmptyPlanes", Mode(52, 1, 6), 0, 5},
                      MisfitCase{"LineWiderThanThePage", Narrow(52, 1, 6, 40), 80, 60},    // 6 x 20 > 60
                      MisfitCase{"ExpansionBufferTooSmall", Narrow(109, 0, 9, 32), 80, 90}),
    [](const ::testing::TestParamInfo<MisfitCase>& info) { return std::string(info.param.name); });

// The plug-in's own dot management with its glossy filters: a 108 page on
// glossy media (selector 1) leaves doubled, with one output dot per input
// dot; unfiltered pages pass unchanged.
TEST_F(DotManagementTest, PluginDorminthDotManagementFiltersGlossyPages) {
  ASSERT_EQ(1, StartDocument("DorminthDotManagement"));
  Page page = Mode(108, 1, 9);
  page.width = 80;  // 10 bytes per plane at 600 dpi, 20 at 1200
  ASSERT_EQ(1, StartPage(page));
  // Line() would fill the buffer with a pattern, but counting dots needs a background of zeros, so
  // the raster is built by hand here.
  line.reset(new unsigned char[90]());
  // Byte 3 holds pixels 24 to 31, inside the span of 16 to 64. Even planes get 0x81 with two dots;
  // odd planes get 0x81 >> 1 = 0x40 with one, as the lowest bit drops out. The differing counts
  // would reveal planes that were mixed up.
  for (unsigned plane = 0; plane < 9; ++plane) line[plane * 10 + 3] = static_cast<unsigned char>(0x81 >> plane % 2);
  QCMYKBinaryRaster raster;
  FillRaster(raster, 24, 5, line.get(), 90, 80, 16, 64);
  ASSERT_EQ(1, element->DataArrived(&raster, 0));
  ASSERT_EQ(1u, Rasters().size());
  const Captured out = Rasters()[0];
  EXPECT_EQ(180u, out.bytes);
  EXPECT_EQ(160u, out.pixels);
  EXPECT_NE(line.get(), out.address);
  for (unsigned plane = 0; plane < 9; ++plane) {
    unsigned dots = 0;
    // Counts the dots over the plane's 20 output bytes and ignores where they are, so the test
    // does not depend on which of the doubled positions the filter picks.
    for (unsigned b = 0; b < 20; ++b) dots += static_cast<unsigned>(__builtin_popcount(out.data.at(plane * 20 + b)));
    EXPECT_EQ(plane % 2 ? 1u : 2u, dots) << "plane " << plane;
  }
  EXPECT_EQ(1, EndPage());
  // Emptied so that entry 0 below is the line of the second page. That page belongs to the same
  // document, so it also shows that the first page's filter is not carried over.
  sink.items.clear();
  EXPECT_EQ(1, StartPage(Mode(54, 0, 7)));
  EXPECT_EQ(1, Line(3, 16, 80, 80, 70));
  EXPECT_EQ(line.get(), Rasters().at(0).address);
  EXPECT_EQ(1, EndDocument());
}

}  // namespace
