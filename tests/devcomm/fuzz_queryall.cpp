// Feeds bytes as one query-all reply (in a block of exactly their size)
// into a properties object, then asks it everything: each getter, every
// cartridge with its tanks and colour-correction data, the colour planes,
// the ink-level updates and the device object's error check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "deviceprops.h"
#include "hdc.h"
#include "propertycommands.h"
#include "propertygetters.h"

namespace {

class Checker : public HDC {
 public:
  Checker() : HDC(nullptr) {}
  bool check(DevicePropertiesIF* p) { return checkForErrors(p); }
};

unsigned sink;

void askEverything(DeviceProperties& p) {
  for (const auto& g : printersim::propertyGetters()) sink += (p.*g.get)();
  if (const unsigned char* alert = p.getPrinterAlertStatus()) sink += alert[0] + alert[1];
  for (unsigned slot = 0; slot <= 4; ++slot) {
    CartPropertiesIF* c = p.getCart(slot);
    if (!c) continue;
    unsigned size = 0;
    const unsigned char* coco = c->getCoCo(size);
    for (unsigned i = 0; i < size; ++i) sink += coco[i];
    sink += static_cast<unsigned>(c->getType() + c->getAuthenticity() + c->getAlignIndicator() + c->getEndOfLife() +
                                  c->getPhysicalSlot() + c->getCartridgeStatus());
    sink += c->getPrintheadID() + c->getPartNumber();
    for (int t = 0; t <= c->getNumOfTanks(); ++t) {
      if (TankLevelIF* tank = c->getTankLevel(static_cast<unsigned>(t))) sink += static_cast<unsigned>(tank->getLevel());
    }
    delete c;
  }
  sink += static_cast<unsigned>(p.getColorPlanes() + p.getNumOfCarts());
  p.updateTricolorInkLevels(&p, 0x7F);
  p.updateBlackInkLevels(&p, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 70000) return 0;
  auto* frame = static_cast<unsigned char*>(std::malloc(size));
  std::memcpy(frame, data, size);
  {
    NPA view(frame, static_cast<unsigned>(size));
    DeviceProperties props;
    NPAQueryAll(&view).getDeviceProperties(&props);
    askEverything(props);
    Checker device;
    device.check(&props);
  }
  std::free(frame);
  return 0;
}
