#include "Platform/Paths.h"

#include <filesystem>
#include <system_error>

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

} // namespace Platform
