/*
 * Maps class ids to either a factory in this process or a program to start, and creates objects
 * from them. The table in memory is filled by the register calls and, on first use of instance(),
 * from a per-user text file with one tab-separated line per class. Saving and removing records
 * changes that file only, not the table of a running process. createInstance() calls the factory
 * when there is one; otherwise it connects to the class's socket, starting the program if nobody
 * answers.
 */
#include "Platform/AutomationRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/Files.h"
#include "Platform/Paths.h"

extern char** environ;

namespace Platform {

namespace {

// Compares without regard to case for the letters A to Z only, independent of the locale:
// "App.Doc" equals "app.doc", while bytes outside ASCII must match exactly.
bool SameProgId(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Starts `program` with `arguments` in a session of its own; no shell is involved.
bool Launch(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid)
{
    // The pointers borrow from program and arguments, which outlive the spawn. The array starts
    // with the program itself and must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t files;
    if (posix_spawnattr_init(&attr) != 0)
        return false;
    if (posix_spawn_file_actions_init(&files) != 0) {
        posix_spawnattr_destroy(&attr);
        return false;
    }
    // A server has no input of its client's; its output still goes where the client's goes.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // Descriptor 0 is opened on /dev/null in the child only; the caller's own input is untouched.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

// A started server outlives this call; its exit status is collected when it ends.
void ReapLater(pid_t pid)
{
    // Without a wait the ended child would stay a zombie for as long as this process runs. The
    // thread is detached because the server may run for hours; it captures only the pid, so it
    // depends on no object's lifetime.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

ClassRegistry& ClassRegistry::instance()
{
    // The lambda runs once, under the language's guard for static initialisation, so other threads
    // wait until the file has been loaded. Nothing called from loadPersistent() may call
    // instance(), as that would re-enter the initialisation.
    static ClassRegistry& registry = [] () -> ClassRegistry& {
        static ClassRegistry made;
        made.loadPersistent();
        return made;
    }();
    return registry;
}

std::size_t ClassRegistry::loadPersistent()
{
    // Each record is registered under its own lock and replaces what the class id had before. If
    // the file names a class twice the later line wins, yet both count in the result.
    const std::vector<LocalServerRecord> records = LoadLocalServers();
    for (const LocalServerRecord& r : records)
        registerLocalServer(r.clsid, r.progId, r.program, r.arguments);
    return records.size();
}

std::string LocalServerFile()
{
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as the file would then depend on the current folder.
    // With neither variable nor home folder the result is empty, which reading takes as no file
    // and writing as an error.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        base = data;
    else if (const std::string home = HomeFolder(); !home.empty())
        base = home + "/.local/share";
    else
        return {};
    return base + "/plotara/automation/classes";
}

namespace {

// Far beyond any real registration file (one short line per class).
constexpr std::size_t kMaxRegistrationBytes = std::size_t(1) << 20;

// Keeps empty fields, so positions stay fixed: "id", tab, tab, "prog" gives three fields with an
// empty second one. An empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Tabs part the fields and line feeds part the records, so a field holding one would be read back
// as something else. There is no escaping.
bool FieldOk(const std::string& field)
{
    return field.find_first_of("\t\r\n") == std::string::npos;
}

// Sets the reason a caller asked for: what failed, on the file.
HRESULT Refuse(HRESULT hr, std::string* reason, const std::string& file, const std::string& what)
{
    if (reason)
        *reason = file.empty() ? what : file + ": " + what;
    return hr;
}

// Replaces the whole file: the text goes to a temporary file in the same folder, is flushed, and
// is then renamed over the old one. A reader sees the old or the new contents but not a part, and
// a failed write leaves the old file as it was.
HRESULT WriteLocalServers(const std::vector<LocalServerRecord>& records, std::string* reason)
{
    namespace fs = std::filesystem;
    const std::string file = LocalServerFile();
    if (file.empty())
        return Refuse(E_FAIL, reason, file, "no home folder for the registration file");
    // Failures here are not reported on their own; if the folder is missing, opening the temporary
    // file fails and gives the reason.
    const fs::path folder = fs::path(file).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, ec);
    std::string text;
    for (const LocalServerRecord& r : records) {
        text += r.clsid.toString() + "\t" + r.progId + "\t" + r.program;
        for (const std::string& a : r.arguments)
            text += "\t" + a;
        text += "\n";
    }
    const std::string temporary = file + ".new." + std::to_string(::getpid());
    // The process id keeps two writing processes off each other's temporary file. O_TRUNC reuses
    // one left by an earlier process with the same id, and O_NOFOLLOW refuses a symbolic link in
    // its place.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Refuse(E_FAIL, reason, temporary, std::string("cannot be created: ") + std::strerror(errno));
    std::size_t written = 0;
    // write() may take only part of the text or be interrupted by a signal, so it goes on from
    // what has been written.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that after a crash the final name does not stand for contents
    // that never reached the disk.
    const bool ok = written == text.size() && ::fsync(fd) == 0;
    // Kept now because close() may change errno. If the write went well and the rename failed, the
    // rename's errno is used instead.
    const int writeError = errno;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = ok ? errno : writeError;
        ::unlink(temporary.c_str());
        return Refuse(E_FAIL, reason, file,
                      std::string("cannot be written: ") + std::strerror(error));
    }
    return S_OK;
}

// Reads the records of the registration file. The file names programs that are started as this
// user, so it is read only when it is a regular file of this user that nobody else may write,
// and only up to a bound no real registration comes near. S_OK also when there is no file;
// E_ACCESSDENIED for a file that is not to be trusted; E_FAIL when it cannot be read.
HRESULT ReadLocalServers(std::vector<LocalServerRecord>& records, std::string* reason = nullptr)
{
    records.clear();
    const std::string file = LocalServerFile();
    if (file.empty())
        return S_OK;
    std::string text;
    int error = 0;
    if (!ReadOwnFile(file, text, kMaxRegistrationBytes, &error)) {
        if (error == ENOENT)
            return S_OK;
        if (error == EPERM)
            return Refuse(E_ACCESSDENIED, reason, file,
                          "refused: not a file of this user's own that only this user may write");
        return Refuse(error == EACCES ? E_ACCESSDENIED : E_FAIL, reason, file,
                      std::string("cannot be read: ") + std::strerror(error));
    }
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line counts even without a line feed at its end.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> fields = SplitTabs(line);
        // Id, ProgID and program must be there; arguments may follow. Lines that do not fit are
        // skipped rather than failing the file, and are gone once the file is next written.
        if (fields.size() < 3)
            continue;
        const std::optional<Guid> clsid = Guid::parse(fields[0]);
        if (!clsid || fields[2].empty())
            continue;
        records.push_back({*clsid, fields[1], fields[2], std::vector<std::string>(fields.begin() + 3, fields.end())});
    }
    return S_OK;
}

} // namespace

// A file that is refused or unreadable counts as having no records. Saving and removing do not use
// this function, because they must stop on such a failure instead of writing a new file over it.
std::vector<LocalServerRecord> LoadLocalServers()
{
    std::vector<LocalServerRecord> records;
    if (Failed(ReadLocalServers(records)))
        records.clear();
    return records;
}

HRESULT SaveLocalServer(const LocalServerRecord& record, std::string* reason)
{
    if (!FieldOk(record.progId) || !FieldOk(record.program) || record.program.empty() ||
        !std::all_of(record.arguments.begin(), record.arguments.end(), FieldOk))
        return Refuse(E_INVALIDARG, reason, {}, "a field holds a tab or a line break");
    std::vector<LocalServerRecord> records;
    if (const HRESULT hr = ReadLocalServers(records, reason); Failed(hr))
        return hr;
    // The program refreshes its record at every start: an unchanged record is not written again
    // (a whole-file replace with its flush costs a start more than everything else it does).
    if (!records.empty()) {
        // Only the last record is compared, and it must be the class's sole one. With records A,
        // B, saving B unchanged writes nothing, while saving A writes B, A.
        const LocalServerRecord& last = records.back();
        if (last.clsid == record.clsid && last.progId == record.progId &&
            last.program == record.program && last.arguments == record.arguments &&
            std::count_if(records.begin(), records.end(),
                          [&](const LocalServerRecord& r) { return r.clsid == record.clsid; }) == 1)
            return S_OK;
    }
    // Erasing every record of the class first leaves exactly one for it afterwards, at the end of
    // the file.
    std::erase_if(records, [&](const LocalServerRecord& r) { return r.clsid == record.clsid; });
    records.push_back(record);
    return WriteLocalServers(records, reason);
}

HRESULT RemoveLocalServer(const Guid& clsid, std::string* reason)
{
    std::vector<LocalServerRecord> records;
    if (const HRESULT hr = ReadLocalServers(records, reason); Failed(hr))
        return hr;
    // S_FALSE tells that the class had no record; the file is then left untouched.
    if (std::erase_if(records, [&](const LocalServerRecord& r) { return r.clsid == clsid; }) == 0)
        return S_FALSE;
    return WriteLocalServers(records, reason);
}

void ClassRegistry::registerInProc(const Guid& clsid, std::string progId, ClassFactory factory)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier entry, also one for a local server. The filled factory is what later
    // marks the class as in-process.
    m_classes[clsid] = Entry{std::move(progId), std::move(factory), {}, {}};
}

void ClassRegistry::registerLocalServer(const Guid& clsid, std::string progId, std::string program,
                                        std::vector<std::string> arguments)
{
    std::lock_guard lock(m_mutex);
    // The empty factory sends createInstance() to createLocal(). Nothing is started until an
    // object is asked for.
    m_classes[clsid] = Entry{std::move(progId), {}, std::move(program), std::move(arguments)};
}

void ClassRegistry::unregisterClass(const Guid& clsid)
{
    std::lock_guard lock(m_mutex);
    m_classes.erase(clsid);
}

HRESULT ClassRegistry::clsidFromProgId(std::string_view progId, Guid& clsid) const
{
    std::lock_guard lock(m_mutex);
    // A linear search, as the table is keyed by class id. If two classes share a ProgID, the first
    // one met is returned; clsid is left alone when none matches.
    for (const auto& c : m_classes) {
        if (SameProgId(c.second.progId, progId)) {
            clsid = c.first;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

HRESULT ClassRegistry::progIdFromClsid(const Guid& clsid, std::string& progId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_classes.find(clsid);
    if (it == m_classes.end())
        return REGDB_E_CLASSNOTREG;
    progId = it->second.progId;
    return S_OK;
}

void ClassRegistry::setStartTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_mutex);
    m_startTimeout = timeout;
}

HRESULT ClassRegistry::createInstance(const Guid& clsid, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Copied so the lock can be dropped before the factory or a server start runs. The factory may
    // then use the registry itself, and unregistering the class meanwhile does not pull the entry
    // away.
    Entry entry;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_classes.find(clsid);
        if (it == m_classes.end())
            return REGDB_E_CLASSNOTREG;
        entry = it->second;
    }
    if (!entry.factory)
        return createLocal(clsid, entry, iid, object);
    Ptr<IUnknown> made;
    const HRESULT hr = GuardedCall(Guid{}, entry.progId, [&] { return entry.factory(made); });
    if (Failed(hr))
        return hr;
    // A factory may report success and still hand back nothing; that becomes an error, so the
    // caller does not get S_OK with a null object.
    return made ? made->QueryInterface(iid, object) : E_UNEXPECTED;
}

// Tries a server that is already running first and starts the program only when that fails. It
// then polls until the class's socket accepts a connection or the time is up.
HRESULT ClassRegistry::createLocal(const Guid& clsid, const Entry& entry, const Guid& iid, void** object)
{
    std::string path;
    HRESULT hr = ClassSocketPath(clsid, path);
    if (Failed(hr))
        return hr;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard lock(m_mutex);
        timeout = m_startTimeout;
    }
    AutomationClient client;
    if (Failed(client.connect(path, timeout))) {
        pid_t pid = 0;
        if (!Launch(entry.program, entry.arguments, pid))
            return CO_E_SERVER_EXEC_FAILURE;
        using clock = std::chrono::steady_clock;
        // Counted from the launch, so time spent on the first attempt is not taken from what the
        // new server gets.
        const auto deadline = clock::now() + timeout;
        bool up = false;
        bool reaped = false;
        while (!up && clock::now() < deadline) {
            int status = 0;
            // WNOHANG only looks whether the program has ended. Once collected, its pid must not
            // be waited for again, since the system may give it to another process; reaped guards
            // this here and at ReapLater().
            if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                // A program that failed to run gives up at once; one that handed over to a
                // process of its own is waited for.
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    return CO_E_SERVER_EXEC_FAILURE;
            }
            // The cast rounds down, so 0.4 ms left would become 0; at least 1 ms is passed on.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            up = Succeeded(client.connect(path, std::max(left, std::chrono::milliseconds(1))));
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Done on a timeout too: the program is not killed and may still come up, so its exit has
        // to be collected either way.
        if (!reaped)
            ReapLater(pid);
        if (!up)
            return CO_E_SERVER_EXEC_FAILURE;
    }
    return client.createInstance(clsid, iid, object);
}

} // namespace Platform
