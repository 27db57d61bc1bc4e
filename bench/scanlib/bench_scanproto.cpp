// The hot path of every image byte on its way from a transport: stripping
// the scan-data record headers (removeESC, fed 4096-byte USB blocks as
// ReadImage does) and HBN3 reassembly (80,000-byte messages from TCP
// segments of 1 to 64 KB), each beside a plain memcpy of the same bytes in
// the same pieces.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "devcomm/hbn3.h"
#include "scanlib/databuffer.h"
#include "scanlib/hbn3.h"
#include "scanlib/icommand.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kStreamBytes = 100u << 20;
constexpr size_t kBlock = 4096;

void Fill(unsigned char* p, size_t n, std::mt19937& rng) {
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const uint32_t v = rng();
    std::memcpy(p + i, &v, 4);
  }
}

// ~100 MB of version-402 scan-data records of random sizes, and the payload
// they carry.
struct RecordStream {
  Bytes stream;
  size_t payload = 0;
  RecordStream() {
    std::mt19937 rng(402);
    stream.reserve(kStreamBytes + 70000);
    while (stream.size() < kStreamBytes) {
      const size_t n = 1 + rng() % 65000;
      const size_t at = stream.size();
      stream.resize(at + 31 + n);
      unsigned char* h = &stream[at];
      std::memset(h, 0, 31);
      h[0] = 0x1B, h[1] = 0x53, h[2] = 0x02;
      h[4] = static_cast<unsigned char>((n + 23) & 0xFF);
      h[5] = static_cast<unsigned char>((n + 23) >> 8);
      Fill(h + 31, n, rng);
      payload += n;
    }
  }
};

const RecordStream& Records() {
  static const RecordStream s;
  return s;
}

// The stream as it arrives on USB: each 4096-byte block appended to the raw
// buffer, then stripped and drained as ReadImage does (two copies a byte:
// block into the raw buffer, payload out).
void BM_RemoveEscBlocks(benchmark::State& state) {
  const RecordStream& in = Records();
  Bytes out(in.payload);
  for (auto _ : state) {
    std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(402));
    DataBuffer raw;
    size_t got = 0;
    for (size_t at = 0; at < in.stream.size(); at += kBlock) {
      raw.SetRawData(in.stream.data() + at, static_cast<int>(std::min(kBlock, in.stream.size() - at)));
      int again = 0;
      do {
        again = cmd->removeESC(&raw);
        got += static_cast<size_t>(raw.GetProcessedData(out.data() + got, static_cast<int>(out.size() - got)));
      } while (again == 1);
    }
    if (got != in.payload) state.SkipWithError("payload lost");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.stream.size()));
}
BENCHMARK(BM_RemoveEscBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

// removeESC's own cost: the whole stream held raw, stripped record by record
// and drained in 4096-byte pieces (one copy a byte: the payload out). A
// header taken out of the front must not move the bytes behind it.
void BM_RemoveEscHeld(benchmark::State& state) {
  const RecordStream& in = Records();
  Bytes out(in.payload);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(402));
    auto raw = std::make_unique<DataBuffer>();
    raw->SetRawData(in.stream.data(), static_cast<int>(in.stream.size()));
    state.ResumeTiming();
    size_t got = 0;
    while (raw->GetRawDataSize() > 0) {
      const size_t before = got;
      cmd->removeESC(raw.get());
      while (raw->GetProcessedDataSize() > 0) {
        got += static_cast<size_t>(raw->GetProcessedData(out.data() + got, static_cast<int>(kBlock)));
      }
      if (got == before && raw->GetRawDataSize() <= cmd->getStripSize()) break;
    }
    if (got != in.payload) state.SkipWithError("payload lost");
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    raw.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.stream.size()));
}
BENCHMARK(BM_RemoveEscHeld)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoveEscMemcpy(benchmark::State& state) {
  const RecordStream& in = Records();
  Bytes out(in.stream.size());
  for (auto _ : state) {
    for (size_t at = 0; at < in.stream.size(); at += kBlock) {
      std::memcpy(out.data() + at, in.stream.data() + at, std::min(kBlock, in.stream.size() - at));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.stream.size()));
}
BENCHMARK(BM_RemoveEscMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// ~100 MB of 80,000-byte HBN3 messages and the segment sizes TCP hands over.
struct MessageStream {
  Bytes stream;
  std::vector<size_t> segments;
  MessageStream() {
    std::mt19937 rng(3);
    const size_t message = HBN3_HEADER_SIZE + HBN3::kBufferSize;
    stream.resize(kStreamBytes / message * message);
    for (size_t at = 0; at < stream.size(); at += message) {
      hbn3WriteHeader(&stream[at], HBN3::kBufferSize);
      Fill(&stream[at + HBN3_HEADER_SIZE], HBN3::kBufferSize, rng);
    }
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min<size_t>(1024 + rng() % (63 * 1024 + 1), stream.size() - at);
      segments.push_back(n);
      at += n;
    }
  }
};

const MessageStream& Messages() {
  static const MessageStream s;
  return s;
}

void BM_Hbn3Reassembly(benchmark::State& state) {
  const MessageStream& in = Messages();
  Bytes area(HBN3::kBufferSize);
  for (auto _ : state) {
    HBN3 h;
    size_t at = 0, got = 0;
    for (size_t n : in.segments) {
      h.setHBNData(in.stream.data() + at, static_cast<int>(n));
      at += n;
      int size = 0;
      do {
        h.getHBNData(area.data(), &size);
        got += static_cast<size_t>(size);
      } while (size > 0);
      benchmark::DoNotOptimize(area.data());
    }
    if (got != in.stream.size() / (HBN3::kBufferSize + HBN3_HEADER_SIZE) * HBN3::kBufferSize) {
      state.SkipWithError("payload lost");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.stream.size()));
}
BENCHMARK(BM_Hbn3Reassembly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Hbn3Memcpy(benchmark::State& state) {
  const MessageStream& in = Messages();
  Bytes area(HBN3::kBufferSize);
  for (auto _ : state) {
    size_t at = 0;
    for (size_t n : in.segments) {
      for (size_t done = 0; done < n;) {
        const size_t k = std::min(n - done, area.size());
        std::memcpy(area.data(), in.stream.data() + at + done, k);
        done += k;
      }
      at += n;
      benchmark::DoNotOptimize(area.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.stream.size()));
}
BENCHMARK(BM_Hbn3Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
