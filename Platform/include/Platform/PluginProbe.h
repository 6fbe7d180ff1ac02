#pragma once
// Probing plug-in libraries outside the program, and the cache of what the probes found. Node
// libraries (the scheme controller's catalogue) and display plug-ins (DiagramKit's loader) are
// probed and cached alike.
//
// A library is probed by the program "plotara-plugin-probe" beside the platform library, so
// that a library that crashes, aborts, hangs or ends the process while it is loaded or asked for
// its name takes only that process with it.
//
// The cache keeps, per plug-in folder (and file-name pattern, for a loader that keeps only some
// of a folder's files), what each library that answered with a class name said (its name,
// plug-in type and version data), or why a library failed its probe (it crashed, ended, hung or
// threw), together with the file's size, modification and change times. While these are
// unchanged the library is not probed again (nor opened by the probe). It lives in the user's
// cache folder ($XDG_CACHE_HOME, else ~/.cache) under "plotara/plugins", one file per folder. A
// cache file that is missing, not the user's own, writable by others, too large or not exactly
// as written (checked by its last line) is ignored as a whole and replaced by a new file of the
// user's own.
//
// Used on the user-interface thread while a catalogue is built.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/Export.h"

namespace Platform {

// What a library's probe found out: its class name, its version data and, for a library that
// exports "GetPluginType", its plug-in type.
struct SPluginInfo {
    std::string className;
    std::string version;       // FileVersion
    std::string description;   // FileDescription
    std::string type;          // "GetPluginType"; empty when the library has no such export

    bool operator==(const SPluginInfo&) const = default;
};

struct SProbeResult {
    enum class EKind {
        Answered,      // the library answered: `info` (an empty class name is no name)
        NotLoadable,   // the loader refused the library; `reason` is its text
        NoSymbol,      // no "GetPluginName"; `reason` is the loader's text
        Failed,        // the probe ended without an answer; `reason` says how
    };
    EKind kind = EKind::Failed;
    std::string reason;
    SPluginInfo info;
    // The library itself made the probe fail (crashed, ended, hung or threw while it was loaded
    // or asked), as opposed to the probe program not starting at all.
    bool lasting = false;
};

// The loader's text without the file name `path` it may begin with ("<path>: ").
PLATFORM_API std::string WithoutFile(std::string text, const std::string& path);

// Probes the libraries at `paths` in a child process, one after the other, and waits for the
// answers (at most a time-out per library, after which the child is killed and reaped, and the
// library's result says "no answer within <n> s"). When the child ends on a library, that
// library's result says how, and the libraries after it are probed by a new child. Reasons keep the loader's text, with the file name it may begin with left off.
PLATFORM_API std::vector<SProbeResult> ProbeLibraries(const std::vector<std::string>& paths);
PLATFORM_API SProbeResult ProbeLibrary(const std::string& path);
// How long a library's probe may stay silent before its process is killed (30 s unless changed;
// at least 1 s; the child's own start, before its first line, gets at least 10 s); returns the
// time-out before.
PLATFORM_API std::chrono::seconds SetPluginProbeTimeout(std::chrono::seconds timeout);

// Identity of a library file as the cache compares it.
struct SLibraryStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;   // nanoseconds since the epoch
    std::int64_t changed = 0;    // inode change time, nanoseconds since the epoch

    bool operator==(const SLibraryStamp&) const = default;
};

// The log line that refuses a plug-in folder whose libraries may not be run as this user
// (TrustedCodeFolder, Platform/Files.h): "\t\tPlug-in folder refused, nothing loaded from it:
// <folder>: <reason>"; empty for a folder that may be loaded from.
PLATFORM_API std::string PluginFolderRefusal(const std::string& folder);

// The stamp of the regular file at `path` (after links); false for anything else.
PLATFORM_API bool ReadLibraryStamp(const std::string& path, SLibraryStamp& stamp);
// `folder` as an absolute, normal path: what the cache of a plug-in folder is keyed on.
PLATFORM_API std::string AbsoluteFolder(const std::string& folder);

struct SCacheEntry {
    SLibraryStamp stamp;
    SPluginInfo info;      // what the library answered
    std::string failure;   // or why its probe failed
    bool operator==(const SCacheEntry&) const = default;
};

class PLATFORM_API CPluginCache {
public:
    // Reads the cache of `folder` (its absolute path; a file-name pattern may follow it, for
    // loaders that keep only some of a folder's files). Nothing is read when there is no cache
    // folder for the user.
    explicit CPluginCache(const std::string& folder);

    // What is cached for file `name` with this stamp; false when there is nothing. Otherwise
    // either `info` holds what the library answered and `failure` is empty, or `failure` is why
    // its probe failed.
    bool Find(const std::string& name, const SLibraryStamp& stamp, SPluginInfo& info,
              std::string& failure) const;
    // Records what a library answered; the next Save() writes it.
    void Put(const std::string& name, const SLibraryStamp& stamp, const SPluginInfo& info);
    // Records that a library failed its probe, and why.
    void PutFailure(const std::string& name, const SLibraryStamp& stamp,
                    const std::string& reason);
    // Writes the cache when it differs from what was read, or when the file there was refused:
    // the entries put since, only those (entries of files no longer there go). The file is a new
    // one of the user's own (mode 0600) that replaces whatever had the name. Failures are not
    // reported: the next start probes again.
    void Save();

private:
    std::string m_folder;
    std::string m_file;   // empty when the user has no cache folder
    bool m_refused = false;   // something that is not to be trusted has the file's name
    std::map<std::string, SCacheEntry> m_read;
    std::map<std::string, SCacheEntry> m_used;
};

// What a catalogue learns about one library of a plug-in folder.
struct SLibraryProbe {
    std::string name;      // the file's name in the folder
    SProbeResult result;   // a failure taken from the cache is Failed and lasting
    bool cached = false;   // from the cache (the library was not opened), not probed now
};

// The libraries `names` (file names in `folder`): those whose files are unchanged since the
// cache of `cacheKey` recorded them are taken from it, the others are probed together. The
// cache then records what these libraries answered with a name and why those that failed
// their probe failed (entries of other files go), and is saved.
PLATFORM_API std::vector<SLibraryProbe> ProbeFolder(const std::string& folder,
                                                    const std::vector<std::string>& names,
                                                    const std::string& cacheKey);

} // namespace Platform
