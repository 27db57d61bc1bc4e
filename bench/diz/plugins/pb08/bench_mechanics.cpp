// Moves of a letter page (6,600 lines at 600 dpi) from the planner, normal
// and edge to edge; the black head's skew correction; and a 8-inch line of
// nine planes through the dot-management element of an unfiltered page.
#include <benchmark/benchmark.h>
#include <diz/qobjects.h>
#include <dorminth/movement.h>
#include <dorminth/printheads.h>
#include <zyta/eobject.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kPageLines = 6600;

// The four advances add up to 160 lines, as many as the range 0 to 159 holds. Edge to edge adds a
// third setup call to the two that both kinds of page share.
std::unique_ptr<DorminthMovement> Planner(bool edgeToEdge) {
  auto m = std::make_unique<DorminthMovement>();
  const unsigned advances[] = {38, 42, 40, 40};
  const unsigned short lowest[] = {0, 0}, highest[] = {159, 159}, bottom[] = {8}, top[] = {4}, edge[] = {8};
  m->InitializeMovement(advances, 4, 1, lowest, highest, 7, 3);
  m->InitializeBOPMovement(bottom, 1, 200, 3, kPageLines - 200, kPageLines);
  if (edgeToEdge) m->InitializeE2EMovement(40, 120, 0, kPageLines - 300, lowest, highest, 1, edge, lowest, highest, 1, top);
  return m;
}

void BM_PlannerPage(benchmark::State& state) {
  const bool edgeToEdge = state.range(0) != 0;
  int64_t moves = 0;
  for (auto _ : state) {
    // Each page gets a new planner, so no state carries over from the page before; building it is
    // part of the measured time.
    auto m = Planner(edgeToEdge);
    int underfeed = 0;
    // The position starts one line before the page and grows by each answered move until it
    // reaches 6600. The loop ends only because the moves add up to a advance down the page.
    for (int pos = -1; pos < kPageLines; ++moves) {
      pos += edgeToEdge ? m->GetVerticalMovementE2E(pos) : m->GetVerticalMovement(pos);
      underfeed += m->GetUnderfeedAdjust();
      benchmark::DoNotOptimize(m->GetMaxNozzle(CL_SLOT1));
    }
    benchmark::DoNotOptimize(underfeed);
  }
  state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlannerPage)->Arg(0)->Arg(1)->ArgName("e2e");

void BM_MonoSkew(benchmark::State& state) {
  DorminthMonoPrinthead head;
  unsigned short setting = 0;
  unsigned char code = 0;
  for (auto _ : state) {
    head.SetNozzleMap(setting, &code);
    // Steps through the settings 0 to 17 and back to 0, so successive calls ask for different
    // corrections.
    setting = static_cast<unsigned short>((setting + 1) % 18);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_MonoSkew);

// Ends the chain behind the measured element: it accepts each object and does nothing with it, so
// the time is the element's own.
class Drain : public ZYTA::EObject {
 public:
  int Initialize() override {
    ZYTA::SINKPAD* pad = new (std::nothrow) ZYTA::SINKPAD(this, 0);
    if (!pad || !AddSinkPad(pad)) {
      // A refused pad is still owned here; when the allocation failed, deleting null does nothing.
      delete pad;
      return 0;
    }
    return 1;
  }
  int DataArrived(ZYTA::QObject*, unsigned short) override { return 1; }
};

void BM_ElementLine(benchmark::State& state) {
  ZYTA::FRAMEWORK framework;
  if (!framework.AddPlugin(CVN_HPEH_PLUGIN)) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  // Declared after the framework, so it is destroyed before the framework that created it.
  std::unique_ptr<ZYTA::EObject> element(framework.CreateElement("EDotManagement"));
  Drain drain;
  if (!element || !element->Initialize() || !drain.Initialize()) {
    state.SkipWithError("element not made");
    return;
  }
  // Linked only after both Initialize calls, since the drain's pad does not exist earlier.
  element->GetSourcePad(0)->SetPeer(drain.GetSinkPad(0));
  QStartDoc doc;
  doc.m_Properties.SetProperty("DotManagementClassName", "DorminthDotManagement");
  QStartPage page;
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", 54);
  page.m_BinaryDescriptorProperties.SetProperty("NumberOfPlanes", 9u);
  page.m_Properties.SetProperty("PrintableWidth", 4800u);
  page.m_Properties.SetProperty("HorizontalInputResolution", 600u);
  // The document and page objects go first, since they carry the class name and plane settings for
  // the lines that follow.
  element->DataArrived(&doc, 0);
  element->DataArrived(&page, 0);
  // Nine planes of 1200 bytes, 10800 in all: 4800 pixels take 600 bytes, doubled for the
  // 9600-pixel raster. 0x55 sets every second pixel.
  std::vector<unsigned char> data(9 * 600 * 2, 0x55);
  QCMYKBinaryRaster line;
  line.m_b4PixelsPerRaster = 9600;
  line.m_b4XEndOffsetPixel = 9600;
  line.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
  line.m_pbRasterData = data.data();
  uint32_t y = 0;
  for (auto _ : state) {
    line.m_b4YStart = y++;
    benchmark::DoNotOptimize(element->DataArrived(&line, 0));
  }
  QEndDoc end;
  element->DataArrived(&end, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ElementLine);

}  // namespace
