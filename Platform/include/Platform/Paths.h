#pragma once
// Where the program runs from, the user's home and cache folders.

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

// The user's own cache folder: $XDG_CACHE_HOME when it is an absolute path, else ".cache" in the
// home folder (HomeFolder()). The home folder, unlike /tmp, is nobody
// else's to write in. False when there is no home folder.
PLATFORM_API bool UserCacheFolder(std::string& dir);
// Creates the absolute `path` and its missing parents, each new one with mode 0700.
PLATFORM_API void MakePrivateFolders(const std::string& path);

} // namespace Platform
