// Constructors and destructors of the property interfaces. The destructors
// are their classes' key functions: vtables and type information are
// emitted here, once, in the program that links and exports this library.
#include "devcomm/deviceproperties.h"

TankLevelIF::TankLevelIF() {}
TankLevelIF::~TankLevelIF() {}
CartPropertiesIF::CartPropertiesIF() {}
CartPropertiesIF::~CartPropertiesIF() {}
DevicePropertiesIF::DevicePropertiesIF() {}
DevicePropertiesIF::~DevicePropertiesIF() {}
