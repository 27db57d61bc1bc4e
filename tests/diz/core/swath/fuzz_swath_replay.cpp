// Replays a recording of queue items into a swath builder driven by the test
// print mode: recorded pages, rasters and end items of any shape must leave
// the builder sound (bounded reads, no division by 0, no endless loop).
#include <diz/qobjects.h>
#include <diz/qobjectsfactory.h>
#include <testswath/rig.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "../memstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FACTORY::QObjectsFactory factory;
  testswath::SwathRig rig(DIZ_CORE_STAGE_DIR "/lib");
  if (!rig.Ready()) return 0;
  rig.capture.page.reset();  // nothing to rebuild against
  QStartDoc doc;
  doc.m_Properties.SetProperty("MovementManagerClassName", "TestMovement");
  doc.m_Properties.SetProperty("PrintModeInfoClassName", "TestPMI");
  rig.builder->DataArrived(&doc, 0);
  MemRead reader(data, size);
  for (int items = 0; items < 256; ++items) {
    char* name = reader.ReadLine();
    if (!name) break;
    std::unique_ptr<ZYTA::QObject> item(factory.CreateQObject(name));
    if (!item) continue;
    if (!item->Deserialize(&reader)) break;
    rig.builder->DataArrived(item.get(), 0);
  }
  QEndPage end;
  rig.builder->DataArrived(&end, 0);
  QEndDoc endDoc;
  rig.builder->DataArrived(&endDoc, 0);
  return 0;
}
