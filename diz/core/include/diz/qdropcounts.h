// Drop counts of both cartridge slots, reported by the command generator:
// "Slot<n>CartridgeType" (1), "Slot<n>ColorOrderDescriptor" (0) and
// "Slot<n>DropCount1" to "Slot<n>DropCount6" (0).
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

class DIZ_EXPORT QDropCounts : public ZYTA::QObject {
 public:
  QDropCounts();
  ~QDropCounts() override;
  ZYTA::QObject* Duplicate() override;
};
