// The command-generator element on a real framework: the printer-command
// object comes by name from the stand-in plug-in (a recorder, or the real
// Marrowen object), the element's output goes to a receiver that copies the
// lent command bytes.
#include <diz/qobjects.h>
#include <gtest/gtest.h>
#include <pcg/eprintcommandgenerator.h>
#include <pcgstub/recorder.h>
#include <zyta/framework.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pcgtest.h"

namespace {

using Recorder = pcgstub::RecordingPrinterCommand;
using Keys = std::map<std::string, std::string>;

// Feeds hand-made items into the element through DataArrived and checks both of its ends: the
// calls that reach the printer-command object and the items and commands that reach the receiver.
// The helpers build one item apiece and return the element's answer, so a test reads as a
// document: start document, start page, an optional size item, rasters or swaths, end page, end
// document. The page helpers expect an object, which exists only after a successful start
// document, and the recorder views hold only when that object is the recorder. Tests that run a
// table of set-ups take a fresh chain per row, so answers, waiting pages and recorded calls cannot
// leak from one row to the next.
class ElementTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a chain that
  // failed to come up.
  void SetUp() override { ASSERT_TRUE(chain.ready); }

  // A recorder setting (its answers), section "RecordingPrinterCommand".
  void Answer(const char* key, int value) { element.m_Properties.SetProperty(key, value, "RecordingPrinterCommand"); }

  int StartDocument(const char* name = "RecordingPrinterCommand") { return chain.StartDocument(name); }
  // Values travel as strings in two separate property sets, while the margins are plain fields of
  // the item. An answer of 1 does not prove that the object has started the page: with BuildSwaths
  // 1 the start is held back until a later item.
  int StartPage(const Keys& page = {}, const Keys& descriptor = {}, int32_t left = 0, int32_t top = 0) {
    QStartPage item;
    for (const auto& kv : page) item.m_Properties.SetProperty(kv.first.c_str(), kv.second.c_str());
    for (const auto& kv : descriptor) item.m_BinaryDescriptorProperties.SetProperty(kv.first.c_str(), kv.second.c_str());
    item.m_sb4LeftMargin = left;
    item.m_sb4TopMargin = top;
    return element.DataArrived(&item, 0);
  }
  // With null offsets the size item carries only the byte count. Otherwise the pointer must lead
  // to eight values in the order of kKeys: slot 1 before slot 2, even before odd, left-to-right
  // before right-to-left.
  int SwathSize(uint32_t bytes, const int32_t* offsets = nullptr) {
    static const char* const kKeys[8] = {
        "Slot1_EvenNozzleOffsetAdjustLTOR", "Slot1_EvenNozzleOffsetAdjustRTOL", "Slot1_OddNozzleOffsetAdjustLTOR",
        "Slot1_OddNozzleOffsetAdjustRTOL",  "Slot2_EvenNozzleOffsetAdjustLTOR", "Slot2_EvenNozzleOffsetAdjustRTOL",
        "Slot2_OddNozzleOffsetAdjustLTOR",  "Slot2_OddNozzleOffsetAdjustRTOL"};
    QSwathSize size;
    size.m_Properties.SetProperty("SwathByteSize", bytes);
    for (int i = 0; offsets && i < 8; ++i) size.m_Properties.SetProperty(kKeys[i], offsets[i]);
    return element.DataArrived(&size, 0);
  }
  // The fixed values differ from one another, so a test can tell from the recorded call which
  // field went where. The two offsets are the ones that get scaled, and their defaults of 10 and
  // 20 keep the results easy to follow.
  int Raster(bool binary = true, uint32_t xStartOffset = 10, uint32_t xEndOffset = 20) {
    QCMYKBinaryRaster binaryLine;
    QRGBContoneRaster contoneLine;
    // The two raster classes have no common type that the conditional operator could find by
    // itself, hence the casts to the base. Being a reference, line keeps the real item, so the
    // element still sees its true type.
    QRaster& line = binary ? static_cast<QRaster&>(binaryLine) : static_cast<QRaster&>(contoneLine);
    line.m_b4XStart = 1;
    line.m_b4YStart = 7;
    line.m_b4XStartOffsetPixel = xStartOffset;
    line.m_b4XEndOffsetPixel = xEndOffset;
    line.m_b4PixelsPerRaster = 64;
    line.m_b4BytesPerRaster = 32;
    // The bytes are lent by pointer. They belong to the fixture and so outlive the call, which
    // lets a test compare the recorded pointer with this array afterwards.
    line.m_pbRasterData = lineBytes;
    return element.DataArrived(&line, 0);
  }
  int Swath() {
    QSwath swath;
    return element.DataArrived(&swath, 0);
  }
  // A null flag leaves the AbortFlag key out altogether, which is a different case from sending
  // "0".
  int EndPage(const char* abortFlag = nullptr) {
    QEndPage end;
    if (abortFlag) end.m_Properties.SetProperty("AbortFlag", abortFlag);
    return element.DataArrived(&end, 0);
  }
  int EndDocument(const char* abortFlag = nullptr) {
    QEndDoc end;
    if (abortFlag) end.m_Properties.SetProperty("AbortFlag", abortFlag);
    return element.DataArrived(&end, 0);
  }

  // The cast is unchecked: it is valid only when the document was started with the recorder's
  // class name, and must not be used on a Marrowen object. The result is null when the start
  // document found no object.
  Recorder* Rec() const { return static_cast<Recorder*>(element.GetPrinterCommand()); }
  // The recorder's calls as letters: D start document, P start page, W swath,
  // R raster, E end page, X end document.
  std::string Calls() const { return CallsOf(element); }
  // Searches backwards, so calls recorded after the page start do not matter. The reference points
  // into the recorder's list and should be read before another item adds to that list.
  const PrinterCommand::tagPrinterCmdPageInfo& LastPage() const {
    for (auto it = Rec()->calls.rbegin(); it != Rec()->calls.rend(); ++it)
      if (it->op == Recorder::kStartPage) return it->page;
    // The fallback is static because a reference to it is returned. ADD_FAILURE marks the test
    // failed without leaving the function, which a fatal assertion could not do here since the
    // function returns a value.
    static const PrinterCommand::tagPrinterCmdPageInfo none{};
    ADD_FAILURE() << "no page started";
    return none;
  }
  // The pointers lead into the capture's own items, so take them afresh after sending more items
  // or clearing the capture.
  std::vector<const pcgstub::Capture::Item*> Errors() const {
    std::vector<const pcgstub::Capture::Item*> out;
    for (const auto& i : capture.items)
      if (i.type == QT_ERROR) out.push_back(&i);
    return out;
  }

  // A chain of its own, started with a recorder, for a case of a table.
  static std::unique_ptr<pcgtest::ElementChain> FreshChain() {
    // EXPECT rather than ASSERT, because fatal assertions work only in functions that return void.
    // The caller therefore still gets a chain when it is not ready, with the test already marked
    // as failed.
    auto fresh = std::make_unique<pcgtest::ElementChain>(CVN_PCG_STUB);
    EXPECT_TRUE(fresh->ready);
    return fresh;
  }
  // Takes the element as an argument so that it serves fresh chains as well as the fixture's. An
  // element without an object gives an empty string, which the table of error cases relies on.
  static std::string CallsOf(const EPrintCommandGenerator& e) {
    std::string calls;
    if (auto* rec = static_cast<Recorder*>(e.GetPrinterCommand()))
      for (const auto& call : rec->calls) calls += "DPWREXT"[call.op];
    return calls;
  }

  // Must be declared before the three references below. Members are initialised in declaration
  // order, and the references bind to parts of this chain.
  pcgtest::ElementChain chain{CVN_PCG_STUB};
  ZYTA::FRAMEWORK& framework = chain.framework;
  EPrintCommandGenerator& element = chain.element;
  pcgstub::Capture& capture = chain.capture;
  // Its 32 bytes match the m_b4BytesPerRaster that Raster() announces.
  unsigned char lineBytes[32] = {};
};

// Sends one item of each type, 0 to 13, to an element whose page has already started. Contone and
// binary rasters and swaths are consumed by the object and not forwarded, while the other types
// pass on to the receiver, four of them after a call to the object. The size item shows that
// forwarding and answer are separate: it is passed on and still answered with 0.
TEST_F(ElementTest, DispatchesEveryItemType) {
  struct Case {
    unsigned short type;
    bool forwarded;
    const char* calls;  // of the printer-command object, after the set-up
    int answer;
  };
  const Case cases[] = {
      {0, true, "", 1},   {1, true, "D", 1},  {2, true, "P", 1},  {3, true, "E", 1},  {4, true, "X", 1},
      {5, false, "R", 1}, {6, true, "", 1},   {7, false, "R", 1}, {8, false, "W", 1}, {9, true, "", 1},
      {10, true, "", 1},  {11, true, "", 1},  {12, true, "", 1},
      // A size item with no page waiting for it.
      {13, true, "", 0},
  };
  for (const Case& c : cases) {
    auto chain = FreshChain();
    EPrintCommandGenerator& fresh = chain->element;
    pcgstub::Capture& out = chain->capture;
    ASSERT_EQ(1, chain->StartDocument("RecordingPrinterCommand"));
    QStartPage page;
    // BuildSwaths 0 starts the page at once. With a page still waiting, the end page, raster and
    // size rows would also record a late page start.
    page.m_Properties.SetProperty("BuildSwaths", 0);
    ASSERT_EQ(1, fresh.DataArrived(&page, 0));
    out.Clear();
    // Drops the D and P of the set-up, as the clear above drops its forwarded items, so a row sees
    // only what its own item causes.
    static_cast<Recorder*>(fresh.GetPrinterCommand())->calls.clear();

    std::unique_ptr<ZYTA::QObject> item;
    switch (c.type) {
      case 1: {
        auto* d = new QStartDoc();
        // The name has to be the recorder's, because CallsOf() casts whatever object the element
        // holds after this item.
        d->m_Properties.SetProperty("PrinterCommandClassName", "RecordingPrinterCommand");
        item.reset(d);
        break;
      }
      case 2: item.reset(new QStartPage()); break;
      case 3: item.reset(new QEndPage()); break;
      case 4: item.reset(new QEndDoc()); break;
      case 5: item.reset(new QRGBContoneRaster()); break;
      case 7: item.reset(new QCMYKBinaryRaster()); break;
      case 8: item.reset(new QSwath()); break;
      case 9: item.reset(new QPrintCommand()); break;
      case 13: item.reset(new QSwathSize()); break;
      default:
        // These types have no case of their own here, and a bare object carrying the type number
        // is enough for items that are expected only to pass through.
        item.reset(new ZYTA::QObject());
        item->SetType(c.type);
    }
    EXPECT_EQ(c.answer, fresh.DataArrived(item.get(), 0)) << c.type;
    bool forwarded = false;
    // Looks for the type among the captured items instead of comparing the whole list, so an
    // additional item, such as an error, does not decide the forwarding check.
    for (const auto& i : out.items) forwarded |= i.type == c.type;
    EXPECT_EQ(c.forwarded, forwarded) << c.type;
    EXPECT_EQ(c.calls, CallsOf(fresh)) << c.type;
  }
}

// A null item is accepted like the end-of-stream object. With the receiver answering 0 the element
// answers 0 too, so the answer comes from downstream and is not a constant.
TEST_F(ElementTest, EndOfStreamIsForwarded) {
  ASSERT_EQ(1, StartDocument());
  ZYTA::QEOF eof;
  EXPECT_EQ(1, element.DataArrived(&eof, 0));
  EXPECT_EQ(1, element.DataArrived(nullptr, 0));
  capture.answer = 0;
  EXPECT_EQ(0, element.DataArrived(&eof, 0));
}

// A page built from swaths is held back until its size item arrives, because the byte size and
// nozzle offsets are part of the page record. A raster or an end page that comes first forces the
// start with a size and offsets of 0. In "SRRE" the first raster gives P and R, and the second
// only R.
TEST_F(ElementTest, PageStartsOnceItsSwathSizeIsKnown) {
  const int32_t offsets[8] = {1, 2, 3, 4, 5, 6, 7, -8};
  struct Case {
    const char* what;
    const char* buildSwaths;  // page key, null: not given
    const char* items;        // S start page, Z size item, R raster, E end page
    const char* calls;
    uint32_t swathBytes;
    bool offsetsGiven;
  };
  const Case cases[] = {
      {"BuildSwaths 0: at the start page", "0", "SE", "DPE", 0, false},
      {"BuildSwaths 1: at the size item", "1", "SZE", "DPE", 5000, true},
      {"no BuildSwaths: as the page before", nullptr, "SZE", "DPE", 5000, true},
      {"raster before the size item", "1", "SRRE", "DPRRE", 0, false},
      {"end page before the size item", "1", "SE", "DPE", 0, false},
  };
  for (const Case& c : cases) {
    auto chain = FreshChain();
    EPrintCommandGenerator& fresh = chain->element;
    pcgstub::Capture& out = chain->capture;
    ASSERT_EQ(1, chain->StartDocument("RecordingPrinterCommand"));
    // A page before: its size item leaves values the next page must not take.
    QStartPage before;
    // Also supplies the setting for the row without BuildSwaths: that page takes over this 1 and
    // so waits for its size item.
    before.m_Properties.SetProperty("BuildSwaths", 1);
    fresh.DataArrived(&before, 0);
    QSwathSize beforeSize;
    // The 77 here and the 99 below appear in no expected value, so a row without a size item fails
    // if the element carries either over instead of using 0.
    beforeSize.m_Properties.SetProperty("SwathByteSize", 77u);
    beforeSize.m_Properties.SetProperty("Slot1_EvenNozzleOffsetAdjustLTOR", 99);
    fresh.DataArrived(&beforeSize, 0);
    QEndPage beforeEnd;
    fresh.DataArrived(&beforeEnd, 0);
    auto* rec = static_cast<Recorder*>(fresh.GetPrinterCommand());
    // Keeps the D at index 0 and removes the earlier page's calls. The expected strings can then
    // start with D, and index 1 is the start of the page under test.
    rec->calls.erase(rec->calls.begin() + 1, rec->calls.end());

    for (const char* step = c.items; *step; ++step) {
      int answer = 0;
      if (*step == 'S') {
        QStartPage page;
        if (c.buildSwaths) page.m_Properties.SetProperty("BuildSwaths", c.buildSwaths);
        answer = fresh.DataArrived(&page, 0);
      } else if (*step == 'Z') {
        QSwathSize size;
        size.m_Properties.SetProperty("SwathByteSize", 5000u);
        const char* const keys[8] = {"Slot1_EvenNozzleOffsetAdjustLTOR", "Slot1_EvenNozzleOffsetAdjustRTOL",
                                     "Slot1_OddNozzleOffsetAdjustLTOR",  "Slot1_OddNozzleOffsetAdjustRTOL",
                                     "Slot2_EvenNozzleOffsetAdjustLTOR", "Slot2_EvenNozzleOffsetAdjustRTOL",
                                     "Slot2_OddNozzleOffsetAdjustLTOR",  "Slot2_OddNozzleOffsetAdjustRTOL"};
        for (int i = 0; i < 8; ++i) size.m_Properties.SetProperty(keys[i], offsets[i]);
        answer = fresh.DataArrived(&size, 0);
      } else if (*step == 'R') {
        QCMYKBinaryRaster line;
        answer = fresh.DataArrived(&line, 0);
      } else {
        QEndPage end;
        answer = fresh.DataArrived(&end, 0);
      }
      EXPECT_EQ(1, answer) << c.what << " at " << *step;
    }
    EXPECT_EQ(c.calls, CallsOf(fresh)) << c.what;
    // Fatal, because the next line reads index 1.
    ASSERT_GE(rec->calls.size(), 2u);
    const auto& page = rec->calls[1].page;
    EXPECT_EQ(c.swathBytes, page.SwathByteSize) << c.what;
    // Record order: slot 1 even LTOR, slot 2 even LTOR, slot 1 even RTOL, ...
    const int16_t expected[8] = {1, 5, 2, 6, 3, 7, 4, -8};
    // The item lists its keys slot by slot, whereas the record interleaves the slots: key i lands
    // at index 2 * (i % 4) + i / 4. Key 4, slot 2 even left-to-right with the value 5, goes to
    // index 1, and key 7 stays at index 7. Its -8 also checks that the sign survives.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.offsetsGiven ? expected[i] : 0, page.NozzleOffsetAdjust[i]) << c.what << " " << i;
    // Starting a page early, without its size item, is a normal path and must not report an error.
    for (const auto& i : out.items) EXPECT_NE(QT_ERROR, i.type) << c.what;
  }
}

TEST_F(ElementTest, PageRecordExamples) {
  ASSERT_EQ(1, StartDocument());
  Keys page = {{"BuildSwaths", "0"},           {"PrintableHeight", "6600"},   {"TopOverSprayPixels", "30"},
               {"BottomOverSprayPixels", "40"}, {"PrintableWidth", "4800"},   {"LeftOverSprayPixels", "12"},
               {"RightOverSprayPixels", "14"},  {"DraftVerticalAlignment", "12"}, {"NonDraftVerticalAlignment", "11"}};
  ASSERT_EQ(1, StartPage(page, {}, -5, 7));
  const auto& info = LastPage();
  // The overspray of both edges is added to the printable size: 6600 + 30 + 40 = 6670 in height,
  // and 4800 + 12 + 14 = 4826 in width.
  EXPECT_EQ(6670u, info.PrintableHeight);
  EXPECT_EQ(4826u, info.PrintableWidth);
  // Vertical alignments are divided by eight with rounding: (12 + 4) >> 3 = 2 here, and (11 + 4)
  // >> 3 = 1 for the non-draft value below.
  EXPECT_EQ(2, info.DraftVerticalAlignment);
  EXPECT_EQ(1, info.NonDraftVerticalAlignment);
  EXPECT_EQ(-5, info.LeftMargin);
  EXPECT_EQ(7, info.TopMargin);
  // The value used while the element has no MaximumDualHeadMemory property. The second page below
  // shows a set value replacing it.
  EXPECT_EQ(0xFFFFFFFFu, info.MaximumDualHeadMemory);
  EXPECT_EQ(0u, info.SwathByteSize);

  page["DraftVerticalAlignment"] = "0";
  page["NonDraftVerticalAlignment"] = "-1";  // the start-page item's "unset"
  // This setting is read from the element's own section and not from the page item. Changing it in
  // mid-document takes effect at the next page start.
  element.m_Properties.SetProperty("MaximumDualHeadMemory", 1000, "EPrintCommandGenerator");
  ASSERT_EQ(1, StartPage(page));
  EXPECT_EQ(0, LastPage().DraftVerticalAlignment);
  // The -1 is taken as the unsigned 16-bit value 65535 before rounding, and the sum is formed in a
  // wider type, giving 8192. Kept in 16 bits, 65535 + 4 would wrap to 3 and the result would be 0.
  EXPECT_EQ((65535 + 4) >> 3, LastPage().NonDraftVerticalAlignment);
  EXPECT_EQ(1000u, LastPage().MaximumDualHeadMemory);
}

// Every field from its own key: each key gets its own value.
TEST_F(ElementTest, EveryPageFieldFromItsKey) {
  using Info = PrinterCommand::tagPrinterCmdPageInfo;
  struct Field {
    const char* key;
    // Chooses the property set that carries the key: the item's binary descriptor when true, its
    // page properties when false.
    bool descriptor;
    int64_t (*read)(const Info&);
  };
// The expression must call the record i, the lambda's parameter. A lambda that captures nothing
// converts to the plain function pointer in Field, and the common int64_t result lets fields of
// different widths and signs be compared alike.
#define PAGE(key, expr) {key, false, [](const Info& i) -> int64_t { return expr; }}
#define DESC(key, expr) {key, true, [](const Info& i) -> int64_t { return expr; }}
  const Field fields[] = {
      PAGE("PaperCharacteristics", i.PaperCharacteristics), PAGE("PaperTrayLocation", i.PaperTrayLocation),
      PAGE("MediaType", i.MediaType),
#if !defined(CVN_FAMILY_PB08)
      PAGE("RawMediaType", i.RawMediaType),
#endif
      PAGE("PrintQuality", i.PrintQuality), PAGE("QuickPick", i.QuickPick), PAGE("UseBothTrays", i.UseBothTrays),
      PAGE("DualHeadPrinting", i.DualHeadPrinting), PAGE("EdgeToEdge", i.EdgeToEdge),
      PAGE("DraftHorizontalAlignment", i.DraftHorizontalAlignment),
      PAGE("NonDraftHorizontalAlignment", i.NonDraftHorizontalAlignment),
      PAGE("HorizontalInputResolution", i.HorizontalInputResolution),
      PAGE("Slot1DraftBidiAlignment", i.Slot1DraftBidiAlignment),
      PAGE("Slot2DraftBidiAlignment", i.Slot2DraftBidiAlignment), PAGE("Slot1SkewPattern", i.Slot1SkewPattern),
      PAGE("Slot2SkewPattern", i.Slot2SkewPattern), PAGE("Slot1_Cyan_Skew", i.Slot1SkewValue),
      PAGE("Slot2SkewValue", i.Slot2SkewValue), PAGE("VerticalInputResolution", i.VerticalInputResolution),
      PAGE("Compression", i.Compression), PAGE("PrinterFamily", i.PrinterFamily),
      PAGE("PrinterSubFamily", i.PrinterSubFamily), PAGE("Slot1_Vertical_Bidi", i.Slot1_Vertical_Bidi),
      PAGE("Slot2_Vertical_Bidi", i.Slot2_Vertical_Bidi), PAGE("Slot1_NonDraft_Bidi_Far", i.Slot1NonDraftBidiFar[2]),
      PAGE("Slot2_NonDraft_Bidi_Far", i.Slot2NonDraftBidiFar[1]), PAGE("PhysicalWidth", i.PhysicalWidth),
      PAGE("E2EStartPosOffsetAdjust", i.E2EStartPosOffsetAdjust), PAGE("LeftMarginAdjust", i.LeftMarginAdjust),
      PAGE("TopMarginAdjust", i.TopMarginAdjust), PAGE("TopFormAdjust", i.TopFormAdjust),
      PAGE("FrontDistAfterInd", i.FrontDistAfterInd), PAGE("FrontDistRev", i.FrontDistRev),
      PAGE("RearDistAfterInd", i.RearDistAfterInd), PAGE("RearDistRev", i.RearDistRev), PAGE("TopForm", i.TopForm),
      PAGE("HeadToHeadOffsetKcm", i.HeadToHeadOffsetKcm), PAGE("HeadToHeadOffsetK", i.HeadToHeadOffsetK),
      PAGE("PrintHeadSet", i.PrintHeadSet), PAGE("DuplexType", i.DuplexType),
      PAGE("DuplexDryTimeDelay", i.DuplexDryTimeDelay), PAGE("PageIntent", i.PageIntent),
      PAGE("LeftOverSprayPixels", i.LeftOverSprayPixels),
      DESC("CMYKBinaryDescriptor", i.CMYKBinaryDescriptor), DESC("FileType", i.FileType),
      DESC("Slot1Type", i.Slot1Type), DESC("Slot2Type", i.Slot2Type),
      DESC("Slot1NumberOfPlanes", i.Slot1NumberOfPlanes), DESC("Slot2NumberOfPlanes", i.Slot2NumberOfPlanes),
      DESC("Slot1VerticalRes", i.Slot1VerticalRes), DESC("Slot2VerticalRes", i.Slot2VerticalRes),
      DESC("Slot1HorizontalRes", i.Slot1HorizontalRes), DESC("Slot2HorizontalRes", i.Slot2HorizontalRes),
      DESC("Slot1VerticalInputRes", i.Slot1VerticalInputRes), DESC("Slot2VerticalInputRes", i.Slot2VerticalInputRes),
      DESC("Slot1HorizontalInputRes", i.Slot1HorizontalInputRes),
      DESC("Slot2HorizontalInputRes", i.Slot2HorizontalInputRes),
  };
#undef PAGE
#undef DESC
  // Family, quality and slot-2 head pick keys; values are kept clear of
  // those that would change the choice (family 4, quality 4, heads 2 and 3).
  Keys page = {{"BuildSwaths", "0"}};
  Keys descriptor;
  // Counting up by 7 from 100 gives 100, 107, 114 and so on, so a field filled from another
  // field's key shows a wrong number.
  int64_t value = 100;
  std::map<std::string, int64_t> given;
  for (const Field& f : fields) {
    (f.descriptor ? descriptor : page)[f.key] = std::to_string(value);
    // Expected values are stored by key alone, so a key may appear only once in the table, even
    // across the two property sets. A repeated key would overwrite the value that its first row
    // expects.
    given[f.key] = value;
    value += 7;
  }
  ASSERT_EQ(1, StartDocument());
  ASSERT_EQ(1, StartPage(page, descriptor));
  const Info& info = LastPage();
  for (const Field& f : fields) {
    // The two skew patterns are compared by their low eight bits. At their present places in the
    // table they get values of at most 205, which the mask leaves unchanged; with eight more rows
    // above them the larger would reach 261 and be compared as 5.
    const int64_t expected = std::string(f.key) == "Slot1SkewPattern" || std::string(f.key) == "Slot2SkewPattern"
                                 ? given[f.key] & 0xFF
                                 : given[f.key];
    EXPECT_EQ(expected, f.read(info)) << f.key;
  }
}

// Offers all candidate keys on every page, each with its own number, so the number found in the
// record names the key that was chosen. In these rows family 4 uses one key per slot. Family 5
// uses the best keys at quality 4, or at quality 3 on media 3, and otherwise the non-draft keys. A
// head of type 3 in slot 2 has a single alignment key whatever the quality, and the slot-2 skew
// key follows the head type alone.
TEST_F(ElementTest, BidiAndSkewKeysByFamilyQualityMediaAndHead) {
  const Keys values = {
      {"Slot1NonDraftBidiAlignment", "11"}, {"Slot1_Magenta_NonDraft_Bidi", "12"}, {"Slot1_Yellow_NonDraft_Bidi", "13"},
      {"Slot1_Cyan_Best_Bidi", "21"},       {"Slot1_Magenta_Best_Bidi", "22"},     {"Slot1_Yellow_Best_Bidi", "23"},
      {"Slot2NonDraftBidiAlignment", "31"}, {"Slot2_Magenta_NonDraft_Bidi", "32"}, {"Slot2_Yellow_NonDraft_Bidi", "33"},
      {"Slot2_Photo_Cyan_Best_Bidi", "41"}, {"Slot2_PhotoK_Best_Bidi", "42"},      {"Slot2SkewValue", "51"},
      {"Slot2_PhotoK_Skew", "52"},
  };
  struct Case {
    const char* family;
    const char* quality;
    const char* media;
    const char* slot2Type;
    // One value per bank. With a type 2 head the best slot-2 values read 41, 42, 41, because the
    // third bank takes the photo cyan key again.
    uint16_t slot1[3], slot2[3];
    uint16_t skew;
  };
  const Case cases[] = {
      {"4", "4", "3", "2", {11, 11, 11}, {31, 31, 31}, 52},  // family 4: one key per slot, whatever the quality
      {"5", "4", "1", "2", {21, 22, 23}, {41, 42, 41}, 52},  // best
      {"5", "3", "3", "2", {21, 22, 23}, {41, 42, 41}, 52},  // better on glossy
      {"5", "3", "1", "2", {11, 12, 13}, {31, 32, 33}, 52},  // better on plain
      {"5", "2", "3", "2", {11, 12, 13}, {31, 32, 33}, 52},
      {"5", "4", "1", "3", {21, 22, 23}, {31, 31, 31}, 51},  // a black head in slot 2
      {"5", "2", "1", "3", {11, 12, 13}, {31, 31, 31}, 51},
      {"4", "2", "1", "3", {11, 11, 11}, {31, 31, 31}, 51},
  };
  ASSERT_EQ(1, StartDocument());
  for (const Case& c : cases) {
    // Starts from the full set for every row, so a wrong choice yields another key's number and
    // not merely a missing value.
    Keys page = values;
    page["BuildSwaths"] = "0";
    page["PrinterFamily"] = c.family;
    page["PrintQuality"] = c.quality;
    page["MediaType"] = c.media;
    ASSERT_EQ(1, StartPage(page, {{"Slot2Type", c.slot2Type}}));
    const auto& info = LastPage();
    const std::string what = std::string("family ") + c.family + " q" + c.quality + " media " + c.media + " head " +
                             c.slot2Type;
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(c.slot1[b], info.Slot1NonDraftBidi[b]) << what << " bank " << b;
      EXPECT_EQ(c.slot2[b], info.Slot2NonDraftBidi[b]) << what << " bank " << b;
    }
    EXPECT_EQ(c.skew, info.Slot2SkewValue) << what;
  }
}

// The pixel offsets are multiplied by the slot-1 input resolution and divided by that of slot 2,
// but only for binary rasters at quality 2. With 1200 over 600 the offsets 10 and 20 become 20 and
// 40. A slot-2 resolution of 0 is replaced by 1, so the last row gives 10 * 1200 = 12000.
TEST_F(ElementTest, BinaryRasterOffsetsScaledAtNormalQuality) {
  struct Case {
    bool binary;
    const char* quality;
    const char* slot1, *slot2;
    uint32_t start, end;
  };
  const Case cases[] = {
      {true, "2", "1200", "600", 20, 40},
      {true, "3", "1200", "600", 10, 20},
      {false, "2", "1200", "600", 10, 20},
      {true, "2", "600", "600", 10, 20},
      // No slot-2 resolution: the divisor counts as 1.
      {true, "2", "1200", "0", 12000, 24000},
  };
  ASSERT_EQ(1, StartDocument());
  for (const Case& c : cases) {
    ASSERT_EQ(1, StartPage({{"BuildSwaths", "0"}, {"PrintQuality", c.quality}},
                           {{"Slot1HorizontalInputRes", c.slot1}, {"Slot2HorizontalInputRes", c.slot2}}));
    ASSERT_EQ(1, Raster(c.binary));
    const auto& call = Rec()->calls.back();
    // Fatal, because the raster fields checked below mean something only if the last call really
    // was a raster.
    ASSERT_EQ(Recorder::kSendRaster, call.op);
    EXPECT_EQ(1u, call.raster[0]);
    EXPECT_EQ(7u, call.raster[1]);
    EXPECT_EQ(c.start, call.raster[2]) << c.quality << " " << c.slot1 << "/" << c.slot2;
    EXPECT_EQ(c.end, call.raster[3]) << c.quality << " " << c.slot1 << "/" << c.slot2;
    EXPECT_EQ(64u, call.raster[4]);
    EXPECT_EQ(32u, call.raster[5]);
    // Compares addresses, not contents: the object must receive the caller's own buffer.
    EXPECT_EQ(lineBytes, call.rasterBytes);
  }
}

// The item and the object's record name several of these fields differently, for example m_bPasses
// and m_bNumPasses, so the element has to copy them by meaning. The two data pointers and the two
// slots get different values, which exposes any pair that is swapped.
TEST_F(ElementTest, SwathRecordRebuiltByMeaning) {
  ASSERT_EQ(1, StartDocument());
  ASSERT_EQ(1, StartPage({{"BuildSwaths", "1"}}));
  ASSERT_EQ(1, SwathSize(100));
  QSwath swath;
  unsigned char data[8] = {};
  swath.m_pbSwathData = data + 2;
  swath.m_pbSwathStart = data;
  swath.m_bPasses = 3;
  swath.m_fJumpZone = 1;
  swath.m_eSlotType = CL_SLOT2;
  swath.m_eNextSlotType = CL_SLOT1;
  swath.m_b2LeftPrintPos = 123;
  swath.m_ab4DotCount[5] = 9;
  swath.m_bSkewPattern = 0xF0;
  ASSERT_EQ(1, element.DataArrived(&swath, 0));
  const auto& r = Rec()->calls.back().swath;
  EXPECT_EQ(data + 2, r.m_pbPrintStart);
  EXPECT_EQ(data, r.m_pbSwathStart);
  EXPECT_EQ(3, r.m_bNumPasses);
  EXPECT_EQ(1u, r.m_fInJumpZone);
  EXPECT_EQ(nullptr, r.m_pReserved);
  EXPECT_EQ(CL_SLOT2, r.m_eSlotType);
  EXPECT_EQ(CL_SLOT1, r.m_eNextSlotType);
  EXPECT_EQ(123, r.m_b2LeftPrintPos);
  EXPECT_EQ(9u, r.m_ab4DotCount[5]);
  EXPECT_EQ(0xF0, r.m_bSkewPattern);
  // A swath of a page still waiting for its size is not taken.
  ASSERT_EQ(1, StartPage({{"BuildSwaths", "1"}}));
  const size_t calls = Rec()->calls.size();
  // Unlike a raster or an end page, a swath does not start a waiting page. It is answered with 0,
  // and the call count shows that the object saw neither a page start nor the swath.
  EXPECT_EQ(0, Swath());
  EXPECT_EQ(calls, Rec()->calls.size());
}

// The flag arrives as a number, since "2" comes through as 2. Leaving it out gives 0 and does not
// repeat the previous item's flag: the second end page follows one sent with "1".
TEST_F(ElementTest, AbortFlagsOfTheEndItems) {
  ASSERT_EQ(1, StartDocument());
  ASSERT_EQ(1, StartPage({{"BuildSwaths", "0"}}));
  ASSERT_EQ(1, EndPage("1"));
  ASSERT_EQ(1, EndPage());
  ASSERT_EQ(1, EndDocument("2"));
  const auto& calls = Rec()->calls;
  ASSERT_EQ("DPEEX", Calls());
  EXPECT_EQ(1u, calls[2].abortFlag);
  EXPECT_EQ(0u, calls[3].abortFlag);
  EXPECT_EQ(2u, calls[4].abortFlag);
}

// Any non-zero answer of the object counts as success and is handed back unchanged, as the rows
// answering 2 and 3 show. A start that fails at its own item reports error 8, and one that fails
// at a later item reports error 1 with the kWithinStartPage text. For a failed start document the
// error reaches the receiver before the item; for a failed page it comes after the forwarded item.
TEST_F(ElementTest, ErrorItems) {
  struct Case {
    const char* what;
    const char* className;
    int startDocumentAnswer, startPageAnswer;
    const char* items;     // S start page (BuildSwaths 0), W start page waiting, Z size item
    int answer;            // of the last item
    int32_t errorId;       // 0: none
    const char* text;
    const char* calls;
    std::vector<unsigned short> order;  // items reaching the receiver
  };
  const Case cases[] = {
      {"no such object", "NoSuchPrinterCommand", 1, 1, "", 0, 8, EPrintCommandGenerator::kNoObject, "",
       {QT_ERROR, QT_START_DOC}},
      {"start document refused", "RecordingPrinterCommand", 0, 1, "", 0, 8,
       EPrintCommandGenerator::kStartDocumentFailed, "D", {QT_ERROR, QT_START_DOC}},
      {"start document answers 2", "RecordingPrinterCommand", 2, 1, "", 2, 0, "", "D", {QT_START_DOC}},
      {"start page refused", "RecordingPrinterCommand", 1, 0, "S", 0, 8, EPrintCommandGenerator::kStartPageFailed,
       "DP", {QT_START_DOC, QT_START_PAGE, QT_ERROR}},
      {"start page refused at the size item", "RecordingPrinterCommand", 1, 0, "WZ", 0, 1,
       EPrintCommandGenerator::kWithinStartPage, "DP", {QT_START_DOC, QT_START_PAGE, QT_SWATH_SIZE, QT_ERROR}},
      {"a second size item starts nothing", "RecordingPrinterCommand", 1, 1, "WZZ", 0, 1,
       EPrintCommandGenerator::kWithinStartPage, "DP",
       {QT_START_DOC, QT_START_PAGE, QT_SWATH_SIZE, QT_SWATH_SIZE, QT_ERROR}},
      {"start page answers 3", "RecordingPrinterCommand", 1, 3, "WZ", 3, 0, "", "DP",
       {QT_START_DOC, QT_START_PAGE, QT_SWATH_SIZE}},
  };
  for (const Case& c : cases) {
    auto chain = FreshChain();
    EPrintCommandGenerator& fresh = chain->element;
    pcgstub::Capture& out = chain->capture;
    // The recorder's answers are properties in its own section, set on the element before the
    // start document creates the object, so that even its first call gives the row's answer.
    fresh.m_Properties.SetProperty("StartDocumentAnswer", c.startDocumentAnswer, "RecordingPrinterCommand");
    fresh.m_Properties.SetProperty("StartPageAnswer", c.startPageAnswer, "RecordingPrinterCommand");
    // For rows without further items this is the answer that gets checked; otherwise the last step
    // below replaces it.
    int answer = chain->StartDocument(c.className);
    for (const char* step = c.items; *step; ++step) {
      if (*step == 'Z') {
        QSwathSize size;
        size.m_Properties.SetProperty("SwathByteSize", 10u);
        answer = fresh.DataArrived(&size, 0);
      } else {
        QStartPage page;
        page.m_Properties.SetProperty("BuildSwaths", *step == 'S' ? 0 : 1);
        answer = fresh.DataArrived(&page, 0);
      }
    }
    EXPECT_EQ(c.answer, answer) << c.what;
    EXPECT_EQ(c.order, out.Types()) << c.what;
    int errors = 0;
    for (const auto& i : out.items) {
      if (i.type != QT_ERROR) continue;
      ++errors;
      EXPECT_EQ(c.errorId, i.errorId) << c.what;
      EXPECT_EQ(c.text, i.errorText) << c.what;
      EXPECT_EQ("EPrintCommandGenerator", i.errorObject) << c.what;
    }
    // Counted separately because the loop above would pass if no error arrived at all, or if the
    // same one arrived twice.
    EXPECT_EQ(c.errorId ? 1 : 0, errors) << c.what;
    EXPECT_EQ(c.calls, CallsOf(fresh)) << c.what;
  }
}

// An EObjectType property replaces the default name in error items. Of its 300 characters the
// first 199 are kept, and the overlong name does not prevent the error from being reported.
TEST_F(ElementTest, ErrorNamesTheElementTypeCutTo199Characters) {
  const std::string longType(300, 'x');
  element.m_Properties.SetProperty("EObjectType", longType.c_str());
  EXPECT_EQ(0, StartDocument("NoSuchPrinterCommand"));
  ASSERT_EQ(1u, Errors().size());
  EXPECT_EQ(std::string(199, 'x'), Errors()[0]->errorObject);
}

// A page whose start failed is not worked on: its rasters and swaths never
// reach the object, and the next page is whole again.
TEST_F(ElementTest, FailedPageIsNotWorkedOn) {
  ASSERT_EQ(1, StartDocument());
  // Set after the object exists, and still effective: the recorder's answer can be changed between
  // pages of one document.
  Answer("StartPageAnswer", 0);
  EXPECT_EQ(0, StartPage({{"BuildSwaths", "0"}}));
  EXPECT_EQ(0, Raster());
  EXPECT_EQ(0, Swath());
  // The end page still goes through to the object although the page never started properly, hence
  // the E in the calls below.
  EXPECT_EQ(1, EndPage());
  EXPECT_EQ("DPE", Calls());
  EXPECT_EQ(1u, Errors().size());

  // Started by its first raster, and failing there: one error item.
  EXPECT_EQ(1, StartPage({{"BuildSwaths", "1"}}));
  EXPECT_EQ(0, Raster());
  // The failed start is not tried again. The second raster is refused without another P in the
  // calls and without another error item.
  EXPECT_EQ(0, Raster());
  EXPECT_EQ("DPEP", Calls());
  ASSERT_EQ(2u, Errors().size());
  EXPECT_EQ(1, Errors()[1]->errorId);
  EXPECT_EQ(EPrintCommandGenerator::kWithinStartPage, Errors()[1]->errorText);
  EXPECT_EQ(1, EndPage());

  Answer("StartPageAnswer", 1);
  EXPECT_EQ(1, StartPage({{"BuildSwaths", "1"}}));
  EXPECT_EQ(1, SwathSize(100));
  EXPECT_EQ(1, Swath());
  EXPECT_EQ(1, Raster());
  // The three pages read as P E, P E and P W R: two failed starts, both ended, then a page whose
  // swath and raster arrive normally.
  EXPECT_EQ("DPEPEPWR", Calls());
}

TEST_F(ElementTest, ObjectRefusingASwathOrRasterFailsTheItem) {
  ASSERT_EQ(1, StartDocument());
  ASSERT_EQ(1, StartPage({{"BuildSwaths", "0"}}));
  Answer("PrintSwathAnswer", 0);
  Answer("SendRasterAnswer", 0);
  EXPECT_EQ(0, Swath());
  EXPECT_EQ(0, Raster());
}

// Without an object, page starts, size items, rasters and swaths are answered with 0, yet the
// start page and the size item still reach the receiver. End items and unrelated items pass and
// are answered with 1, so the stream can run to its end. After the first error, for the missing
// object, no further ones follow.
TEST_F(ElementTest, WithoutAnObjectEndAndOtherItemsPass) {
  EXPECT_EQ(0, StartDocument("NoSuchPrinterCommand"));
  // Removes the start document and its error item, leaving only what the later items cause.
  capture.Clear();
  EXPECT_EQ(0, StartPage({{"BuildSwaths", "0"}}));
  EXPECT_EQ(0, SwathSize(10));
  EXPECT_EQ(0, Raster());
  EXPECT_EQ(0, Swath());
  ZYTA::QObject other;
  other.SetType(10);
  EXPECT_EQ(1, element.DataArrived(&other, 0));
  EXPECT_EQ(1, EndPage());
  EXPECT_EQ(1, EndDocument());
  const std::vector<unsigned short> expected = {QT_START_PAGE, QT_SWATH_SIZE, QT_DROP_COUNTS, QT_END_PAGE, QT_END_DOC};
  EXPECT_EQ(expected, capture.Types());
}

TEST_F(ElementTest, PadsAndAMissingReceiver) {
  EXPECT_EQ(1, element.GetSinkPadCount());
  EXPECT_EQ(1, element.GetSourcePadCount());
  ASSERT_NE(nullptr, element.GetSinkPad(0));
  EXPECT_EQ(0, element.GetSinkPad(0)->GetIndex());
  EXPECT_EQ(&element, element.GetSourcePad(0)->GetOwner());

  // Initialised but connected to no receiver, so an end item has nowhere to go and is answered
  // with 0. The second element below fails the same way without having been initialised.
  EPrintCommandGenerator alone;
  alone.SetFramework(&framework);
  ASSERT_EQ(1, alone.Initialize());
  QEndDoc end;
  EXPECT_EQ(0, alone.DataArrived(&end, 0));
  EPrintCommandGenerator uninitialised;
  EXPECT_EQ(0, uninitialised.DataArrived(&end, 0));
}

// The command sink answers what the receiver answered, and a refused
// command fails the item that wrote it.
TEST_F(ElementTest, RefusedCommandFailsItsItem) {
  pcgtest::Sink sink;
  const unsigned char bytes[3] = {1, 2, 3};
  EXPECT_EQ(1, sink.send.SendPrintCommand(bytes, 3));
  EXPECT_FALSE(sink.send.Refused());
  sink.capture.commandAnswer = 0;
  EXPECT_EQ(0, sink.send.SendPrintCommand(bytes, 3));
  EXPECT_TRUE(sink.send.Refused());
  // A sink that was never connected answers 0 instead of trying to send.
  SendCommand unready;
  EXPECT_EQ(0, unready.SendPrintCommand(bytes, 3));

  ASSERT_EQ(1, StartDocument("MarrowenPrinterCommand"));
  // Only commands are refused from here on; ordinary items are still accepted. The 0 from the page
  // start therefore comes from the commands that the Marrowen object writes for it.
  capture.commandAnswer = 0;
  EXPECT_EQ(0, StartPage({{"BuildSwaths", "0"}}));
  capture.commandAnswer = 1;
  EXPECT_EQ(1, EndPage());
  capture.commandAnswer = 0;
  EXPECT_EQ(0, EndDocument());
  // A refused command makes its item answer 0 but adds no error item, unlike a page start that the
  // recorder refuses.
  EXPECT_TRUE(Errors().empty());
}

// One page of a family-4 printer without pick-ahead through the element and
// the Marrowen object: the page's commands when the size item arrives, the
// sheet at the page end, the end of job before the end item.
TEST_F(ElementTest, DocumentThroughTheMarrowenObject) {
  ASSERT_EQ(1, StartDocument("MarrowenPrinterCommand"));
  const Keys page = {{"BuildSwaths", "1"}, {"PrinterFamily", "4"}, {"PrintQuality", "2"}, {"MediaType", "1"},
                     {"PrintableWidth", "4800"}, {"PrintableHeight", "6600"}, {"HorizontalInputResolution", "600"},
                     {"PhysicalWidth", "5100"}};
  const Keys descriptor = {{"CMYKBinaryDescriptor", "5"}, {"FileType", "12"}, {"Slot1HorizontalRes", "600"},
                           {"Slot2HorizontalRes", "600"}, {"Slot1NumberOfPlanes", "3"}, {"Slot2NumberOfPlanes", "1"}};
  ASSERT_EQ(1, StartPage(page, descriptor, 0, 20));
  ASSERT_EQ(1, SwathSize(1000));
  ASSERT_EQ(1, EndPage());
  ASSERT_EQ(1, EndDocument());
  // No command appears between the start page and the size item, which shows the held-back start.
  // Five commands precede the forwarded end page, and the sixth precedes the end document.
  const std::vector<unsigned short> types = {QT_START_DOC,     QT_START_PAGE,    QT_SWATH_SIZE,    QT_PRINT_COMMAND,
                                             QT_PRINT_COMMAND, QT_PRINT_COMMAND, QT_PRINT_COMMAND, QT_PRINT_COMMAND,
                                             QT_END_PAGE,      QT_PRINT_COMMAND, QT_END_DOC};
  EXPECT_EQ(types, capture.Types());
  std::vector<std::string> names;
  for (const auto& c : capture.Commands()) names.push_back(pcgstub::NameOf(c.data(), c.size()));
  const std::vector<std::string> expected = {"job information", "paper information", "page information",
                                             "load paper",      "eject paper",       "end of job"};
  EXPECT_EQ(expected, names);
  const auto job = capture.Commands()[0];
  // The printable width is read from bytes 14 and 15 of the job information, low byte first. The
  // physical width was set to a different number, 5100, so the two cannot be confused.
  EXPECT_EQ(4800u, pcgstub::LittleEndian16(&job[14]));
  // The top margin of 20 passed to StartPage is stored multiplied by 16 / 4, so these two bytes
  // hold 80.
  EXPECT_EQ(20u * 16 / 4, pcgstub::LittleEndian16(&job[22]));
}

}  // namespace
