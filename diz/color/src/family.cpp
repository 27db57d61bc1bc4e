// The one behaviour in which the two core builds differ.
#include "dizcolor/inputraster.h"

namespace dizcolor {

bool TagAlwaysSplitsBins() {
#if defined(CVN_FAMILY_PB08)
  return true;
#else
  return false;
#endif
}

}  // namespace dizcolor
