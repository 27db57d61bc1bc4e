// Scripts of the simulated scanner, and a bus built from whatever parsed.
#include <cstdint>
#include <string>

#include "scannersim/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  if (!scannersim::ParseScript(std::string(reinterpret_cast<const char*>(data), size), busses, error)) return 0;
  for (auto& b : busses) {
    for (auto& d : b.devices) d.scanner.pages.clear();  // pages are built at start, not here
  }
  scannersim::SimUsb usb(busses);
  usb.scanBusses();
  return 0;
}
