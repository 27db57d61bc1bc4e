/*
 * Supplies the destructor and an empty refusal for derived destinations to inherit.
 */
#include "destination/destination.h"

Destination::~Destination() {}

std::string Destination::refusal() const { return std::string(); }
