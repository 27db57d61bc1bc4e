// Asking the user for the network password.
#pragma once

#include <cstddef>
#include <string>

namespace airsetup {

// Longest password kept; reading stops there (an element holds 16 bits of
// length).
const size_t kMaxPassword = 65535;

// Writes "Please provide the password:" to standard output, switches off
// echo on standard input when it is a terminal, reads up to a line end or
// the end of input (neither kept), puts the terminal back and writes two
// line ends. An interrupt, quit, hang-up or terminate signal while the
// prompt waits puts the terminal back before the signal ends the program.
std::string askPassword();

}  // namespace airsetup
