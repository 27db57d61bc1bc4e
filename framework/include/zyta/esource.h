// ESource: a test generator with "TotalSourcePads" outputs (default 1). Run
// pushes one QObject 1,000 times through output 0 with "Count" = 0 ... 999.
#pragma once

#include "zyta/eobject.h"

namespace ZYTA {

class ESource : public EObject {
 public:
  static constexpr int kObjectCount = 1000;

  ESource();
  ~ESource() override;
  int Initialize() override;
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;  // 0
  int Run() override;
};

}  // namespace ZYTA
