// ESink: one sink pad; reports "ESink::DataArrived: <type>" on standard error
// for every object and answers 1.
#pragma once

#include "zyta/eobject.h"

namespace ZYTA {

class ESink : public EObject {
 public:
  ESink();
  ~ESink() override;
  int Initialize() override;
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;
};

}  // namespace ZYTA
