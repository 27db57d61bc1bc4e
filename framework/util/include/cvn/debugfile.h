// The one way debug and trace files are created. They are written only when
// their switch is on, always into the debug directory: $CVN_DEBUG_DIR when
// set, else the build-time default. A relative or Windows-style name
// ("C:\test.klg", "out/dump.bin") keeps only its last component. Files are
// opened with O_NOFOLLOW and mode 0600, so a planted link cannot redirect
// them and other users cannot read them. The directory must belong to the
// process's user and be writable by nobody else, and only regular files are
// used: a FIFO or another user's file under a trace name is refused at once.
#pragma once

#include <cstdio>
#include <string>

namespace cvn {

// The debug directory in force now.
std::string debug_dir();

// Last path component of `name`, with '/' and '\' both taken as separators.
// Empty when nothing is left ("", "dir/", "..").
std::string debug_file_basename(const std::string& name);

// Full path that `name` maps to inside the debug directory, or "" when the
// name has no usable last component.
std::string debug_file_path(const std::string& name);

// Is `dir` a real directory (not a link) owned by the effective user and
// writable by neither group nor others?
bool is_private_dir(const std::string& dir);

// Opens the debug file for `name`. `mode` is "w", "wb", "a" or "ab"; the
// directory is created (0700) when missing. Null on any failure.
FILE* open_debug_file(const std::string& name, const char* mode = "wb");

// Same, as a raw descriptor (-1 on failure); `append` selects O_APPEND,
// otherwise the file is truncated.
int open_debug_fd(const std::string& name, bool append);

}  // namespace cvn
