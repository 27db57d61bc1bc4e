// Paper-movement planner seam: the object that decides, swath by swath, how
// far the paper advances. The swath builder creates it by the start-document
// name "MovementManagerClassName", hands it to the print mode and deletes it;
// only the print mode calls it. The mechanics plug-ins add the planner's
// operations here.
//
// A plug-in factory answers the name with the object converted to Movement*
// first and then to void*: the swath builder converts the untyped pointer
// straight back.
#pragma once

#include <diz/dizenums.h>

class DIZ_EXPORT Movement {
 public:
  virtual ~Movement();
};
