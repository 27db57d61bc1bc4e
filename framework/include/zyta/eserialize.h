// ESerialize: records every object that arrives into the file named by
// "Filename" (standard output without one), then forwards it through its
// "Passthrough" outputs (default 0).
#pragma once

#include "zyta/eobject.h"

namespace ZYTA {

class SFileWrite;

class ESerialize : public EObject {
 public:
  ESerialize();
  ~ESerialize() override;
  int Initialize() override;
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;

 protected:
  SFileWrite* m_pWriter;  // owned
  unsigned short m_b2PassthroughPads;
};

}  // namespace ZYTA
