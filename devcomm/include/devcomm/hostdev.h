// C entry points of libhostdev, bound by name by the loading program. An
// object created by one entry point is deleted only by its delete entry
// point.
#pragma once

#include "devcomm/deviceproperties.h"
#include "devcomm/hdcif.h"
#include "devcomm/ioadapter.h"

extern "C" {
// A device object over the adapter (not owned; it must outlive the object).
HDCIF* hdc_createInstance(IOAdapterIF* adapter);
// Deletes it; null is ignored. Close the device first.
void hdc_deleteInstance(HDCIF* device);
// An empty properties object, filled by HDCIF::getDeviceProperties.
DevicePropertiesIF* hdc_createInstanceDeviceProperties();
// Deletes it; null is ignored.
void hdc_deleteInstanceDeviceProperties(DevicePropertiesIF* properties);
}

// Types of the entry points, for programs that bind them with dlsym.
typedef HDCIF* (*hdc_createInstance_t)(IOAdapterIF*);
typedef void (*hdc_deleteInstance_t)(HDCIF*);
typedef DevicePropertiesIF* (*hdc_createInstanceDeviceProperties_t)();
typedef void (*hdc_deleteInstanceDeviceProperties_t)(DevicePropertiesIF*);
