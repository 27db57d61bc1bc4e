// Fuzz target: getting a bin for page settings and converting a few pixels
// through it. The first 8 bytes choose the settings, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dizcolor/inputraster.h"
#include "dizcolor/readlut.h"
#include "fuzz_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static const int32_t kDescriptors[] = {5, 6, 7, 104, 49, 3, 116, 0};
  static const int32_t kSets[] = {'A', 'B', 'C', 'D', 'F', 'G', 'H', 'I'};
  const uint8_t* s = data;
  const std::string name = FuzzTableFile(data + 8, size - 8);
  if (name.empty()) return 0;
  ReadLUT reader;
  if (!reader.OpenLUT(name.c_str()) || !reader.ReadLUTHeader()) return 0;
  reader.SetReadLUTProperties(kDescriptors[s[0] & 7], kSets[s[1] & 7], s[2] % 20, s[3] & 3, s[4] & 3, s[5] % 6,
                              s[6] & 3, s[7] & 3, s[7] >> 4);
  unsigned char* bin = reader.GetBin();
  if (bin) {
    unsigned char letter = 0;
    reader.GetInfo('H', &letter);
    unsigned off = 0, stored = 0, length = 0;
    reader.GetInfo(&off, &stored, &length);
    // Touch the whole bin so that a short buffer shows.
    unsigned sum = 0;
    for (unsigned i = 0; i < length; ++i) sum += bin[i];
    (void)sum;
    reader.DeleteBin(bin);
  }
  unsigned char types[3] = {'D', 'C', 'F'}, values[3] = {static_cast<unsigned char>(kSets[s[1] & 7]), 'M', 'N'};
  bin = reader.GetBin(types, values, 3);
  if (bin) reader.DeleteBin(bin);
  // The page path: bins chosen and converted by the readers.
  InputRaster* raster = (s[0] & 8) ? static_cast<InputRaster*>(new RGBMInputRaster(s[0] & 16))
                                   : static_cast<InputRaster*>(new RGBInputRaster());
  if (raster->GetBinList(&reader)) {
    std::vector<uint8_t> line(4 * 8);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(data[i % size] * (i + 1));
    std::vector<uint8_t> out(9 * 8);
    raster->Convert(line.data(), out.data(), 0, 8, 8);
    raster->DeleteBinList(&reader);
  }
  delete raster;
  return 0;
}
