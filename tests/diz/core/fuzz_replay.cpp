// Replays a recording of queue items through the core's item readers, the
// way the framework's replay element does: class name line, creation by
// name, Deserialize; every item read back is recorded again and, for
// rasters, asked for its span.
#include <diz/qobjects.h>
#include <diz/qobjectsfactory.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "memstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FACTORY::QObjectsFactory factory;
  MemRead reader(data, size);
  for (int items = 0; items < 64; ++items) {
    char* name = reader.ReadLine();
    if (!name) break;
    std::unique_ptr<ZYTA::QObject> item(factory.CreateQObject(name));
    if (!item) continue;
    if (!item->Deserialize(&reader)) break;
    MemWrite again;
    item->Serialize(&again);
    if (auto* raster = dynamic_cast<QRaster*>(item.get())) raster->CalculateRasterOffsets();
    std::unique_ptr<ZYTA::QObject> copy(item->Duplicate());
  }
  return 0;
}
