// Scripts of the simulated scanner: a device tree and the behaviours of its
// devices and scanners, one statement a line (README.md lists them).
#pragma once

#include <string>
#include <vector>

#include "scannersim/usbsim.h"

namespace scannersim {

// Reads a script; false with a message naming the line on the first error.
bool ParseScript(const std::string& text, std::vector<BusSpec>& busses, std::string& error);
// A script file (at most 1 MiB).
bool LoadScript(const std::string& path, std::vector<BusSpec>& busses, std::string& error);

// A command id by name ("cancel", "adf", "properties", "lock", "start",
// "unlock", "wake", "data") or number; -1 when unknown.
int CommandIdByName(const std::string& name);

}  // namespace scannersim
