// EDeserialize: replays a recording made by ESerialize, one object per Run
// call, from the file named by "Filename" (standard input without one). Run
// answers 0 when the recording is exhausted.
#pragma once

#include "zyta/eobject.h"

namespace ZYTA {

class SFileRead;

class EDeserialize : public EObject {
 public:
  EDeserialize();
  ~EDeserialize() override;
  int Initialize() override;
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;  // 0
  int Run() override;

 protected:
  SFileRead* m_pReader;  // owned
};

}  // namespace ZYTA
