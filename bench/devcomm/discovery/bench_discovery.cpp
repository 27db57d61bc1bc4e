// Answers per second of the discovery answer reader on a 300-byte answer
// (one TXT record of nine strings), beside a plain walk that steps over the
// same labels and strings, copying each out as a C string and nothing more.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devcomm/discovery.h"
#include "responder.h"

namespace {

discoveryresponder::Bytes answer300() {
  discoveryresponder::Reply r;
  r.instance = "Office";
  r.strings = {"IPADDRESS 192.168.17.42",
               "IPNETMASK 255.255.255.0",
               "IPGATEWAY 192.168.17.1",
               "IPNAME office-printer",
               "MACUAA 0123456789AB",
               "MACLAA 000000000000",
               "1284STRID \"MFG:Corvane;MDL:Alto 300;CMD:NPA;CLS:PRINTER;\"",
               "PRINTERVIDPID 2A5C0101"};
  discoveryresponder::Bytes b = discoveryresponder::datagramsOf(r).front();
  // Pad with one ignored string to exactly 300 bytes.
  const std::string key = "MDNSNAME ";
  if (b.size() + 1 + key.size() <= 300) r.strings.push_back(key + std::string(300 - b.size() - 1 - key.size(), 'x'));
  return discoveryresponder::datagramsOf(r).front();
}

// The same bytes walked record by record: each label and each TXT string
// copied out as a C string, as a reader without checks or meaning would.
std::size_t plainWalk(const std::uint8_t* p, std::size_t n, char (&text)[256]) {
  std::size_t at = 12, copied = 0;
  auto copy = [&](std::size_t from) {
    const std::size_t length = p[from];
    std::memcpy(text, p + from + 1, length);
    text[length] = 0;
    copied += length;
    return from + 1 + length;
  };
  const unsigned answers = (p[6] << 8) | p[7];
  for (unsigned a = 0; a < answers && at < n; ++a) {
    while (at < n && p[at]) at = copy(at);
    at += 1 + 8;
    const std::size_t length = (p[at] << 8) | p[at + 1];
    at += 2;
    const std::size_t end = at + length;
    while (at < end) at = copy(at);
  }
  return copied;
}

void BM_ParseAnswer(benchmark::State& state) {
  const discoveryresponder::Bytes b = answer300();
  cvn::discovery::ParseOptions o;
  o.vendors.corvane = 0x2A5C;
  cvn::discovery::Answer a;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cvn::discovery::parseAnswer(b.data(), b.size(), o, a));
    benchmark::DoNotOptimize(a.mac.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(b.size()) + "-byte answer");
}
BENCHMARK(BM_ParseAnswer);

void BM_PlainWalk(benchmark::State& state) {
  const discoveryresponder::Bytes b = answer300();
  char text[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(plainWalk(b.data(), b.size(), text));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(b.size()) + "-byte answer");
}
BENCHMARK(BM_PlainWalk);

}  // namespace
