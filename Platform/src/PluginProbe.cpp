/*
 * Learns the class name, type, version and description of plug-in libraries by loading them in a
 * separate program, so a library that crashes or hangs ends that program and not this one.
 * ProbeFolder looks each library up in a cache by its file stamp, hands the unknown ones to
 * ProbeLibraries and saves what is worth keeping. ProbeLibraries starts the program through
 * RunProbe, reads its tab-separated lines, and starts it again for the libraries that follow one
 * it ended on. The time-out is shared by all probes and is changed through SetPluginProbeTimeout.
 */
#include "Platform/PluginProbe.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/Files.h"
#include "Platform/Paths.h"

extern char** environ;

namespace Platform {

namespace {

const char* const kProbeProgram = "plotara-plugin-probe";
std::chrono::seconds g_probeTimeout{30};
constexpr std::chrono::seconds kStartAllowance{10};
// Tested before a block is appended, so an answer can pass it by up to 4095 bytes. Reading goes on
// after that and drops the rest, or the child would block on a full pipe.
constexpr std::size_t kMaxAnswerBytes = std::size_t(1) << 20;

// ---------------------------------------------------------------- the child process

// The probe program sits beside the platform library.
std::string ProbeProgramPath()
{
    // The address of a function in this code tells dladdr which loaded file holds it. A file
    // /opt/lib/x.so gives /opt/lib/plotara-plugin-probe; a name without a slash has no folder to
    // use, so the program's own folder serves instead.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ProbeLibrary), &info) != 0 && info.dli_fname) {
        const std::string library = info.dli_fname;
        const std::size_t slash = library.rfind('/');
        if (slash != std::string::npos)
            return library.substr(0, slash) + "/" + kProbeProgram;
    }
    return ProgramDir() + "/" + kProbeProgram;
}

// An empty or unknown stage gives the last text, which also covers a program that ended before it
// reported any stage.
std::string StageText(const std::string& stage)
{
    if (stage == "load")
        return "while loading the library";
    if (stage == "name")
        return "while asking for its class name";
    if (stage == "type")
        return "while asking for its plug-in type";
    if (stage == "unload")
        return "while unloading the library";
    return "before loading the library";
}

// A failure that is not lasting: ProbeFolder leaves it out of the cache, so the next call asks
// again.
SProbeResult Failure(std::string reason)
{
    return {SProbeResult::EKind::Failed, std::move(reason), {}, false};
}

// A failure the library itself caused: it is remembered until the file changes.
SProbeResult LibraryFailure(std::string reason)
{
    return {SProbeResult::EKind::Failed, std::move(reason), {}, true};
}

// Accepts a whole decimal number and nothing around it. The longest 64-bit value,
// -9223372036854775808, has 20 characters. The test of the first character is needed because
// strtoll itself skips leading blanks and takes a plus sign. On false, value is unchanged.
bool ParseNumber(const std::string& text, std::int64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || !(std::isdigit(static_cast<unsigned char>(text[0])) ||
                                        text[0] == '-'))
        return false;
    value = parsed;
    return true;
}

// How a probe that ended without the result about a library ended.
SProbeResult Ended(int status, bool timedOut, const std::string& stage)
{
    // This comes first because RunProbe kills a silent child with SIGKILL, which would otherwise
    // be reported as a crash of the library.
    if (timedOut)
        return LibraryFailure("the probe gave no answer within " +
                              std::to_string(g_probeTimeout.count()) + " s " + StageText(stage));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The abbreviation comes without its SIG prefix and is null for a signal that has no name;
        // the number stands in then.
        const char* abbreviation = ::sigabbrev_np(signal);
        const char* description = ::strsignal(signal);
        return LibraryFailure("the probe ended by signal " +
                              (abbreviation ? "SIG" + std::string(abbreviation)
                                            : std::to_string(signal)) +
                              " (" + (description ? description : "") + ") " +
                              StageText(stage));
    }
    // Exit status 0 also ends up here: a program that finished normally but gave no result for the
    // library has still failed to answer.
    return LibraryFailure("the probe ended with exit status " +
                          std::to_string(WEXITSTATUS(status)) + " " + StageText(stage));
}

// One run of the probe program over `paths`: what it wrote and how it ended.
struct SProbeRun {
    std::string answer;
    int status = 0;
    bool timedOut = false;
    std::string startError;   // the program could not be started
};

SProbeRun RunProbe(const std::vector<std::string>& paths)
{
    SProbeRun run;
    const std::string program = ProbeProgramPath();
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child. What the child gets is the
    // duplicate at descriptor 3, set up below, and it writes its answer there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.startError = std::string("no pipe for the probe: ") + std::strerror(errno);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    ::posix_spawnattr_init(&attributes);
    // The child starts with no signal blocked and every signal at its default action, whatever
    // this program set up for itself.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The pointers lead into program and paths, so both must stay unchanged until posix_spawn has
    // returned. The list ends with a null pointer, as argv requires.
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    for (const std::string& path : paths)
        arguments.push_back(const_cast<char*>(path.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted for it.
    const int spawnError =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    // The writing end is closed in this process by now, on success too. While it was open here,
    // read would never report the end of the answer.
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        run.startError = "the probe program " + program + " cannot be started: " +
                         std::strerror(spawnError);
        return run;
    }

    // Each library has the time-out from the last thing the program said. Before its first
    // line the program is still starting (a loaded machine, a sanitizer's start-up): that wait
    // is not a library's and gets at least kStartAllowance.
    auto deadline = std::chrono::steady_clock::now() + std::max(g_probeTimeout, kStartAllowance);
    // Reads deadline by reference, so each extension below counts. Zero is the floor because poll
    // takes a negative time as no limit at all.
    auto remainingMs = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    for (;;) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            run.timedOut = true;
            break;
        }
        char buffer[4096];
        // If poll failed, errno still holds its error. An interruption was handled above, so this
        // leads to the break below.
        const ssize_t n = ready < 0 ? -1 : ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Any bytes restart the time-out, even part of a line. It therefore limits silence and not
        // the whole run: ten libraries that each take 20 s can pass under a limit of 30 s.
        deadline = std::chrono::steady_clock::now() + g_probeTimeout;
        if (run.answer.size() < kMaxAnswerBytes)
            run.answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);

    // The answer is complete; the child may still be on its way out (or may have closed the
    // descriptor itself and go on). One that is silent beyond the time-out is killed, then
    // reaped.
    for (;;) {
        // Polled without blocking, because a child that closed its descriptor may go on running.
        // The deadline is still the one set by its last output.
        const pid_t ended = ::waitpid(pid, &run.status, WNOHANG);
        // An error other than an interruption means there is nothing to wait for, and waiting
        // again would loop forever.
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        if (ended == 0 && remainingMs() == 0)
            run.timedOut = true;
        if (run.timedOut) {
            ::kill(pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so a blocking wait is right here. Without it
            // the child would remain as a zombie.
            while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return run;
}

} // namespace

// Removes the path that loader messages tend to start with: for /p/a.so, "/p/a.so: file too short"
// becomes "file too short". Text without that exact start is returned unchanged.
std::string WithoutFile(std::string text, const std::string& path)
{
    if (text.compare(0, path.size() + 2, path + ": ") == 0)
        text.erase(0, path.size() + 2);
    return text;
}

// Results stand at the same index as their paths. With a, b and c, where the program crashes on b,
// the first run answers a and names b, so current is 1 and resume is 2. b gets the result from
// Ended, and a second run is given c alone. Each run moves next on by at least one, which is what
// ends the loop.
std::vector<SProbeResult> ProbeLibraries(const std::vector<std::string>& paths)
{
    std::vector<SProbeResult> results(paths.size());
    std::size_t next = 0;   // the first library without a result
    while (next < paths.size()) {
        const std::vector<std::string> rest(paths.begin() + static_cast<long>(next), paths.end());
        const SProbeRun run = RunProbe(rest);
        if (!run.startError.empty()) {
            // A program that cannot be started would fail for the remaining libraries as well, so
            // they all get the same reason and no further run is tried.
            for (std::size_t i = next; i < paths.size(); ++i)
                results[i] = Failure(run.startError);
            break;
        }
        // The answers in order; the one without its result line is the library the program
        // ended on, and the libraries after it are asked again by a new program.
        std::size_t current = paths.size();
        // One past the last library the program named. Its indexes count from the start of rest:
        // with next at 2, index 1 means paths[3] and resume becomes 4.
        std::size_t resume = next;
        std::string stage;
        SPluginInfo info;
        std::istringstream lines(run.answer);
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || lines.eof())   // a line without its end says nothing
                continue;
            const std::string key = line.substr(0, tab);
            const std::string text = line.substr(tab + 1);
            if (key == "library") {
                std::int64_t index = 0;
                // An index outside the list makes the rest of the answer meaningless, so reading
                // stops. Results already taken from earlier lines stay.
                if (!ParseNumber(text, index) || index < 0 ||
                    static_cast<std::size_t>(index) >= rest.size())
                    break;
                current = next + static_cast<std::size_t>(index);
                resume = current + 1;
                stage.clear();
                info = {};
                continue;
            }
            // No library is open: either none was named yet or the last one already has its
            // result. Such lines are ignored.
            if (current == paths.size())
                continue;
            const std::string& path = paths[current];
            if (key == "stage") {
                stage = text;
                continue;
            }
            if (key == "version") {
                info.version = text;
                continue;
            }
            if (key == "description") {
                info.description = text;
                continue;
            }
            if (key == "type") {
                info.type = text;
                continue;
            }
            // The class line completes an answer and copies info as it stands, so version,
            // description and type count only when they come before it.
            if (key == "class") {
                info.className = text;
                results[current] = {SProbeResult::EKind::Answered, {}, info};
            } else if (key == "noload")
                results[current] = {SProbeResult::EKind::NotLoadable, WithoutFile(text, path), {}};
            else if (key == "nosymbol")
                results[current] = {SProbeResult::EKind::NoSymbol,
                                    text.empty() ? "GetPluginName is null"
                                                 : WithoutFile(text, path),
                                    {}};
            else if (key == "threw")
                results[current] = LibraryFailure(
                    (stage == "type" ? "GetPluginType threw: " : "GetPluginName threw: ") + text);
            else
                continue;
            current = paths.size();   // this library's answer is complete
        }
        // Reached with a library still open, so the way the program ended is that library's
        // result. If the program dies after a result line, that result stands and the next run
        // starts with the library after it.
        if (current != paths.size())
            results[current] = Ended(run.status, run.timedOut, stage);
        else if (resume == next) {   // ended before it named a library: that one fails
            results[resume] = Ended(run.status, run.timedOut, stage);
            results[resume++].lasting = false;   // not known to be the library's doing
        }
        next = resume;
    }
    return results;
}

SProbeResult ProbeLibrary(const std::string& path)
{
    return ProbeLibraries({path}).front();
}

// An empty return means the folder may be used; otherwise the text is a complete message for the
// user.
std::string PluginFolderRefusal(const std::string& folder)
{
    std::string reason;
    if (TrustedCodeFolder(folder, reason))
        return {};
    return "\t\tPlug-in folder refused, nothing loaded from it: " + folder + ": " + reason;
}

// stat follows links, so the stamp describes the file a link leads to. A folder or a device gives
// false and leaves stamp unchanged.
bool ReadLibraryStamp(const std::string& path, SLibraryStamp& stamp)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    // Both times are in nanoseconds since the epoch: 5 s and 20 ns become 5000000020. The change
    // time also catches a file whose modification time was set back after an edit.
    stamp = {st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    return true;
}

// Works on the text of the path, so the folder need not exist and links are not resolved:
// /a/b/../c becomes /a/c. On an error the folder comes back as given.
std::string AbsoluteFolder(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    return error ? folder : absolute.lexically_normal().string();
}

// names, libraries and stamps share one index, while unknownAt maps each probed path back to it.
// If only names[0] and names[2] are unknown, unknownAt is {0, 2} and probed[1] goes to
// libraries[2].
std::vector<SLibraryProbe> ProbeFolder(const std::string& folder,
                                       const std::vector<std::string>& names,
                                       const std::string& cacheKey)
{
    CPluginCache cache(cacheKey);
    std::vector<SLibraryProbe> libraries(names.size());
    std::vector<SLibraryStamp> stamps(names.size());
    std::vector<std::string> unknown;
    std::vector<std::size_t> unknownAt;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SLibraryProbe& library = libraries[i];
        library.name = names[i];
        const std::string path = folder + "/" + names[i];
        SPluginInfo info;
        std::string failure;
        // The stamp is read before the probe. If the file is replaced in between, the result is
        // stored under the old stamp and does not match the next time. A file without a stamp is
        // still probed, so that the result can say what is wrong.
        if (!ReadLibraryStamp(path, stamps[i]) || !cache.Find(names[i], stamps[i], info, failure)) {
            unknown.push_back(path);
            unknownAt.push_back(i);
            continue;
        }
        library.cached = true;
        library.result = failure.empty()
                             ? SProbeResult{SProbeResult::EKind::Answered, {}, info, false}
                             : SProbeResult{SProbeResult::EKind::Failed, failure, {}, true};
    }
    // With nothing unknown, this returns at once and no program is started.
    const std::vector<SProbeResult> probed = ProbeLibraries(unknown);
    for (std::size_t j = 0; j < probed.size(); ++j)
        libraries[unknownAt[j]].result = probed[j];
    // Cached results are put back too, because Save writes only what was put during this run.
    // Libraries no longer among the names drop out that way. NotLoadable and NoSymbol are not
    // stored, so those libraries are asked again each time.
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        const SProbeResult& result = libraries[i].result;
        if (result.kind == SProbeResult::EKind::Answered)
            cache.Put(names[i], stamps[i], result.info);
        else if (result.kind == SProbeResult::EKind::Failed && result.lasting)
            cache.PutFailure(names[i], stamps[i], result.reason);
    }
    cache.Save();
    return libraries;
}

// Returns the old value so that a caller can restore it. Anything below one second, zero included,
// becomes one second.
std::chrono::seconds SetPluginProbeTimeout(std::chrono::seconds timeout)
{
    const std::chrono::seconds previous = g_probeTimeout;
    g_probeTimeout = std::max(timeout, std::chrono::seconds(1));
    return previous;
}

// ---------------------------------------------------------------- the cache

namespace {

// A file with another first line is not read, so a change to the line format needs a new header.
const char* const kCacheHeader = "plotara-plugin-cache 2";
constexpr std::size_t kMaxCacheBytes = 1 << 20;

// Names the cache file after its folder and lets ParseCache notice a damaged body. Files already
// written depend on both numbers here: with others they would no longer be found or accepted.
std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Always 16 digits and a terminator, so 255 gives 00000000000000ff. The fixed width matters
// because hashes are compared as text.
std::string Hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// A text that fits in one field of a cache line.
bool Storable(const std::string& text)
{
    return text.find_first_of("\t\n\r") == std::string::npos;
}

// The entries of a cache text, or false when it is not exactly a cache of `folder`: a header,
// the folder, one line per library ("<size> <modified> <changed> <file> <class> <type>
// <version> <description> <failure>", tab-separated; either the class or the failure is empty),
// and
// "end <count> <hash of all before>".
bool ParseCache(const std::string& bytes, const std::string& folder,
                std::map<std::string, SCacheEntry>& entries)
{
    // Finds the last "end ", which must begin a line. The length below leaves out those four
    // characters and the final line feed: "end 2 h" yields "2 h".
    const std::size_t endAt = bytes.rfind("end ", bytes.size() >= 1 ? bytes.size() - 1 : 0);
    if (endAt == std::string::npos || bytes.empty() || bytes.back() != '\n' ||
        (endAt > 0 && bytes[endAt - 1] != '\n'))
        return false;
    const std::string body = bytes.substr(0, endAt);
    std::istringstream last(bytes.substr(endAt + 4, bytes.size() - endAt - 5));
    std::string count;
    std::string hash;
    std::string rest;
    // Exactly two words may follow "end", and the hash must match everything before that line, so
    // a truncated or altered file is refused as a whole.
    if (!(last >> count >> hash) || (last >> rest) || hash != Hex(Fnv1a(body)))
        return false;

    // The folder is compared in full because the file name holds only its hash, which two folders
    // could share.
    std::istringstream lines(body);
    std::string line;
    if (!std::getline(lines, line) || line != kCacheHeader || !std::getline(lines, line) ||
        line != folder)
        return false;
    std::size_t read = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Keeps empty fields, which a library without a version or description has. The text after
        // the last tab is added below, so nine fields mean eight tabs.
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        SCacheEntry entry;
        if (fields.size() != 9 || !ParseNumber(fields[0], entry.stamp.size) ||
            !ParseNumber(fields[1], entry.stamp.modified) ||
            !ParseNumber(fields[2], entry.stamp.changed) || fields[3].empty() ||
            fields[4].empty() == fields[8].empty())
            return false;
        // The line holds the type before the version, but the struct takes it last, hence the
        // order 4, 6, 7, 5.
        entry.info = SPluginInfo{fields[4], fields[6], fields[7], fields[5]};
        entry.failure = fields[8];
        // A name that occurs twice refuses the whole cache. Entries read so far remain in the map
        // on false, and the constructor clears them.
        if (!entries.emplace(fields[3], entry).second)
            return false;
        ++read;
    }
    return std::to_string(read) == count;
}

} // namespace

// If the folder name cannot be stored or there is no cache folder, m_file stays empty: Find then
// finds nothing and Save does nothing.
CPluginCache::CPluginCache(const std::string& folder) : m_folder(folder)
{
    std::string dir;
    if (!Storable(folder) || !Platform::UserCacheFolder(dir))
        return;
    m_file = dir + "/plotara/plugins/" + Hex(Fnv1a(folder));

    // Only the user's own file that nobody else may write.
    struct stat st {};
    if (::lstat(m_file.c_str(), &st) != 0)
        return;
    // lstat does not follow links, so a link counts as not regular and is refused. Save remembers
    // this and replaces the file even when the entries are equal.
    m_refused = !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
                (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    std::string bytes;
    if (m_refused || !Platform::ReadWholeFile(m_file, bytes, kMaxCacheBytes) ||
        !ParseCache(bytes, folder, m_read))
        m_read.clear();
}

// Looks only at what was read or last saved; a Put is not visible here until Save succeeds. A
// different stamp counts as no entry. On true, a non-empty failure means that info holds no
// answer.
bool CPluginCache::Find(const std::string& name, const SLibraryStamp& stamp, SPluginInfo& info,
                        std::string& failure) const
{
    const auto it = m_read.find(name);
    if (it == m_read.end() || !(it->second.stamp == stamp))
        return false;
    info = it->second.info;
    failure = it->second.failure;
    return true;
}

// Text with a tab or line break would split its line and spoil the whole file, so such a library
// is left out and probed again next time. The class name must not be empty because ParseCache
// takes an empty one as a failure entry.
void CPluginCache::Put(const std::string& name, const SLibraryStamp& stamp,
                       const SPluginInfo& info)
{
    if (!name.empty() && !info.className.empty() && Storable(name) &&
        Storable(info.className) && Storable(info.version) && Storable(info.description) &&
        Storable(info.type))
        m_used[name] = SCacheEntry{stamp, info, {}};
}

// The reason is required for the same rule: an entry with neither class nor failure would make
// ParseCache refuse the file. A later call for the same name replaces the entry.
void CPluginCache::PutFailure(const std::string& name, const SLibraryStamp& stamp,
                              const std::string& reason)
{
    if (!name.empty() && !reason.empty() && Storable(name) && Storable(reason))
        m_used[name] = SCacheEntry{stamp, {}, reason};
}

// Writes nothing when the entries are those already in the file, which is the usual case for an
// unchanged folder.
void CPluginCache::Save()
{
    if (m_file.empty() || (m_used == m_read && !m_refused))
        return;
    // The map is ordered by name, so equal entries give equal text. The field order must match the
    // one ParseCache reads.
    std::string body = std::string(kCacheHeader) + "\n" + m_folder + "\n";
    for (const auto& [name, entry] : m_used)
        body += std::to_string(entry.stamp.size) + "\t" + std::to_string(entry.stamp.modified) +
                "\t" + std::to_string(entry.stamp.changed) + "\t" + name + "\t" +
                entry.info.className + "\t" + entry.info.type + "\t" + entry.info.version + "\t" +
                entry.info.description + "\t" + entry.failure + "\n";
    // The hash covers the header, the folder and the entries, but not the end line itself.
    const std::string text =
        body + "end " + std::to_string(m_used.size()) + " " + Hex(Fnv1a(body)) + "\n";

    // A new file of this user's own takes the name: whatever was there (a link, another
    // owner's file) is replaced, never written through or kept.
    Platform::MakePrivateFolders(m_file.substr(0, m_file.rfind('/')));
    // m_read follows only after a successful write. After a failure it still differs, so another
    // Save tries again.
    if (Platform::ReplaceWithOwnFile(m_file, text) == 0) {
        m_read = m_used;
        m_refused = false;
    }
}

} // namespace Platform
