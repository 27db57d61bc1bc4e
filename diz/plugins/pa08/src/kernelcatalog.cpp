// Every kernel by name, with what the element needs to know to feed it.
#include <cstring>
#include <new>

#include "pa08/cmykkernels.h"
#include "pa08/halftonekernels.h"

namespace {

// Each instantiation is a plain function, so the table below can hold it as a pointer and build a
// kernel without knowing its class. The caller owns the new kernel.
template <class Kernel>
Halftone* Make(const HalftoneSetup& setup) {
  // The nothrow form answers null when memory runs out, so SetUp is skipped and the null goes back
  // to the caller, who has to test for it.
  Kernel* kernel = new (std::nothrow) Kernel();
  if (kernel) kernel->SetUp(setup);
  return kernel;
}

// This kernel is built with its geometry.
template <>
Halftone* Make<CMY2_50_Azurline_8>(const HalftoneSetup& setup) {
  // The constructor takes the scale, raster bytes, width and first plane size directly, so no
  // SetUp call follows. This specialization must stay ahead of the table: naming Make for this
  // kernel there would otherwise instantiate the general template first. Failure to allocate gives
  // null here as well.
  return new (std::nothrow) CMY2_50_Azurline_8(setup.scale, setup.bytesPerRaster, setup.width, setup.planeBytes[0]);
}

// The tiled kernels' chains are their tiles' row phases.
const HalftoneKernelEntry kKernels[] = {
    {"K2_025", 1, "K", Make<K2_025>, {4}},
    {"K2_050", 1, "K", Make<K2_050>, {8}},
    {"K2_100", 1, "K", Make<K2_100>, {16}},
    {"K2_100_Azurline_2", 1, "K", Make<K2_100_Azurline_2>, {16}, 2},
    {"K2_050_Azurline_4", 1, "K", Make<K2_050_Azurline_4>, {8}, 2},
    {"CMY2_025", 3, "CMY", Make<CMY2_025>, {4, 4, 2}},
    {"CMY2_050", 3, "CMY", Make<CMY2_050>, {8, 8, 8}},
    {"CMY2_100", 3, "CMY", Make<CMY2_100>, {16, 16, 16}},
    {"CMY2_100Coupled", 3, "CMY", Make<CMY2_100Coupled>, {16, 16, 16}},
    {"CMY2_25Coupled", 3, "CMY", Make<CMY2_25Coupled>, {4, 4, 4}},
    {"CMY2_100_Azurline_2", 3, "CMY", Make<CMY2_100_Azurline_2>, {16, 16, 16}, 2},
    {"CMY2_50_Azurline_2", 3, "CMY", Make<CMY2_50_Azurline_2>, {8, 8, 8}, 2},
    {"CMY2_100_Azurline_4", 3, "CMY", Make<CMY2_100_Azurline_4>, {16, 16, 16}, 2},
    {"CMY2_50_Azurline_4", 3, "CMY", Make<CMY2_50_Azurline_4>, {8, 8, 8}, 2},
    {"CMY2_25_Azurline_4", 3, "CMY", Make<CMY2_25_Azurline_4>, {4, 4, 4}, 2},
    {"CMY2_50_Azurline_8", 3, "CMY", Make<CMY2_50_Azurline_8>, {8, 8, 8}, 2},
    {"CMY2_25_Azurline_16", 3, "CMY", Make<CMY2_25_Azurline_16>, {4, 4, 4}, 4},
    {"CMYK22_100100", 4, "CMYK", Make<CMYK22_100100>, {16, 16, 16, 16}},
    {"CMYK22_100050", 4, "CMYK", Make<CMYK22_100050>, {16, 16, 16, 8}},
    {"CMYK22_100075", 4, "CMYK", Make<CMYK22_100075>, {16, 16, 16, 12}},
    {"CMYK22_050100_Mixed", 4, "CMYK", Make<CMYK22_050100_Mixed>, {8, 8, 8, 16}},
    {"CMYK22_100050_Azurline_4", 4, "CMYK", Make<CMYK22_100050_Azurline_4>, {16, 16, 16, 8}, 2},
    {"CMYK22_100075_Mixed_Azurline_4", 4, "CMYK", Make<CMYK22_100075_Mixed_Azurline_4>, {16, 16, 16, 12}, 2},
    {"CMYK22_050100_Mixed_Azurline_4", 4, "CMYK", Make<CMYK22_050100_Mixed_Azurline_4>, {8, 8, 8, 16}, 2},
    {"CMYK22_050100_Mixed_Azurline_2", 4, "CMYK", Make<CMYK22_050100_Mixed_Azurline_2>, {8, 8, 8, 16}, 2},
    {"CMYK22_100100_Mixed_Azurline_2", 4, "CMYK", Make<CMYK22_100100_Mixed_Azurline_2>, {16, 16, 16, 16}, 2},
    {"CMYK22_050025_Azurline_8", 4, "CMYK", Make<CMYK22_050025_Azurline_8>, {8, 8, 8, 4}, 2},
    {"CMYKcm22_100050", 6, "CMYcmK", Make<CMYKcm22_100050>, {16, 16, 16, 8, 8, 8}},
    {"CMYKcm22_050050", 6, "CMYcmK", Make<CMYKcm22_050050>, {8, 8, 8, 8, 8, 8}},
    {"CMYKcm22_100050Coupled", 6, "CMYcmK", Make<CMYKcm22_100050Coupled>, {16, 16, 16, 8, 8, 8}},
    // Its K plane is always empty.
    {"CMYKcm22_025012Coupled", 6, "CMYcmK", Make<CMYKcm22_025012Coupled>, {4, 4, 4, 2, 2, 0}},
    {"CMYKcm22_100050_Azurline_4", 6, "CMYcmK", Make<CMYKcm22_100050_Azurline_4>, {16, 16, 16, 8, 8, 8}, 2},
    {"CMYKcm22_050050_Azurline_4", 6, "CMYcmK", Make<CMYKcm22_050050_Azurline_4>, {8, 8, 8, 8, 8, 8}, 2},
    {"CMYKcm22_050050_Azurline_2", 6, "CMYcmK", Make<CMYKcm22_050050_Azurline_2>, {8, 8, 8, 8, 8, 8}, 2},
    {"CMYKcm22_050025_Azurline_8_4x2", 6, "CMYcmK", Make<CMYKcm22_050025_Azurline_8_4x2>, {8, 8, 8, 4, 4, 4}, 2},
    {"CMYKcm22_050025_Azurline_8_2x4", 6, "CMYcmK", Make<CMYKcm22_050025_Azurline_8_2x4>, {8, 8, 8, 4, 4, 4}, 4},
    {"CMYcm22_050025_Azurline_8_2x4", 6, "CMYcmK", Make<CMYcm22_050025_Azurline_8_2x4>, {8, 8, 8, 4, 4, 0}, 4},
};

}  // namespace

// Looks a kernel up by its full name, case included. "K2_050" does not find "K2_050_Azurline_4",
// although one begins with the other. A null or unknown name gives null. The halftone selection
// rows carry names in this same spelling, so renaming a kernel here means renaming it there too,
// or its lookup fails.
const HalftoneKernelEntry* FindHalftoneKernel(const char* name) {
  if (!name) return nullptr;
  // The first equal name wins, so a second entry with the same name could not be reached.
  for (const HalftoneKernelEntry& entry : kKernels)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

// Gives the whole table for callers that walk every kernel. The count may be null, but the table
// has no end marker, so a walk needs it. The entries are static and stay owned by this table; only
// the kernels made through them belong to the caller.
const HalftoneKernelEntry* HalftoneKernels(unsigned* count) {
  if (count) *count = sizeof kKernels / sizeof kKernels[0];
  return kKernels;
}
