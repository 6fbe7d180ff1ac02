#pragma once
// Writes the settings files that Platform::ReadSetting reads, for tests (the product only reads
// them).

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "TestSupport/TempFolder.h"

// Writes `content` to `path` (creating its folders) with the given mode.
inline void WriteSettingsFile(const std::filesystem::path& path, const std::string& content,
                              mode_t mode = 0644)
{
    WriteFile(path.string(), content);
    ::chmod(path.c_str(), mode);
}
