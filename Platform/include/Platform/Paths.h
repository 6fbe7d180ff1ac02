#pragma once
// Where the program runs from, and the user's home folder.

#include <string>

#include "Platform/Export.h"

namespace Platform {

// Full path of the running program (from /proc/self/exe).
PLATFORM_API std::string ProgramPath();
// Folder of the running program, without a trailing slash.
PLATFORM_API std::string ProgramDir();
// The user's home folder: $HOME when it holds an absolute path, else the effective user's home
// folder from the password database (services and `env -i` start without HOME). Empty when
// neither is known; never a folder shared with other users in its place.
PLATFORM_API std::string HomeFolder();

} // namespace Platform
