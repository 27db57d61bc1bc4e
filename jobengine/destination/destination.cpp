#include "destination/destination.h"

Destination::~Destination() {}
