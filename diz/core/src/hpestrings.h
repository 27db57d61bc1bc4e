// Inside the core only: the link anchor of the name tables. No caller needs
// it by name, so it is not exported (the tables are, and stay in the library
// through the anchor even in a static link).
#pragma once

extern "C" __attribute__((visibility("hidden"))) void PullInDIZStrings(void);
