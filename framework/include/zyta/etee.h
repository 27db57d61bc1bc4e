// ETee: one sink pad and "TotalSourcePads" source pads (default 2); pushes
// every object through its outputs in order and stops at the first failure.
#pragma once

#include "zyta/eobject.h"

namespace ZYTA {

class ETee : public EObject {
 public:
  ETee();
  ~ETee() override;
  int Initialize() override;
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;
};

}  // namespace ZYTA
