// Bodies the mechanics seam headers promise.
#include <mech/dmbase.h>
#include <mech/rasterfilterbase.h>

DmBase::~DmBase() {}

RasterFilterBase::~RasterFilterBase() {}
