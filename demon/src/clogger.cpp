/*
 * Debug output is on only while its environment variable is exactly "1", read at each call.
 */
#include "demon/clogger.h"

#include <cstdlib>

namespace demon {

const CLogSwitches kDemonLogSwitches = {"ENABLE_D_LOG", "ENABLE_D_INFO_LOG", "ENABLE_D_LOG", false};

bool CLogger::debugOn() {
  const char* v = std::getenv(kDemonLogSwitches.log);
  return v && v[0] == '1' && v[1] == '\0';
}

}  // namespace demon
