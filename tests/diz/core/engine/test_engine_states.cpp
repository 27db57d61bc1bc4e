// Every interface call in every engine state: exact status and the state
// the engine is left in.
#include "enginefixture.h"

#include <functional>

namespace {

// Seven states in the order a document passes through them, not in numeric order: DIZInitialize
// leads from 0 to 1, DIZStartDoc to 2, an accepted setter to 7, DIZStartPage to 3, DIZSendBand to
// 4 and DIZEndPage to 5. The position in this list, not the state number, selects a column in the
// rows below, so index 3 means state 7 and index 4 means state 3. Reordering this list means
// reordering the columns of every row.
constexpr uint32_t kStates[] = {0, 1, 2, 7, 3, 4, 5};
// Negative so that it cannot be mistaken for a real state, since 0 is one; this is why `next`
// holds int although the engine's states are compared as uint32_t.
constexpr int kSame = -1;  // the call leaves the state as it was

// One call together with what it must answer and leave behind in each state. `run` gets the
// harness as well as the handle and the function table, because DIZInitialize and DIZStartDoc go
// through the harness's own helpers while the other rows call the table directly.
struct Row {
  const char* call;
  std::function<unsigned(EngineHarness&, HostPrintEngine*, const HpecApi&)> run;
  // Give all seven values: a shorter braced list still compiles and fills the rest with 0, which
  // here reads as an expected success.
  unsigned status[7];  // by kStates
  // The same filling applies here, where a forgotten entry would mean "ends in state 0" and not
  // kSame.
  int next[7];         // state afterwards, or kSame
};

// One raster of 16 pixels at three bytes each, 48 bytes in all; static storage makes them all
// zero.
unsigned char g_line[3 * 16];

// Builds the expectation table afresh on each call. Read a row by column: for DIZStartPage, column
// 3 (state 7) has status 0 and next state 3, while column 2 (state 2) has status 4 and kSame.
// Throughout the table a refused call leaves the state alone.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  // Accepted once per engine: only state 0 takes it, and ending a document returns to state 1, not
  // 0, so later documents do not initialize again.
  rows.push_back({"DIZInitialize",
                  [](EngineHarness& f, HostPrintEngine*, const HpecApi&) {
                    return f.Initialize();
                  },
                  {0, 4, 4, 4, 4, 4, 4},
                  {1, kSame, kSame, kSame, kSame, kSame, kSame}});
  // Needs state 1, which is reached by initializing or by ending the previous document; a second
  // start inside an open document answers 4.
  rows.push_back({"DIZStartDoc",
                  [](EngineHarness& f, HostPrintEngine*, const HpecApi&) {
                    return f.StartDoc();
                  },
                  {4, 0, 4, 4, 4, 4, 4},
                  {kSame, 2, kSame, kSame, kSame, kSame, kSame}});
  // Stands for the ordinary setters: accepted between pages (2, 7 and 5) and always ending in 7,
  // refused with 4 outside a document and while a page is open (3 and 4).
  rows.push_back({"SetDuplexType",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.SetDuplexType(h, 2); },
                  {4, 4, 0, 0, 4, 4, 0},
                  {kSame, kSame, 7, 7, kSame, kSame, 7}});
  // The state is judged before the value: where setters are not allowed the answer is 4, and only
  // in 2, 7 and 5 does the value 21 bring 13. A refused value does not count as a setting, so
  // state 2 stays 2 and does not become 7.
  rows.push_back({"SetPaperCharacteristics(21)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    return a.SetPaperCharacteristics(h, static_cast<tagDIZPaperCharacteristicsType>(21));
                  },
                  {4, 4, 13, 13, 4, 4, 13},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  // State 2 is refused, so at least one accepted setter must come between DIZStartDoc and the
  // first page. After a finished page (state 5) the next one may start at once, with no new
  // setting.
  rows.push_back({"DIZStartPage", [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZStartPage(h); },
                  {4, 4, 4, 0, 4, 4, 0},
                  {kSame, kSame, kSame, 3, kSame, kSame, 3}});
  // A null pointer with zero sizes is a valid call on an open page, and it still moves state 3 to
  // 4 although it carries no data.
  rows.push_back({"DIZSendBand(no bytes)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    return a.DIZSendBand(h, 0, 0, 0, 0, 0, nullptr);
                  },
                  {4, 4, 4, 4, 0, 0, 4},
                  {kSame, kSame, kSame, kSame, 4, 4, kSame}});
  // Differs from the empty band only where no page is open: with real data the answer there is 13,
  // not 4. In state 2, for example, the empty call gives 4 and this one 13.
  rows.push_back({"DIZSendBand(one raster)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    // Row 5, one raster high, 16 pixels wide; the byte count of 48 matches 16
                    // pixels of three bytes.
                    return a.DIZSendBand(h, 0, 5, 1, 16, sizeof g_line, g_line);
                  },
                  {13, 13, 13, 13, 0, 0, 13},
                  {kSame, kSame, kSame, kSame, 4, 4, kSame}});
  // Accepted from 3 as well as 4, so a page that never received a band can still be ended.
  rows.push_back({"DIZEndPage", [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZEndPage(h, 0); },
                  {4, 4, 4, 4, 0, 0, 4},
                  {kSame, kSame, kSame, kSame, 5, 5, kSame}});
  // A document may end without any page (states 2 and 7), but an open page must be ended first: 3
  // and 4 answer 4.
  rows.push_back({"DIZEndDoc", [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZEndDoc(h, 0); },
                  {4, 4, 0, 0, 4, 4, 0},
                  {kSame, kSame, 1, 1, kSame, kSame, 1}});
  // The argument 1 changes neither status nor next state compared with the plain end; in
  // particular it does not get past an open page.
  rows.push_back({"DIZEndDoc(abort)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZEndDoc(h, 1); },
                  {4, 4, 0, 0, 4, 4, 0},
                  {kSame, kSame, 1, 1, kSame, kSame, 1}});
  // Reading a property is allowed even before DIZInitialize and never moves the state.
  rows.push_back({"GetDuplexType",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    tagDIZDuplexType v = 0;
                    return a.GetDuplexType(h, &v);
                  },
                  {0, 0, 0, 0, 0, 0, 0},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  // Not bound by the setter rule: it succeeds in every state, even with a page open, and does not
  // move the engine to 7.
  rows.push_back({"SetPipefilePath",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    // A local array gives a writable char*, which a string literal does not
                    // convert to. The buffer is gone once the lambda returns, while the engine
                    // lives on.
                    char dir[] = "/nonexistent/";
                    return a.SetPipefilePath(h, dir);
                  },
                  {0, 0, 0, 0, 0, 0, 0},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  // Outside a document there is no swath-setup object and no sink to ask.
  // In state 2 nothing is set yet, so the media class 0 is refused (23).
  rows.push_back({"ValidateProperties",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.ValidateProperties(h); },
                  {4, 4, 23, 0, 0, 0, 0},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  // Unlike the property getters, this one needs an open document: states 0 and 1 answer 4.
  rows.push_back({"GetDropCounts",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    // Left unset because the test looks only at the status, not at the counts.
                    tagDropCounts counts;
                    return a.GetDropCounts(h, &counts);
                  },
                  {4, 4, 0, 0, 0, 0, 0},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  return rows;
}

// Crosses each row with each state on a fresh engine, so no call can influence the next one. Each
// cell drives the engine to its state, confirms it, makes the one call and then compares both the
// status and the resulting state.
TEST(EngineStateTable, EveryCallInEveryState) {
  for (const Row& row : Rows()) {
    // The bound 7 is the common length of kStates, `status` and `next`; all of them must change
    // together.
    for (size_t s = 0; s < 7; ++s) {
      SCOPED_TRACE(std::string(row.call) + " in state " + std::to_string(kStates[s]));
      EngineHarness f;
      f.Start();
      // A fatal GoogleTest assertion inside a helper returns only from that helper, so the test
      // has to ask for it and stop before using an engine that was not set up.
      if (::testing::Test::HasFatalFailure()) return;
      f.DriveTo(kStates[s]);
      if (::testing::Test::HasFatalFailure()) return;
      // Confirms the starting point, so that a drive that ended elsewhere is reported here and not
      // as a wrong status of the call under test.
      ASSERT_EQ(kStates[s], f.h->GetState());
      EXPECT_EQ(row.status[s], row.run(f, f.h, f.tree.api));
      // Resolves kSame to the starting state. For SetDuplexType at s = 6 the start is state 5 and
      // `next` is 7, so 7 is expected; for GetDuplexType it is kSame, so 5 is expected.
      const uint32_t expected = row.next[s] == kSame ? kStates[s] : static_cast<uint32_t>(row.next[s]);
      EXPECT_EQ(expected, f.h->GetState());
    }
  }
}

// Destroying the engine is accepted in every state and releases everything
// (the sanitizers see any leak or stale access).
TEST(EngineStateTable, DestroyInEveryState) {
  for (uint32_t state : kStates) {
    SCOPED_TRACE(state);
    EngineHarness f;
    f.Start();
    f.DriveTo(state);
    // In states 3 and 4 this stops an engine whose page and document are still open; no DIZEndPage
    // or DIZEndDoc comes first.
    f.Stop();
  }
}

// Loads the library but creates no engine. Many calls pass null for their other pointers too and
// must still answer 43, so the missing handle takes precedence over any other bad argument.
TEST(EngineStateTable, NullHandleAnswers43) {
  EngineTree tree;
  ASSERT_TRUE(tree.Loaded());
  const HpecApi& a = tree.api;
  // Shared output targets for all getters below; their contents are never read.
  unsigned v = 0;
  int i = 0;
  char* text = nullptr;
  unsigned char* bytes = nullptr;
  tagDropCounts counts;
  // Braced initializers run from left to right, so an index in this array is the position of the
  // call in the list. The length is deduced, which lets the count check below notice an added or
  // dropped call.
  const unsigned results[] = {
      a.DIZInitialize(nullptr, nullptr, nullptr, nullptr),
      a.DIZStartDoc(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
      a.DIZStartPage(nullptr),
      a.DIZSendBand(nullptr, 0, 0, 0, 0, 0, nullptr),
      a.DIZEndPage(nullptr, 0),
      a.DIZEndDoc(nullptr, 0),
      a.SetPipefilePath(nullptr, nullptr),
      a.ValidateProperties(nullptr),
      a.GetDropCounts(nullptr, &counts),
      a.SetInputResolution(nullptr, IR_HORIZONTAL, 600),
      a.GetInputResolution(nullptr, IR_HORIZONTAL, &v),
      a.SetLeftMargin(nullptr, 0),
      a.GetLeftMargin(nullptr, &i),
      a.SetTopMargin(nullptr, 0),
      a.GetTopMargin(nullptr, &i),
      a.SetPrintableWidth(nullptr, 1),
      a.GetPrintableWidth(nullptr, &v),
      a.SetPhysicalWidth(nullptr, 1),
      a.GetPhysicalWidth(nullptr, &v),
      a.SetPrintableHeight(nullptr, 1),
      a.GetPrintableHeight(nullptr, &v),
      a.SetInstalledCartridge(nullptr, CL_SLOT1, CT_CMY, 1),
      a.GetInstalledCartridge(nullptr, CL_SLOT1, nullptr, nullptr),
      a.SetGrayscaleOutput(nullptr, 1),
      a.GetGrayscaleOutput(nullptr, &v),
      a.SetSmartCopy(nullptr, 1),
      a.GetSmartCopy(nullptr, &v),
      a.SetDIZRasterFormat(nullptr, RF_RGBCONTONE_RGBRGB),
      a.GetDIZRasterFormat(nullptr, nullptr),
      a.SetHalftoneAlgorithm(nullptr, HA_QUALITY_DIFFUSION),
      a.GetHalftoneAlgorithm(nullptr, nullptr),
      a.SetAlignmentInformation(nullptr, AF_DRAFT_HORIZONTAL, 0),
      a.GetAlignmentInformation(nullptr, AF_DRAFT_HORIZONTAL, &v),
      a.SetPageIntent(nullptr, PI_PHOTO),
      a.GetPageIntent(nullptr, nullptr),
      a.SetColorContent(nullptr, 1),
      a.GetColorContent(nullptr, &v),
      a.SetMediaType(nullptr, MT_PLAIN),
      a.GetMediaType(nullptr, nullptr),
      a.SetOutputPrintQuality(nullptr, PQ_NORMAL),
      a.GetOutputPrintQuality(nullptr, nullptr),
      a.SetColorPreference(nullptr, CP_VIVID),
      a.GetColorPreference(nullptr, nullptr),
      a.SetDuplexDryTimeDelay(nullptr, 1),
      a.GetDuplexDryTimeDelay(nullptr, &v),
      a.SetDuplexType(nullptr, 1),
      a.GetDuplexType(nullptr, &v),
      a.SetPaperTray(nullptr, PT_TRAY1),
      a.GetPaperTray(nullptr, nullptr),
      a.SetUseBothTrays(nullptr, 1),
      a.GetUseBothTrays(nullptr, &v),
      a.SetEdgeDetection(nullptr, 1),
      a.GetEdgeDetection(nullptr, &v),
      a.SetQuickPick(nullptr, 1),
      a.GetQuickPick(nullptr, &v),
      a.SetEdgeToEdge(nullptr, 1),
      a.GetEdgeToEdge(nullptr, &v),
      a.SetPaperCharacteristics(nullptr, PC_NORMAL),
      a.GetPaperCharacteristics(nullptr, nullptr),
      a.SetImageSharpeningLevel(nullptr, 1),
      a.GetImageSharpeningLevel(nullptr, &v),
      a.SetPageCharacteristics(nullptr, 1),
      a.GetPageCharacteristics(nullptr, &v),
      a.SetPrintMaximumResolution(nullptr, 1),
      a.GetPrintMaximumResolution(nullptr, &v),
      a.SetPaperSize(nullptr, 1),
      a.GetPaperSize(nullptr, &v),
      a.SetPrinterSerialNumber(nullptr, nullptr),
      a.GetPrinterSerialNumber(nullptr, &text),
      a.SetPrintheadCoCoData(nullptr, CT_CMY, nullptr, 0),
      a.GetPrintheadCoCoData(nullptr, CT_CMY, &bytes, &v),
      a.SetCocoBinPathName(nullptr, nullptr),
      a.GetCocoBinPathName(nullptr, &text),
  };
  // All 76 functions but the create, destroy and factory functions.
  EXPECT_EQ(73u, sizeof results / sizeof results[0]);
  // The failure text gives the zero-based position: "call 8" is GetDropCounts.
  for (size_t k = 0; k < sizeof results / sizeof results[0]; ++k) EXPECT_EQ(43u, results[k]) << "call " << k;
  // Passes simply by returning: destroying a null handle must do nothing harmful.
  a.DestroyHostPrintEngine(nullptr);
}

}  // namespace

namespace {

using Call = std::function<unsigned(HostPrintEngine*, const HpecApi&)>;

// A labelled call without expectations of its own; the test derives those from the state and from
// whether the call is a setter or a getter. The name labels failures and also singles out
// GetPaperSize.
struct Named {
  const char* name;
  Call call;
};

// Each setter comes with a value the engine accepts, because the test expects 0 in states 2, 5 and
// 7. Replacing one with a refused value would look like a broken state rule.
std::vector<Named> Setters() {
  // Static because the lambdas run after this function has returned; it also lets them use the
  // array without a capture.
  static unsigned char coco[4] = {1, 2, 3, 4};
  return {
      {"SetInputResolution", [](HostPrintEngine* h, const HpecApi& a) { return a.SetInputResolution(h, IR_HORIZONTAL, 600); }},
      {"SetLeftMargin", [](HostPrintEngine* h, const HpecApi& a) { return a.SetLeftMargin(h, 0); }},
      {"SetTopMargin", [](HostPrintEngine* h, const HpecApi& a) { return a.SetTopMargin(h, 0); }},
      {"SetPrintableWidth", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPrintableWidth(h, 16); }},
      {"SetPhysicalWidth", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPhysicalWidth(h, 16); }},
      {"SetPrintableHeight", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPrintableHeight(h, 100); }},
      {"SetInstalledCartridge", [](HostPrintEngine* h, const HpecApi& a) { return a.SetInstalledCartridge(h, CL_SLOT1, CT_CMY, 1); }},
      {"SetGrayscaleOutput", [](HostPrintEngine* h, const HpecApi& a) { return a.SetGrayscaleOutput(h, 1); }},
      {"SetSmartCopy", [](HostPrintEngine* h, const HpecApi& a) { return a.SetSmartCopy(h, 1); }},
      {"SetDIZRasterFormat", [](HostPrintEngine* h, const HpecApi& a) { return a.SetDIZRasterFormat(h, RF_RGBCONTONE_RGBRGB); }},
      {"SetHalftoneAlgorithm", [](HostPrintEngine* h, const HpecApi& a) { return a.SetHalftoneAlgorithm(h, HA_QUALITY_DIFFUSION); }},
      {"SetAlignmentInformation", [](HostPrintEngine* h, const HpecApi& a) { return a.SetAlignmentInformation(h, AF_DRAFT_HORIZONTAL, 1); }},
      {"SetPageIntent", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPageIntent(h, PI_PHOTO); }},
      {"SetColorContent", [](HostPrintEngine* h, const HpecApi& a) { return a.SetColorContent(h, 1); }},
      {"SetMediaType", [](HostPrintEngine* h, const HpecApi& a) { return a.SetMediaType(h, MT_PLAIN); }},
      {"SetOutputPrintQuality", [](HostPrintEngine* h, const HpecApi& a) { return a.SetOutputPrintQuality(h, PQ_NORMAL); }},
      {"SetColorPreference", [](HostPrintEngine* h, const HpecApi& a) { return a.SetColorPreference(h, CP_VIVID); }},
      {"SetDuplexDryTimeDelay", [](HostPrintEngine* h, const HpecApi& a) { return a.SetDuplexDryTimeDelay(h, 1); }},
      {"SetDuplexType", [](HostPrintEngine* h, const HpecApi& a) { return a.SetDuplexType(h, 1); }},
      {"SetPaperTray", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPaperTray(h, PT_TRAY1); }},
      {"SetUseBothTrays", [](HostPrintEngine* h, const HpecApi& a) { return a.SetUseBothTrays(h, 0); }},
      {"SetEdgeDetection", [](HostPrintEngine* h, const HpecApi& a) { return a.SetEdgeDetection(h, 0); }},
      {"SetQuickPick", [](HostPrintEngine* h, const HpecApi& a) { return a.SetQuickPick(h, 0); }},
      {"SetEdgeToEdge", [](HostPrintEngine* h, const HpecApi& a) { return a.SetEdgeToEdge(h, 0); }},
      {"SetPaperCharacteristics", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPaperCharacteristics(h, PC_NORMAL); }},
      {"SetImageSharpeningLevel", [](HostPrintEngine* h, const HpecApi& a) { return a.SetImageSharpeningLevel(h, 1); }},
      {"SetPageCharacteristics", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPageCharacteristics(h, 1); }},
      {"SetPrintMaximumResolution", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPrintMaximumResolution(h, 0); }},
      {"SetPaperSize", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPaperSize(h, 1); }},
      {"SetPrinterSerialNumber", [](HostPrintEngine* h, const HpecApi& a) {
         char serial[] = "SN1";
         return a.SetPrinterSerialNumber(h, serial);
       }},
      {"SetPrintheadCoCoData", [](HostPrintEngine* h, const HpecApi& a) { return a.SetPrintheadCoCoData(h, CT_CMY, coco, 4); }},
      {"SetCocoBinPathName", [](HostPrintEngine* h, const HpecApi& a) {
         // Nothing here creates this file; the setter is expected to answer 0 all the same.
         char path[] = "/nowhere/coco.lut";
         return a.SetCocoBinPathName(h, path);
       }},
  };
}

// Getters that answer 0 in every state. GetPaperSize is missing on purpose, since its expected
// status differs, and the test adds it. The output variables stay uninitialized because only the
// status is compared.
std::vector<Named> Getters() {
  return {
      {"GetInputResolution", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetInputResolution(h, IR_VERTICAL, &v); }},
      {"GetLeftMargin", [](HostPrintEngine* h, const HpecApi& a) { int v; return a.GetLeftMargin(h, &v); }},
      {"GetTopMargin", [](HostPrintEngine* h, const HpecApi& a) { int v; return a.GetTopMargin(h, &v); }},
      {"GetPrintableWidth", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetPrintableWidth(h, &v); }},
      {"GetPhysicalWidth", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetPhysicalWidth(h, &v); }},
      {"GetPrintableHeight", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetPrintableHeight(h, &v); }},
      {"GetInstalledCartridge", [](HostPrintEngine* h, const HpecApi& a) {
         // Asks about CL_SLOT2, whereas the setter list fills CL_SLOT1; the getter must answer 0
         // without relying on that setter.
         tagDIZCartridgeType t;
         unsigned u;
         return a.GetInstalledCartridge(h, CL_SLOT2, &t, &u);
       }},
      {"GetGrayscaleOutput", [](HostPrintEngine* h, const HpecApi& a) { tagGrayScaleType v; return a.GetGrayscaleOutput(h, &v); }},
      {"GetSmartCopy", [](HostPrintEngine* h, const HpecApi& a) { tagSmartCopyType v; return a.GetSmartCopy(h, &v); }},
      {"GetDIZRasterFormat", [](HostPrintEngine* h, const HpecApi& a) { tagDIZRasterFormatType v; return a.GetDIZRasterFormat(h, &v); }},
      {"GetHalftoneAlgorithm", [](HostPrintEngine* h, const HpecApi& a) { tagDIZHalftoneAlgorithmType v; return a.GetHalftoneAlgorithm(h, &v); }},
      {"GetAlignmentInformation", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetAlignmentInformation(h, AF_SLOT2_SKEW_PATTERN, &v); }},
      {"GetPageIntent", [](HostPrintEngine* h, const HpecApi& a) { tagDIZPageIntentType v; return a.GetPageIntent(h, &v); }},
      {"GetColorContent", [](HostPrintEngine* h, const HpecApi& a) { tagHPEcolorContentType v; return a.GetColorContent(h, &v); }},
      {"GetMediaType", [](HostPrintEngine* h, const HpecApi& a) { tagDIZMediaType v; return a.GetMediaType(h, &v); }},
      {"GetOutputPrintQuality", [](HostPrintEngine* h, const HpecApi& a) { tagDIZOutputPrintQualityType v; return a.GetOutputPrintQuality(h, &v); }},
      {"GetColorPreference", [](HostPrintEngine* h, const HpecApi& a) { tagDIZColorPreferenceType v; return a.GetColorPreference(h, &v); }},
      {"GetDuplexDryTimeDelay", [](HostPrintEngine* h, const HpecApi& a) { tagDIZDuplexDryTimeDelayType v; return a.GetDuplexDryTimeDelay(h, &v); }},
      {"GetDuplexType", [](HostPrintEngine* h, const HpecApi& a) { tagDIZDuplexType v; return a.GetDuplexType(h, &v); }},
      {"GetPaperTray", [](HostPrintEngine* h, const HpecApi& a) { tagDIZPaperTrayLocationType v; return a.GetPaperTray(h, &v); }},
      {"GetUseBothTrays", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetUseBothTrays(h, &v); }},
      {"GetEdgeDetection", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetEdgeDetection(h, &v); }},
      {"GetQuickPick", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetQuickPick(h, &v); }},
      {"GetEdgeToEdge", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetEdgeToEdge(h, &v); }},
      {"GetPaperCharacteristics", [](HostPrintEngine* h, const HpecApi& a) { tagDIZPaperCharacteristicsType v; return a.GetPaperCharacteristics(h, &v); }},
      {"GetImageSharpeningLevel", [](HostPrintEngine* h, const HpecApi& a) { tagDIZImageSharpeningLevel v; return a.GetImageSharpeningLevel(h, &v); }},
      {"GetPageCharacteristics", [](HostPrintEngine* h, const HpecApi& a) { tagPageCharacteristicsType v; return a.GetPageCharacteristics(h, &v); }},
      {"GetPrintMaximumResolution", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetPrintMaximumResolution(h, &v); }},
      {"GetPrinterSerialNumber", [](HostPrintEngine* h, const HpecApi& a) { char* v; return a.GetPrinterSerialNumber(h, &v); }},
      {"GetPrintheadCoCoData", [](HostPrintEngine* h, const HpecApi& a) {
         // Must answer 0 even in state 0, before DIZInitialize, when asked for CT_Kcm.
         unsigned char* p;
         unsigned n;
         return a.GetPrintheadCoCoData(h, CT_Kcm, &p, &n);
       }},
      {"GetCocoBinPathName", [](HostPrintEngine* h, const HpecApi& a) { char* v; return a.GetCocoBinPathName(h, &v); }},
  };
}

// Every setter: accepted in 2, 5 and 7 (moving to 7), 4 elsewhere with the
// state unchanged. Every getter: 0 in every state, the state unchanged;
// GetPaperSize answers 48 while no paper size was set.
TEST(EngineStateTable, EverySetterAndGetterInEveryState) {
  // Both lists are built once and reused for every state; only the engines are new each time.
  std::vector<Named> setters = Setters();
  std::vector<Named> getters = Getters();
  // Guards against a call being lost from the lists. The 32 setters, these 31 getters and
  // GetPaperSize make 64, which with the nine calls at the head of the null-handle list gives its
  // 73.
  ASSERT_EQ(32u, setters.size());
  ASSERT_EQ(31u, getters.size());
  // Added after the count check, so the 31 above covers only the getters that answer 0.
  getters.push_back({"GetPaperSize", [](HostPrintEngine* h, const HpecApi& a) { unsigned v; return a.GetPaperSize(h, &v); }});
  for (uint32_t state : kStates) {
    // The states with a document open but no page open.
    const bool accepts = state == 2 || state == 5 || state == 7;
    // Pass 0 runs the setters and pass 1 the getters, through the same set-up code.
    for (int kind = 0; kind < 2; ++kind) {
      for (const Named& call : kind == 0 ? setters : getters) {
        SCOPED_TRACE(std::string(call.name) + " in state " + std::to_string(state));
        // A new engine per call is essential: one accepted setter moves the state to 7, which
        // would spoil the starting state for the next call.
        EngineHarness f;
        f.Start();
        if (::testing::Test::HasFatalFailure()) return;
        f.DriveTo(state);
        if (::testing::Test::HasFatalFailure()) return;
        const unsigned status = call.call(f.h, f.tree.api);
        if (kind == 0) {
          // In state 5 a setter must give 0 and end in 7; in state 3 it must give 4 and stay in 3.
          EXPECT_EQ(accepts ? 0u : 4u, status);
          EXPECT_EQ(accepts ? 7u : state, f.h->GetState());
        } else {
          // The 48 is expected in every state, including 7 and the page states, so driving the
          // harness there must not set a paper size.
          EXPECT_EQ(std::string(call.name) == "GetPaperSize" ? 48u : 0u, status);
          EXPECT_EQ(state, f.h->GetState());
        }
      }
    }
  }
}

}  // namespace
