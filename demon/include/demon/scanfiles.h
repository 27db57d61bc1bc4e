// The files of scans: in the daemon's own scan directory (made 0700 when
// missing; refused when it is a link, belongs to another user or others
// may write to it), each created new (O_CREAT | O_EXCL | O_NOFOLLOW, mode
// 0600) under a name the daemon makes: login, time and a counter,
//   <dir>/<login>-<HH:MM:SS>-<n>.<extension>
// No text from a device ever becomes part of a path.
#pragma once

#include <string>

namespace demon {

// True when `dir` exists (or was made) as the daemon's own directory.
bool EnsureScanDir(const std::string& dir);

// Creates a new scan file; its descriptor (close-on-exec, open for writing)
// and path, or -1 when none could be made.
int CreateScanFile(const std::string& dir, const std::string& login, const std::string& extension,
                   std::string& path);

}  // namespace demon
