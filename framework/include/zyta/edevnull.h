// EDevNull: one sink pad; drops every object and answers 1.
#pragma once

#include "zyta/eobject.h"

namespace ZYTA {

class EDevNull : public EObject {
 public:
  EDevNull();
  ~EDevNull() override;
  int Initialize() override;
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;
};

}  // namespace ZYTA
