// Feeds bytes as one single-triplet reply (in a block of exactly their
// size) to the serial-number, firmware-version and colour-correction
// answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "deviceprops.h"
#include "propertycommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 70000) return 0;
  auto* frame = static_cast<unsigned char*>(std::malloc(size));
  std::memcpy(frame, data, size);
  {
    NPA view(frame, static_cast<unsigned>(size));
    std::string text;
    NPASerialNumber(&view).getSerialNumber(text);
    NPAFWversion(&view).getFWversion(text);
    NPAFWversion::convertFWversionHexToDecimal(text);
    DeviceProperties props;
    NPACocoData(&view).getCocoData(&props);
    for (int slot = 0; slot < 2; ++slot) {
      if (CartPropertiesIF* c = props.getCart(static_cast<unsigned>(slot))) {
        unsigned n = 0;
        c->getCoCo(n);
        delete c;
      }
    }
  }
  std::free(frame);
  return 0;
}
