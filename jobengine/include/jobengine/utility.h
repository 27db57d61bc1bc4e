// Small helpers shared by the job engine and the filter.
#pragma once

#include <string>

class Utility {
 public:
  virtual ~Utility();
  // The value of the environment variable, or an empty string when unset.
  virtual std::string getEnvironment(const std::string& name);
};
