// Raster lines per second through DIZSendBand into a pass-through pipeline
// (EPassthrough into EDevNull), 5,100-pixel RGB lines, one line per call as
// the print-job engine sends them.
#include "enginetree.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

namespace {

// Output callback for DIZStartDoc; it drops the bytes, so storing the stream adds nothing to the
// timing.
void NoCommands(void*, unsigned char*, uint64_t) {}

void BM_SendBandRgbLine(benchmark::State& state) {
  // A stage directory already in the environment wins; the default only fills the gap.
  if (!getenv("CVN_STAGE_DIR")) setenv("CVN_STAGE_DIR", CVN_STAGE_DIR_DEFAULT, 0);
  EngineTree tree;
  if (!tree.Loaded()) {
    state.SkipWithError("core library not loadable");
    return;
  }
  tree.Write("pipe.dbg",
             "element EPassthrough\nproperty Name Pass\nelement EDevNull\nproperty Name Null\n"
             "connect Pass 0 Null 0\nsink Pass\nsource Null\n");
  const HpecApi& a = tree.api;
  HostPrintEngine* h = a.CreateHostPrintEngine();
  char table[] = "table";
  const uint32_t width = 5100;
  // Statuses are ORed together, so the single check after DIZStartPage catches a failure in any of
  // these calls.
  unsigned status = a.DIZInitialize(h, tree.PrefixArg(), tree.PrefixArg(), tree.PrefixArg());
  status |= a.DIZStartDoc(h, NoCommands, table, nullptr, 0, 1, nullptr);
  status |= a.SetInputResolution(h, IR_HORIZONTAL, 600);
  status |= a.SetInputResolution(h, IR_VERTICAL, 600);
  status |= a.SetOutputPrintQuality(h, PQ_NORMAL);
  status |= a.SetMediaType(h, MT_PLAIN);
  status |= a.SetPaperTray(h, PT_TRAY1);
  status |= a.SetDIZRasterFormat(h, RF_RGBCONTONE_RGBRGB);
  status |= a.SetPrintableWidth(h, width);
  status |= a.DIZStartPage(h);
  if (status != 0) {
    state.SkipWithError("engine set-up failed");
    a.DestroyHostPrintEngine(h);
    return;
  }
  std::vector<unsigned char> line(width * 3);
  // Bytes step by 7 and wrap at 256: pixel 0 is 0, 7, 14, pixel 1 is 21, 28, 35, and byte 37 is
  // 259 - 256 = 3.
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>(i * 7);
  uint32_t y = 0;
  for (auto _ : state) {
    // The page was started before the loop and stays open, so only the band call is timed; y rises
    // by one per iteration, giving each call the next row number with the same pixels.
    if (a.DIZSendBand(h, 0, y++, 1, width, width * 3, line.data()) != 0) {
      state.SkipWithError("DIZSendBand failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // Each iteration counts 5100 * 3 = 15,300 input bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * 3);
  a.DIZEndPage(h, 0);
  a.DIZEndDoc(h, 0);
  a.DestroyHostPrintEngine(h);
}
BENCHMARK(BM_SendBandRgbLine);

}  // namespace
