#pragma once
// Read-only settings, where the system reads values of the registry: one small text file per
// scope, with sections named by key path and "name=value" lines (docs/settings.md).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Export.h"

namespace Platform {

enum class SettingsScope { User, System };

// The settings file of a scope: the user's is "plotara/settings.ini" under $XDG_CONFIG_HOME
// (when absolute, else ".config" in the home folder), the system's the same under the first
// absolute folder of $XDG_CONFIG_DIRS (else /etc/xdg). Empty for the user's when there is no
// home folder.
PLATFORM_API std::filesystem::path SettingsFile(SettingsScope scope);

// A value by key path ("Software/Orbelan/Plotara"; '\' separates as '/' does) and name
// ("OrbelanTheme") from one scope's file. Key paths and names match without regard to ASCII
// case. nullopt when the value is missing or the file is refused: a file is read only when it
// is a regular file (not a symbolic link) of the effective user or root that neither its group
// nor others may write, of at most 64 KiB.
PLATFORM_API std::optional<std::string> ReadSetting(SettingsScope scope, std::string_view keyPath,
                                                    std::string_view name);

// The user's file first, then the system's.
PLATFORM_API std::optional<std::string> ReadSetting(std::string_view keyPath,
                                                    std::string_view name);

// The largest settings file that is read.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

} // namespace Platform
