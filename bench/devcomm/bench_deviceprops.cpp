// What the printer's self-description costs: a query-all reply stored into
// the properties, a cartridge object built from them, the error check, and
// the whole property query (three request/reply cycles) against the
// simulated printer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "deviceprops.h"
#include "hdc.h"
#include "printersim.h"
#include "propertycommands.h"
#include "simulatedprinter.h"

namespace {

using printersim::Bytes;

// A four-cartridge printer: the slot groups with 200 bytes of colour
// correction each, ink counts and levels, alignment and paper values:
// about 120 triplets, 1.3 KB.
std::string tripletsLine() {
  std::string t = "13=00,01 10=01,BD 11=00 12=00,00 180=00";
  const char* types[] = {"35", "B1", "C1", "D1"};
  for (int s = 0; s < 4; ++s) {
    char b[160];
    const int base = 0x110 + 0x10 * s;
    // Each slot's ids start 0x10 after the previous one's: slot 0 gives 110=35, 116=5A*200 and
    // 11B=01, slot 3 gives 140=D1, 146=5A*200 and 14B=04.
    std::snprintf(b, sizeof(b), " %X=%s %X=01 %X=12,34,56,78 %X=5A*200 %X=06 %X=00,00,0A,0B %X=00 %X=%02X %X=00",
                  base, types[s], base + 1, base + 3, base + 6, base + 7, base + 8, base + 0xA, base + 0xB, s + 1,
                  base + 0xD);
    t += b;
  }
  // Adds 64 one-byte triplets, ids 300 to 33F, to bring the reply up to a realistic count.
  for (int id = 0x300; id < 0x340; ++id) {
    char b[16];
    std::snprintf(b, sizeof(b), " %X=00", id);
    t += b;
  }
  t += " 400=00,00,10,00 414=00,01,00,00 427=32 428=40 429=50 42A=60 440=00,00,30,39 502=01 504=01 521=01";
  return t;
}

// Builds the reply without running a simulator: the scenario parser encodes the triplets, and the
// resulting bytes are laid over a copy of the request at the offset the parser gives.
Bytes replyFor(const std::string& triplets) {
  printersim::Scenario sc;
  std::string error;
  printersim::parseScenario("on 03 01\n  triplets " + triplets + "\n", sc, error);
  Bytes request = {0xA5, 0x00, 0x05, 0x00, 0x03, 0x01, 0x00, 0x00};
  const printersim::ByteSet& set = sc.rules.at(0).answers.at(0).at(0).sets.at(0);
  Bytes r = request;
  r[3] = 0x40;
  r.resize(set.offset + set.bytes.size());
  std::copy(set.bytes.begin(), set.bytes.end(), r.begin() + set.offset);
  // The length is big-endian and leaves out the first three bytes, so the 8-byte request carries
  // 00 05 and a 1,300-byte reply would carry 05 11. It can only be set after the resize.
  r[1] = static_cast<uint8_t>((r.size() - 3) >> 8);
  r[2] = static_cast<uint8_t>(r.size() - 3);
  return r;
}

void BM_StoreQueryAllReply(benchmark::State& state) {
  Bytes reply = replyFor(tripletsLine());
  DeviceProperties props;
  for (auto _ : state) {
    // The view is made anew on each pass, so its construction is timed too; props is kept, so
    // later passes store over values already there.
    NPA view(reply.data(), static_cast<unsigned>(reply.size()));
    NPAQueryAll(&view).getDeviceProperties(&props);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  NPA view(reply.data(), static_cast<unsigned>(reply.size()));
  state.counters["triplets"] = static_cast<double>(NPAQueryAll(&view).getTripletCount());
}
BENCHMARK(BM_StoreQueryAllReply);

void BM_GetCart(benchmark::State& state) {
  Bytes reply = replyFor(tripletsLine());
  DeviceProperties props;
  NPA view(reply.data(), static_cast<unsigned>(reply.size()));
  NPAQueryAll(&view).getDeviceProperties(&props);
  // The caller owns the returned cartridge, so the figure covers building and destroying it.
  for (auto _ : state) delete props.getCart(0);
}
BENCHMARK(BM_GetCart);

// Makes the inherited error check callable from the benchmark. The adapter is null and the device
// is never opened, since the check is handed its properties directly.
class Checker : public HDC {
 public:
  Checker() : HDC(nullptr) {}
  bool check(DevicePropertiesIF* p) { return checkForErrors(p); }
};

void BM_ErrorCheck(benchmark::State& state) {
  Bytes reply = replyFor(tripletsLine());
  DeviceProperties props;
  NPA view(reply.data(), static_cast<unsigned>(reply.size()));
  NPAQueryAll(&view).getDeviceProperties(&props);
  Checker device;
  for (auto _ : state) benchmark::DoNotOptimize(device.check(&props));
}
BENCHMARK(BM_ErrorCheck);

// Query-all and both colour-correction fetches over a socketpair.
void BM_GetDeviceProperties(benchmark::State& state) {
  // The second rule answers the colour-correction request with 116 and 126, the ids at offset 6 in
  // the groups of slots 0 and 1.
  SimulatedPrinter printer("on 03 01\n  triplets " + tripletsLine() +
                           "\non 03 02 00 01\n  triplet 116=11*200\n  triplet 126=22*200\n");
  // Declared after printer so that it is destroyed first, closing the device while the simulator
  // still runs.
  OpenDevice device(printer);
  DeviceProperties props;
  for (auto _ : state) {
    if (device->getDeviceProperties(&props) != HDC_SUCCESS) state.SkipWithError("no reply");
  }
}
// Wall time is used because the calling thread mostly waits for replies, which its own CPU time
// would not show.
BENCHMARK(BM_GetDeviceProperties)->UseRealTime();

}  // namespace
