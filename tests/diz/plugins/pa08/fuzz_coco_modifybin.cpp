// ModifyBin with everything from the input: a header (cartridge set, table
// letter, quality, media, sub-family, the two block lengths), the two
// blocks, then changes to the default data file as (offset, byte) triples.
// The bin has exactly the planes of its letter; test files stay off.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cocodata.h"
#include "pa08/coco/brackwencoco.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> defaults = cocodata::MakeDefaultCoCoData();
  static const int kSets[] = {'F', 'G', 'H', 'I', 'b', 'c', 'd'};
  static const unsigned char kLetters[] = {'U', 'V', 'W', 'T'};
  if (size < 9) return 0;
  const int set = data[0] < 7 ? kSets[data[0]] : data[0];
  const unsigned char letter = data[1] < 4 ? kLetters[data[1]] : data[1];
  const int32_t quality = data[2], media = data[3], subFamily = data[4];
  size_t at = 9;
  auto take = [&](size_t wanted) {
    const size_t n = std::min(wanted, size - at);
    std::vector<uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  };
  std::vector<uint8_t> color = take(data[5] | data[6] << 8);
  std::vector<uint8_t> photo = take(data[7] | data[8] << 8);
  std::vector<uint8_t> file = defaults;
  for (; at + 3 <= size; at += 3) file[(data[at] | data[at + 1] << 8) % file.size()] = data[at + 2];

  const size_t planes = letter == 'U' ? 3 : letter == 'V' ? 4 : 6;
  std::vector<uint8_t> bin(planes * coco::kBinPlaneBytes, 0x80);
  BrackwenCoCo coco;
  coco.ModifyBin(color.empty() ? nullptr : color.data(), static_cast<unsigned>(color.size()),
                 photo.empty() ? nullptr : photo.data(), static_cast<unsigned>(photo.size()), file.data(), media, set,
                 quality, bin.data(), 0, letter, subFamily);
  return 0;
}
