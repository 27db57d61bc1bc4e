// EPassthrough: one source pad and one sink pad; hands every object on and
// answers the answer from below. Its own "Debug" switches a trace of each
// object on standard error.
#pragma once

#include "zyta/eobject.h"

namespace ZYTA {

class EPassthrough : public EObject {
 public:
  EPassthrough();
  ~EPassthrough() override;
  int Initialize() override;
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;

 protected:
  SOURCEPAD* m_pSourcePad;  // also owned through the pad list
  int32_t m_sb4Trace;
};

}  // namespace ZYTA
