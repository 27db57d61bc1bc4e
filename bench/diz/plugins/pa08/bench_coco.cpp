// A colour-correction run, which every bin of a page repeats: the
// measurement side alone (unpacking, check and expansion of a colour record,
// one head, and of a photo record), and ModifyBin end to end on a
// three-plane bin (one head) and a six-plane bin (two heads) as the colour
// element calls it (no test files).
#include <benchmark/benchmark.h>

#include <vector>

#include "cocodata.h"
#include "pa08/coco/brackwencoco.h"
#include "pa08/coco/measurement.h"
#include "recordencoder.h"

namespace {

struct Inputs {
  std::vector<uint8_t> data = cocodata::MakeDefaultCoCoData();
  std::vector<uint8_t> color, photo;
  Inputs() {
    tagLAB cmy[coco::kCmyPatches], kcm[coco::kKcmPatches];
    cocodata::NominalCmyPatches(cmy);
    cocodata::NominalKcmPatches(kcm);
    for (tagLAB& p : cmy) p.L += 1.5f;  // a slightly light head
    color = cocorecord::EncodeBlock(0, cmy);
    photo = cocorecord::EncodeBlock(1, kcm);
  }
};

const Inputs& Get() {
  static const Inputs inputs;
  return inputs;
}

void BM_ReadCmyPatchSets(benchmark::State& state) {
  const Inputs& in = Get();
  coco::CmyPatchSets sets;
  for (auto _ : state) benchmark::DoNotOptimize(coco::ReadCmyPatchSets(in.data.data(), in.color.data() + 1, 0, sets));
}
BENCHMARK(BM_ReadCmyPatchSets);

void BM_ReadKcmPatchSets(benchmark::State& state) {
  const Inputs& in = Get();
  coco::KcmPatchSets sets;
  for (auto _ : state) benchmark::DoNotOptimize(coco::ReadKcmPatchSets(in.data.data(), in.photo.data() + 1, 0, sets));
}
BENCHMARK(BM_ReadKcmPatchSets);

void BM_ModifyBinOneHead(benchmark::State& state) {
  Inputs in = Get();
  std::vector<uint8_t> bin(3 * coco::kBinPlaneBytes, 100);
  BrackwenCoCo coco;
  for (auto _ : state)
    benchmark::DoNotOptimize(coco.ModifyBin(in.color.data(), static_cast<unsigned>(in.color.size()), nullptr, 0,
                                            in.data.data(), 2, 'G', 2, bin.data(), 0, 'U', 3));
}
BENCHMARK(BM_ModifyBinOneHead);

void BM_ModifyBinTwoHeads(benchmark::State& state) {
  Inputs in = Get();
  std::vector<uint8_t> bin(6 * coco::kBinPlaneBytes, 100);
  BrackwenCoCo coco;
  for (auto _ : state)
    benchmark::DoNotOptimize(coco.ModifyBin(in.color.data(), static_cast<unsigned>(in.color.size()), in.photo.data(),
                                            static_cast<unsigned>(in.photo.size()), in.data.data(), 2, 'I', 2,
                                            bin.data(), 0, 'W', 3));
}
BENCHMARK(BM_ModifyBinTwoHeads);

}  // namespace
