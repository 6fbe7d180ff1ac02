#include "FlowCore/CommonLib.h"

#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Numbers.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/Text.h"

namespace FlowCore {

namespace {

// ---------------------------------------------------------------- base folders

std::string StripTrailingSlashes(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return StripTrailingSlashes(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return StripTrailingSlashes(found->pw_dir);
    return {};
}

// Folder below HOME unless the variable names one.
std::string XdgBase(const char* variable, const char* belowHome)
{
    if (std::string value = AbsoluteEnv(variable); !value.empty())
        return StripTrailingSlashes(value);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + belowHome;
}

std::string ConfigBase() { return XdgBase("XDG_CONFIG_HOME", "/.config"); }
std::string DataBase() { return XdgBase("XDG_DATA_HOME", "/.local/share"); }

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a shell-quoted "$HOME/..." or absolute path.
std::string DocumentsFromUserDirs(const std::string& configBase, const std::string& home)
{
    if (configBase.empty())
        return {};
    std::string content;
    if (!Platform::ReadWholeFile(configBase + "/user-dirs.dirs", content, 64 * 1024))
        return {};
    static const std::string kKey = "XDG_DOCUMENTS_DIR=";
    std::size_t start = 0;
    std::string result;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        std::string value;
        if (!line.empty() && line.front() == '"') {
            for (std::size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                value += line[i];
            }
        } else {
            value = std::string(line.substr(0, line.find_first_of(" \t\r")));
        }
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty())
                continue;
            value = home + value.substr(5);
        }
        if (!value.empty() && value.front() == '/')
            result = StripTrailingSlashes(value);   // the last assignment wins, as in a shell
    }
    return result;
}

std::string DocumentsBase()
{
    if (std::string value = AbsoluteEnv("XDG_DOCUMENTS_DIR"); !value.empty())
        return StripTrailingSlashes(value);
    const std::string home = HomeFolder();
    if (std::string value = DocumentsFromUserDirs(ConfigBase(), home); !value.empty())
        return value;
    return home.empty() ? std::string() : home + "/Documents";
}

std::string ApplicationFolder()
{
    const std::string exe = Platform::ProgramPath();
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// ---------------------------------------------------------------- tokens

struct SToken {
    EPlotaraDirectories dir;
    const char* token;
};

// Expansion order.
constexpr SToken kTokens[] = {
    {dirApplication, "[application]"}, {dirConfig, "[config]"},       {dirWork, "[work]"},
    {dirShared, "[shared]"},           {dirDetectors, "[detectors]"}, {dirMarkers, "[markers]"},
    {dirSchemes, "[schemes]"},         {dirResources, "[resources]"}, {dirPlugins, "[plugins]"},
    {dirHelp, "[help]"},               {dirUser, "[user]"},           {dirProfiles, "[profiles]"},
    {dirDefProfiles, "[defprofiles]"}, {dirCalKits, "[calkits]"},
};

// Folding order: deepest folders first.
constexpr SToken kFolds[] = {
    {dirCalKits, "[calkits]"},     {dirDefProfiles, "[defprofiles]"}, {dirProfiles, "[profiles]"},
    {dirUser, "[user]"},           {dirHelp, "[help]"},               {dirPlugins, "[plugins]"},
    {dirResources, "[resources]"}, {dirSchemes, "[schemes]"},         {dirMarkers, "[markers]"},
    {dirDetectors, "[detectors]"}, {dirShared, "[shared]"},           {dirWork, "[work]"},
    {dirConfig, "[config]"},       {dirApplication, "[application]"},
};

// ---------------------------------------------------------------- file system

bool EntryExists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One folder level; an existing folder is fine.
bool MakeFolder(const std::string& path, mode_t mode = 0777)
{
    if (path.empty())
        return false;
    if (::mkdir(path.c_str(), mode) == 0)
        return true;
    return errno == EEXIST && IsDirectory(path);
}

// A base folder with every missing parent (a fresh account may have none of them yet).
void MakeBaseFolder(const std::string& path, mode_t mode)
{
    if (path.empty() || IsDirectory(path))
        return;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        MakeBaseFolder(path.substr(0, slash), mode);
    ::mkdir(path.c_str(), mode);
}

// Copies a regular file to `target` unless an entry of that name exists. The copy is written
// beside the target without a name (O_TMPFILE; a copy that is killed leaves nothing) and linked
// in only when complete, never over a file that appeared meanwhile. File systems without
// unnamed files get a named one moved in the same way. True when the target exists afterwards.
bool CopyIfMissing(const std::string& source, const std::string& target)
{
    if (EntryExists(target))
        return true;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int out = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = out >= 0;
    std::string temp;
    if (!unnamed) {
        temp = target + ".XXXXXX";
        out = ::mkstemp(temp.data());
    }
    if (out < 0) {
        ::close(in);
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out, 0666 & ~mask);

    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                ok = false;
            else
                done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (ok && ::fsync(out) != 0)
        ok = false;
    if (unnamed) {
        // Linking refuses a name that exists: nothing the user made meanwhile is replaced.
        const std::string self = "/proc/self/fd/" + std::to_string(out);
        if (ok)
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
        ::close(out);
        return EntryExists(target);
    }
    if (::close(out) != 0)
        ok = false;
    if (ok) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // The file system cannot refuse to replace: check, then move.
            if (!EntryExists(target) && ::rename(temp.c_str(), target.c_str()) == 0)
                return true;
        }
    }
    ::unlink(temp.c_str());
    return EntryExists(target);
}

// Copies every plain, visible file of `source` into `target` where no entry of that name exists.
void CopyMissingFiles(const std::string& source, const std::string& target)
{
    DIR* dir = ::opendir(source.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        struct stat st{};
        const std::string from = source + "/" + name;
        if (::stat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            CopyIfMissing(from, target + "/" + name);
    }
}

// ---------------------------------------------------------------- strings

// Bounds of one ReplaceString call: a replacement that keeps forming the searched text with
// its neighbours can go on without end, or double the text at every turn ("ab" -> "bbaa").
constexpr std::size_t kMaxReplaceSteps = std::size_t(1) << 18;
constexpr std::size_t kMaxReplaceLength = std::size_t(1) << 24;

struct SPathParts {
    std::string name;
    std::string ext;   // with its dot
};

// Splits at the last "/" or "\"; a leading drive ("c:") is no part of the name.
SPathParts SplitPath(const std::string& path)
{
    std::size_t begin = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
        begin = 2;
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash >= begin)
        begin = slash + 1;
    const std::string file = path.substr(begin);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return {file, {}};
    return {file.substr(0, dot), file.substr(dot)};
}

} // namespace

std::string GetPLDir(EPlotaraDirectories dir)
{
    switch (dir) {
    case dirApplication: return ApplicationFolder();
    case dirMaker: return ConfigBase() + "/Orbelan";
    case dirConfig: return GetPLDir(dirMaker) + "/Plotara";
    case dirWork: return GetPLDir(dirUser);
    case dirShared: return DataBase() + "/orbelan shared";
    case dirDetectors: return GetPLDir(dirConfig) + "/detectors";
    case dirMarkers: return GetPLDir(dirConfig) + "/markers";
    case dirSchemes: return GetPLDir(dirApplication) + "/schemes";
    case dirResources: return GetPLDir(dirSchemes) + "/resources";
    case dirPlugins: return GetPLDir(dirApplication) + "/Plugins";   // where the factory looks
    case dirHelp: return GetPLDir(dirApplication) + "/help";
    case dirUser: return GetPLDir(dirDocuments) + "/orbelan plotara";
    case dirProfiles: return GetPLDir(dirConfig) + "/profiles";
    case dirDefProfiles: return GetPLDir(dirConfig) + "/defprofiles";
    case dirCalKits: return GetPLDir(dirConfig) + "/calkits";
    case dirDocuments: return DocumentsBase();
    }
    return {};
}

std::string FormatPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::string result = path;
    for (char& c : result)
        if (c == '\\')
            c = '/';
    for (const SToken& t : kTokens)
        ReplaceString(result, t.token, GetPLDir(t.dir));
    return result;
}

std::string UnformatPath(const std::string& path)
{
    if (path.empty())
        return path;
    // Folder names are compared as the file system compares them: byte for byte.
    std::string result = path;
    for (const SToken& t : kFolds) {
        const std::string folder = GetPLDir(t.dir);
        if (folder.empty())
            continue;
        const std::string token = t.token;
        for (std::size_t pos = result.find(folder); pos != std::string::npos;
             pos = result.find(folder, pos + token.size()))
            result.replace(pos, folder.size(), token);
    }
    return result;
}

std::string GetConfigFileName()
{
    return GetPLDir(dirConfig) + "/config.xml";
}

int AllocateUserProfiles()
{
    // The XDG base folders themselves may not exist yet on a fresh account.
    MakeBaseFolder(ConfigBase(), 0700);
    MakeBaseFolder(DocumentsBase(), 0777);

    const std::string config = GetPLDir(dirConfig);
    if (!MakeFolder(GetPLDir(dirMaker)) || !MakeFolder(config))
        return 1;
    const std::string installed = GetPLDir(dirApplication) + "/config";
    if (!CopyIfMissing(installed + "/config.xml", GetConfigFileName()))
        return 1;
    if (!CopyIfMissing(installed + "/MathPreset.xml", config + "/MathPreset.xml"))
        return 1;
    for (EPlotaraDirectories dir :
         {dirDefProfiles, dirDetectors, dirCalKits, dirMarkers, dirProfiles, dirUser}) {
        if (!MakeFolder(GetPLDir(dir)))
            return 1;
    }
    CopyMissingFiles(installed + "/markers", GetPLDir(dirMarkers));
    CopyMissingFiles(installed + "/work", GetPLDir(dirUser));
    CopyMissingFiles(installed + "/detectors", GetPLDir(dirDetectors));
    return 0;
}

int ReplaceString(std::string& text, const std::string& find, const std::string& replacement)
{
    if (find.empty())
        return 0;
    // The search runs on a lower-case copy; the case mapping keeps every character's length,
    // so positions agree. The replacement goes into both unchanged.
    std::string lower = Platform::Utf8ToLower(text);
    std::string lowFind = Platform::Utf8ToLower(find);
    if (lower.size() != text.size() || lowFind.size() != find.size()) {
        lower = text;
        lowFind = find;
    }
    // A replacement that holds the searched text would be found again without end: the search
    // then goes on behind each inserted text.
    bool behind = Platform::Utf8ToLower(replacement).find(lowFind) != std::string::npos;

    // The text is taken from the front, character by character, onto a finished part that holds
    // no occurrence; the first occurrence of the whole text is therefore the first one completed
    // at the end of the finished part. Its replacement goes back in front of the rest, so an
    // occurrence formed with the text before it is found next, as a search from the start would.
    std::string done, doneLower;                      // finished part
    std::string rest(text.rbegin(), text.rend());     // rest, reversed: its front is at the back
    std::string restLower(lower.rbegin(), lower.rend());
    const std::string pushBack(replacement.rbegin(), replacement.rend());
    done.reserve(text.size());
    doneLower.reserve(text.size());
    std::size_t floor = 0;   // occurrences begin at or behind this point of the finished part
    std::size_t steps = 0;
    const std::size_t n = lowFind.size();
    while (!rest.empty()) {
        done += rest.back();
        doneLower += restLower.back();
        rest.pop_back();
        restLower.pop_back();
        if (doneLower.size() < n + floor ||
            doneLower.compare(doneLower.size() - n, n, lowFind) != 0)
            continue;
        done.resize(done.size() - n);
        doneLower.resize(doneLower.size() - n);
        if (behind) {
            done += replacement;
            doneLower += replacement;
            floor = doneLower.size();
            continue;
        }
        rest += pushBack;
        restLower += pushBack;
        if (++steps > kMaxReplaceSteps || done.size() + rest.size() > kMaxReplaceLength) {
            const std::string report = "chain of replacements too long: \"" + find + "\" -> \"" +
                                       replacement + "\"";
            PLCore::AssertFunction(__DATE__, "CommonLib", "ReplaceString", __LINE__,
                                   report.c_str());
            // What is left is searched once, without going back into inserted text.
            behind = true;
            done.append(rest.rbegin(), rest.rbegin() + static_cast<long>(replacement.size()));
            doneLower.append(restLower.rbegin(),
                             restLower.rbegin() + static_cast<long>(replacement.size()));
            rest.resize(rest.size() - replacement.size());
            restLower.resize(restLower.size() - replacement.size());
            floor = doneLower.size();
        }
    }
    text = std::move(done);
    return 0;
}

double StrToDouble(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        --last;
    std::string number = text.substr(first, last - first);
    for (char& c : number)
        if (c == ',')
            c = '.';
    auto fail = [&text]() -> double {
        throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    };
    if (!Platform::IsDecimalNumberText(number))
        return fail();
    const char* begin = number.data();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size())
        return fail();
    return value;
}

int conv_to_alphanumeric(const unsigned char* data, int count, char* out)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    if (!out)
        return 0;
    out[0] = 0;
    if (!data || count <= 0)
        return 0;
    const std::size_t bits = static_cast<std::size_t>(count) * 8;
    for (std::size_t offset = 0; offset < bits; offset += 5) {
        const std::size_t index = offset / 8;
        const unsigned high = data[index];
        const unsigned low = index + 1 < static_cast<std::size_t>(count) ? data[index + 1] : 0;
        const unsigned word = (high << 8) | low;
        out[offset / 5] = kDigits[(word >> (11 - offset % 8)) & 0x1F];
        out[offset / 5 + 1] = 0;
    }
    return 0;
}

std::string ExExtractFileName(const std::string& path)
{
    return SplitPath(path).name;
}

std::string ExExtractFileExt(const std::string& path)
{
    const std::string ext = SplitPath(path).ext;
    return ext.empty() ? ext : ext.substr(1);
}

std::string ExExtractFullFileName(const std::string& path)
{
    const SPathParts parts = SplitPath(path);
    return parts.name + "." + (parts.ext.empty() ? parts.ext : parts.ext.substr(1));
}

} // namespace FlowCore
