#pragma once
// Where the program runs from.

#include <string>

#include "Platform/Export.h"

namespace Platform {

// Full path of the running program (from /proc/self/exe).
PLATFORM_API std::string ProgramPath();
// Folder of the running program, without a trailing slash.
PLATFORM_API std::string ProgramDir();

} // namespace Platform
