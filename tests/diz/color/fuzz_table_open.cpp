// Fuzz target: opening a colour table and reading its header and dimensions.
#include <cstddef>
#include <cstdint>

#include "dizcolor/readlut.h"
#include "fuzz_tables.h"

// Writes the input to a table file and takes it through the reader's order of calls: open, type,
// header, dimensions, with a failed open or header ending the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = FuzzTableFile(data, size);
  if (name.empty()) return 0;
  ReadLUT reader;
  if (!reader.OpenLUT(name.c_str())) return 0;
  reader.GetLUTType();
  if (!reader.ReadLUTHeader()) return 0;
  const unsigned n = reader.GetNumberOfDimensions();
  // The counts come from the fuzzed header, so the caps of 16 and 32 bound the work.
  for (unsigned d = 0; d < n && d < 16; ++d) {
    const unsigned size = reader.GetDimensionSize(static_cast<unsigned char>(d));
    reader.GetDimensionType(static_cast<unsigned char>(d));
    for (unsigned p = 0; p < size && p < 32; ++p)
      reader.GetValidValues(static_cast<unsigned char>(d), static_cast<unsigned char>(p));
  }
  reader.DeleteLUTHeader();
  return 0;
}
