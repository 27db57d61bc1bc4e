// The command generator's own share of a page: queue items through the
// element (the swath record rebuilt, the object called), a page start with
// its buffers, and one job-information command through the sink.
#include <benchmark/benchmark.h>
#include <diz/qobjects.h>
#include <pcg/eprintcommandgenerator.h>
#include <pcg/marrowenprintercommand.h>

#include "pcgtest.h"

namespace {

// The element with the Marrowen object, on a page that is under way.
struct Chain {
  explicit Chain(bool buildSwaths) {
    chain.StartDocument("MarrowenPrinterCommand");
    QStartPage page;
    page.m_Properties.SetProperty("BuildSwaths", buildSwaths ? 1 : 0);
    element.DataArrived(&page, 0);
    if (buildSwaths) {
      QSwathSize size;
      size.m_Properties.SetProperty("SwathByteSize", 65536u);
      element.DataArrived(&size, 0);
    }
  }
  pcgtest::ElementChain chain{CVN_PCG_STUB};
  EPrintCommandGenerator& element = chain.element;
};

void BM_SwathItems(benchmark::State& state) {
  Chain chain(true);
  QSwath swath;
  static unsigned char bytes[65536];
  swath.m_pbSwathData = swath.m_pbSwathStart = bytes;
  for (auto _ : state) benchmark::DoNotOptimize(chain.element.DataArrived(&swath, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwathItems);

void BM_RasterItems(benchmark::State& state) {
  Chain chain(false);
  QCMYKBinaryRaster line;
  static unsigned char bytes[2400];
  line.m_pbRasterData = bytes;
  line.m_b4BytesPerRaster = sizeof bytes;
  uint32_t y = 0;
  for (auto _ : state) {
    line.m_b4YStart = y++;
    benchmark::DoNotOptimize(chain.element.DataArrived(&line, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RasterItems);

// A page start and end of each kind: the commands and the page buffers
// (six segment buffers, the compress buffer or the raster buffers).
void BM_PageStart(benchmark::State& state) {
  pcgtest::Sink sink;
  MarrowenPrinterCommand command;
  command.StartDocument(&sink.send);
  const bool raster = state.range(0) != 0;
  for (auto _ : state) {
    PrinterCommand::tagPrinterCmdPageInfo page = raster ? pcgtest::RasterPage() : pcgtest::OrdinaryPage();
    // Alternating sizes, so that the compress buffer is replaced every
    // second page.
    page.SwathByteSize = raster ? 0 : ((state.iterations() & 1) ? 200000 : 100000);
    benchmark::DoNotOptimize(command.StartPage(&page));
    command.EndPage(0);
    sink.capture.Clear();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(raster ? "raster page" : "swath page");
}
BENCHMARK(BM_PageStart)->Arg(0)->Arg(1);

void BM_JobInformation(benchmark::State& state) {
  ZYTA::SOURCEPAD pad;
  pcgtest::CountingReceiver counter;
  counter.Initialize();
  pad.SetPeer(counter.GetSinkPad(0));
  SendCommand sink;
  sink.Initialize(&pad);
  MarrowenPrinterCommand command;
  command.StartDocument(&sink);
  const PrinterCommand::tagPrinterCmdPageInfo page = pcgtest::OrdinaryPage();
  for (auto _ : state) command.JobInformationCmd(page);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobInformation);

}  // namespace
