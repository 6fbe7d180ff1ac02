/*
 * Looks up one text value in an INI file, in the user's copy first and the system-wide copy
 * second. SettingsFile builds the path from the environment, ReadTrustedFile loads the whole file
 * if its type, owner, mode and size pass, and FindValue scans that text for the section and name.
 * Nothing is cached, so each lookup reads the file again and sees later edits. A rejected file and
 * a missing entry both come back as nullopt.
 */
#include "Platform/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Paths.h"
#include "Platform/Text.h"

namespace Platform {

namespace {

constexpr const char* kSettingsName = "plotara/settings.ini";

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // '\r' is cut at the back only: that is where a CRLF line keeps it once the text is split at
    // '\n'.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A key path compared as the registry compares it: '/' and '\' alike, empty parts dropped,
// ASCII letters without case.
std::string NormalKeyPath(std::string_view path)
{
    std::string result;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find_first_of("/\\", at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = Trim(path.substr(at, end - at));
        if (!part.empty()) {
            if (!result.empty())
                result += '/';
            for (char c : part)
                result += AsciiLower(c);
        }
        at = end + 1;
    }
    return result;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// The whole file when it may be trusted; nullopt otherwise.
std::optional<std::string> ReadTrustedFile(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from hanging on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> result;
    struct stat st{};
    const uid_t self = ::geteuid();
    // The checks use the open descriptor, not the path, so the file that is judged is the file
    // that is read. It must be a regular file owned by the effective user or root, and neither
    // group nor others may write to it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == self || st.st_uid == 0) &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
        static_cast<std::size_t>(st.st_size) <= kMaxSettingsFileBytes) {
        // One byte more than allowed tells a file that grew after fstat.
        std::string bytes(kMaxSettingsFileBytes + 1, '\0');
        std::size_t got = 0;
        bool failed = false;
        // read may return less than asked for, so the loop goes on until end of file or a full
        // buffer.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // A full buffer means the file is over the limit; the result then stays nullopt instead of
        // holding a cut text.
        if (!failed && got <= kMaxSettingsFileBytes) {
            bytes.resize(got);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

// The value of `name` in section `keyPath` of the file's text. Lines that are not a section
// header, a comment or "name=value" are skipped; so are values in no section or after a
// malformed header, and lines that are not UTF-8. The first of repeated names holds.
std::optional<std::string> FindValue(std::string_view text, std::string_view keyPath,
                                     std::string_view name)
{
    // With the byte order mark left in, a header on the first line would not start with '[' and
    // its section would be missed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::string wantedKey = NormalKeyPath(keyPath);
    const std::string_view wantedName = Trim(name);
    // An empty key would otherwise match a "[]" header.
    if (wantedKey.empty() || wantedName.empty())
        return std::nullopt;
    bool inSection = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Comment signs count only at the start of a line; in "a=1 ;x" the value is "1 ;x".
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.find('\0') != std::string_view::npos || !IsValidUtf8(line)) {
            continue;
        }
        if (line.front() == '[') {
            inSection = line.size() >= 2 && line.back() == ']' &&
                        NormalKeyPath(line.substr(1, line.size() - 2)) == wantedKey;
            continue;
        }
        // The first '=' splits the line, so "a=b=c" gives the name "a" and the value "b=c".
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos)
            continue;
        // "name=" yields an empty string, which is a found value and not nullopt.
        if (SameName(Trim(line.substr(0, equals)), wantedName))
            return std::string(Trim(line.substr(equals + 1)));
    }
    return std::nullopt;
}

// An unset, empty or relative value gives an empty string, which the caller treats as not set.
std::string AbsoluteEnv(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

std::filesystem::path SettingsFile(SettingsScope scope)
{
    if (scope == SettingsScope::User) {
        std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
        if (base.empty()) {
            const std::string home = HomeFolder();
            if (home.empty())
                return {};
            base = home + "/.config";
        }
        return std::filesystem::path(base) / kSettingsName;
    }
    std::string_view dirs;
    if (const char* value = std::getenv("XDG_CONFIG_DIRS"))
        dirs = value;
    std::size_t at = 0;
    // Takes the first absolute entry without looking whether the file exists there:
    // "rel::/opt/xdg:/etc/xdg" gives /opt/xdg/plotara/settings.ini.
    while (at < dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string_view::npos)
            end = dirs.size();
        const std::string_view dir = dirs.substr(at, end - at);
        if (!dir.empty() && dir.front() == '/')
            return std::filesystem::path(std::string(dir)) / kSettingsName;
        at = end + 1;
    }
    return std::filesystem::path("/etc/xdg") / kSettingsName;
}

std::optional<std::string> ReadSetting(SettingsScope scope, std::string_view keyPath,
                                       std::string_view name)
{
    const std::optional<std::string> text = ReadTrustedFile(SettingsFile(scope));
    if (!text)
        return std::nullopt;
    return FindValue(*text, keyPath, name);
}

std::optional<std::string> ReadSetting(std::string_view keyPath, std::string_view name)
{
    // Any value in the user's file wins, even an empty one; the system file is read only when this
    // gives nullopt.
    if (auto value = ReadSetting(SettingsScope::User, keyPath, name))
        return value;
    return ReadSetting(SettingsScope::System, keyPath, name);
}

} // namespace Platform
