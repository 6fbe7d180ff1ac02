/*
 * Works out where the program, the user's home and the user's cache folder are, and makes folders
 * that only their owner can enter. Paths taken from the environment count only when they start
 * with a slash. HomeFolder then falls back to the password entry of the effective user.
 */
#include "Platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Platform {

std::string ProgramPath()
{
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ProgramDir()
{
    const std::filesystem::path p(ProgramPath());
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

bool UserCacheFolder(std::string& dir)
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') {
        dir = cache;
        return true;
    }
    const std::string home = HomeFolder();
    if (home.empty())
        return false;
    dir = home + "/.cache";
    return true;
}

// Makes each parent in turn: /a/b/c gives /a, /a/b, then /a/b/c. The results of mkdir are ignored,
// so a folder that exists keeps its mode and a failure shows only when the folder is used.
void MakePrivateFolders(const std::string& path)
{
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

} // namespace Platform
