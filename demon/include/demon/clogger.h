// The daemon's logger: the scanner side's CLogger with the daemon's own
// switches. Debug and error lines need ENABLE_D_LOG, information lines
// ENABLE_D_INFO_LOG; hex dumps go out under ENABLE_D_LOG alone, without the
// position prefix. Every class of the daemon that logs derives from it.
#pragma once

#include "scanlib/clogger.h"

namespace demon {

extern const CLogSwitches kDemonLogSwitches;

class CLogger : public ::CLogger {
 public:
  CLogger() : ::CLogger(kDemonLogSwitches) {}

  // Is ENABLE_D_LOG on now? Lets a loop skip lines nobody will read.
  static bool debugOn();
};

}  // namespace demon
