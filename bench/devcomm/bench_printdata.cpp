// Print data: what sending costs against a printer that acknowledges every
// packet at once, next to a plain write of the same bytes through the same
// adapter and simulator; and building packets next to copying their bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "printdata.h"
#include "simulatedprinter.h"

namespace {

const int kBlock = NPAPrintData::kMaxDataSize;  // the job engine's block size

// Blocks of 32,692 bytes through sendPrintData: one packet, one
// acknowledgement each.
void BM_SendPrintData(benchmark::State& state) {
  SimulatedPrinter printer("", false);
  std::vector<unsigned char> block(kBlock, 0x5A);
  {
    OpenDevice device(printer);
    for (auto _ : state) {
      if (device->sendPrintData(block.data(), kBlock) != HDC_SUCCESS) state.SkipWithError("not acknowledged");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_SendPrintData)->UseRealTime();

// The same with a printer whose acknowledgements carry no sequence: every
// answer is matched to the oldest write still unanswered.
void BM_SendPrintDataUnnumbered(benchmark::State& state) {
  SimulatedPrinter printer("acks unnumbered\n", false);
  std::vector<unsigned char> block(kBlock, 0x5A);
  {
    OpenDevice device(printer);
    for (auto _ : state) {
      if (device->sendPrintData(block.data(), kBlock) != HDC_SUCCESS) state.SkipWithError("not acknowledged");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_SendPrintDataUnnumbered)->UseRealTime();

// The same bytes written plainly through the adapter to the same simulator.
void BM_PlainWrite(benchmark::State& state) {
  SimulatedPrinter printer("input raw\n", false);
  std::vector<unsigned char> block(kBlock, 0x5A);
  {
    printersim::FdIOAdapter adapter(printer.hostFd());
    for (auto _ : state) {
      unsigned int sent = 0;
      while (sent < block.size()) {
        unsigned int count = 0;
        if (adapter.write(block.data() + sent, static_cast<unsigned>(block.size()) - sent, count) != IO_WRITE_OK) {
          state.SkipWithError("write failed");
          break;
        }
        sent += count;
      }
    }
    adapter.close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainWrite)->UseRealTime();

// One MB cut into packets (33 of them, one packet buffer).
void BM_BuildPackets(benchmark::State& state) {
  std::vector<unsigned char> data(1 << 20, 0x33);
  size_t packets = 0;
  for (auto _ : state) {
    auto* pd = new NPAPrintData(data.data(), static_cast<int>(data.size()), false);
    pd->setSequence(2);
    while (pd->hasPacket()) {
      pd->setPacket(false);
      benchmark::DoNotOptimize(pd->getNPAFrame());
      ++packets;
    }
    delete pd;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildPackets);

// The same bytes copied in the same pieces into one buffer of packet size.
void BM_CopyPacketBytes(benchmark::State& state) {
  std::vector<unsigned char> data(1 << 20, 0x33);
  std::vector<unsigned char> buffer(NPAPrintData::kMaxPacketSize);
  for (auto _ : state) {
    for (size_t at = 0; at < data.size(); at += kBlock) {
      const size_t n = std::min(static_cast<size_t>(kBlock), data.size() - at);
      std::memcpy(buffer.data() + NPAPrintData::kHeaderSize, data.data() + at, n);
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_CopyPacketBytes);

}  // namespace
