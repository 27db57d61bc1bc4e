// The swath-builder rig of testing/swath-stub, loaded from the staging tree.
#pragma once

#include <testswath/rig.h>

#include <cstdlib>
#include <string>

inline std::string StageLibDir() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib";
}
