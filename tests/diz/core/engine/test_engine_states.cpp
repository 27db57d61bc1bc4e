// Every interface call in every engine state: exact status and the state
// the engine is left in.
#include "enginefixture.h"

#include <functional>

namespace {

constexpr uint32_t kStates[] = {0, 1, 2, 7, 3, 4, 5};
constexpr int kSame = -1;  // the call leaves the state as it was

struct Row {
  const char* call;
  std::function<unsigned(EngineHarness&, HostPrintEngine*, const HpecApi&)> run;
  unsigned status[7];  // by kStates
  int next[7];         // state afterwards, or kSame
};

unsigned char g_line[3 * 16];

std::vector<Row> Rows() {
  std::vector<Row> rows;
  rows.push_back({"DIZInitialize",
                  [](EngineHarness& f, HostPrintEngine*, const HpecApi&) {
                    return f.Initialize();
                  },
                  {0, 4, 4, 4, 4, 4, 4},
                  {1, kSame, kSame, kSame, kSame, kSame, kSame}});
  rows.push_back({"DIZStartDoc",
                  [](EngineHarness& f, HostPrintEngine*, const HpecApi&) {
                    return f.StartDoc();
                  },
                  {4, 0, 4, 4, 4, 4, 4},
                  {kSame, 2, kSame, kSame, kSame, kSame, kSame}});
  rows.push_back({"SetDuplexType",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.SetDuplexType(h, 2); },
                  {4, 4, 0, 0, 4, 4, 0},
                  {kSame, kSame, 7, 7, kSame, kSame, 7}});
  rows.push_back({"SetPaperCharacteristics(21)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    return a.SetPaperCharacteristics(h, static_cast<tagDIZPaperCharacteristicsType>(21));
                  },
                  {4, 4, 13, 13, 4, 4, 13},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  rows.push_back({"DIZStartPage", [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZStartPage(h); },
                  {4, 4, 4, 0, 4, 4, 0},
                  {kSame, kSame, kSame, 3, kSame, kSame, 3}});
  rows.push_back({"DIZSendBand(no bytes)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    return a.DIZSendBand(h, 0, 0, 0, 0, 0, nullptr);
                  },
                  {4, 4, 4, 4, 0, 0, 4},
                  {kSame, kSame, kSame, kSame, 4, 4, kSame}});
  rows.push_back({"DIZSendBand(one raster)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    return a.DIZSendBand(h, 0, 5, 1, 16, sizeof g_line, g_line);
                  },
                  {13, 13, 13, 13, 0, 0, 13},
                  {kSame, kSame, kSame, kSame, 4, 4, kSame}});
  rows.push_back({"DIZEndPage", [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZEndPage(h, 0); },
                  {4, 4, 4, 4, 0, 0, 4},
                  {kSame, kSame, kSame, kSame, 5, 5, kSame}});
  rows.push_back({"DIZEndDoc", [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZEndDoc(h, 0); },
                  {4, 4, 0, 0, 4, 4, 0},
                  {kSame, kSame, 1, 1, kSame, kSame, 1}});
  rows.push_back({"DIZEndDoc(abort)",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) { return a.DIZEndDoc(h, 1); },
                  {4, 4, 0, 0, 4, 4, 0},
                  {kSame, kSame, 1, 1, kSame, kSame, 1}});
  rows.push_back({"GetDuplexType",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    tagDIZDuplexType v = 0;
                    return a.GetDuplexType(h, &v);
                  },
                  {0, 0, 0, 0, 0, 0, 0},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  rows.push_back({"SetPipefilePath",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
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
  rows.push_back({"GetDropCounts",
                  [](EngineHarness&, HostPrintEngine* h, const HpecApi& a) {
                    tagDropCounts counts;
                    return a.GetDropCounts(h, &counts);
                  },
                  {4, 4, 0, 0, 0, 0, 0},
                  {kSame, kSame, kSame, kSame, kSame, kSame, kSame}});
  return rows;
}

TEST(EngineStateTable, EveryCallInEveryState) {
  for (const Row& row : Rows()) {
    for (size_t s = 0; s < 7; ++s) {
      SCOPED_TRACE(std::string(row.call) + " in state " + std::to_string(kStates[s]));
      EngineHarness f;
      f.Start();
      if (::testing::Test::HasFatalFailure()) return;
      f.DriveTo(kStates[s]);
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_EQ(kStates[s], f.h->GetState());
      EXPECT_EQ(row.status[s], row.run(f, f.h, f.tree.api));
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
    f.Stop();
  }
}

TEST(EngineStateTable, NullHandleAnswers43) {
  EngineTree tree;
  ASSERT_TRUE(tree.Loaded());
  const HpecApi& a = tree.api;
  unsigned v = 0;
  int i = 0;
  char* text = nullptr;
  unsigned char* bytes = nullptr;
  tagDropCounts counts;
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
  for (size_t k = 0; k < sizeof results / sizeof results[0]; ++k) EXPECT_EQ(43u, results[k]) << "call " << k;
  a.DestroyHostPrintEngine(nullptr);
}

}  // namespace
