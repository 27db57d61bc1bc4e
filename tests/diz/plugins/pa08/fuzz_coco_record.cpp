// Printhead records from the device: a kind byte, a sub-family byte, then
// the record (padded with zeros to its 266 bytes), unpacked, checked against
// the default data file and expanded as a correction run does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cocodata.h"
#include "pa08/coco/cocouncompress.h"
#include "pa08/coco/measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> file = cocodata::MakeDefaultCoCoData();
  if (size < 2) return 0;
  const int kind = data[0];
  const int32_t subFamily = data[1];
  std::vector<uint8_t> record(coco::kRecordBytes, 0);
  std::memcpy(record.data(), data + 2, std::min(size - 2, record.size()));

  tagLAB patches[coco::kCmyPatches];
  CoCoUncompress unpacker;
  unpacker.Uncompress(record.data(), patches, kind, subFamily);
  if (kind & 1) {
    coco::KcmPatchSets sets;
    coco::ReadKcmPatchSets(file.data(), record.data(), subFamily, sets);
  } else {
    coco::CmyPatchSets sets;
    coco::ReadCmyPatchSets(file.data(), record.data(), subFamily, sets);
  }
  return 0;
}
