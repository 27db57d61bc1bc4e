/*
 * Reads environment variables; an unset one comes back as an empty string.
 */
#include "jobengine/utility.h"

#include <cstdlib>

Utility::~Utility() {}

std::string Utility::getEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}
