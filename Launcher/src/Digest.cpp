#include "Digest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "FlowCore/CommonLib.h"
#include "OrbelanCommon/GostHash.h"

namespace Launcher {

namespace {

// Whether a file of that upper-cased relative name counts: libraries ("DLL", "BPL", "SO"), packed
// schemes ("QMZ", "QSZ"), and the versioned files of shared libraries ("LIBX.SO.1.0.0").
bool Counted(const std::string& g)
{
    const std::size_t cut = g.find_last_of(".\\");
    const std::string ext =
        cut == std::string::npos ? g : (g[cut] == '\\' ? "" : g.substr(cut + 1));
    if (ext == "DLL" || ext == "BPL" || ext == "QMZ" || ext == "QSZ" || ext == "SO")
        return true;
    const std::size_t so = g.rfind(".SO.");
    if (so == std::string::npos)
        return false;
    const std::string version = g.substr(so + 4);
    return !version.empty() && version[0] >= '0' && version[0] <= '9' &&
           version.find_first_not_of("0123456789.") == std::string::npos;
}

struct Walk {
    PLCore::gost_hash_ctx* ctx;
    const std::function<bool()>& shouldStop;
    // The program folder with its links resolved: links to files in it are not followed.
    std::string realRoot;
    bool stopped = false;

    bool Stop()
    {
        if (!stopped && shouldStop && shouldStop())
            stopped = true;
        return stopped;
    }

    // The file's bytes, in blocks of 512; nothing when it cannot be opened.
    void AddFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat info {};
        // Only regular files: a pipe or a device would never end.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            std::uint8_t block[512];
            for (;;) {
                if (Stop())
                    break;
                const ssize_t n = ::read(fd, block, sizeof block);
                if (n <= 0)
                    break;
                PLCore::hash_block(ctx, block, static_cast<unsigned>(n));
            }
        }
        ::close(fd);
    }

    // Whether a symbolic link stands for a library file of its own: one outside the program
    // folder. A link to a file inside it (a development link "libX.so" to "libX.so.1.0.0") is
    // that file again, which counts under its own name; a dangling link is no file.
    bool LinkCounts(const std::string& path) const
    {
        char* target = ::realpath(path.c_str(), nullptr);
        if (!target)
            return false;
        const std::string resolved = target;
        std::free(target);
        struct stat info {};
        if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        return resolved.compare(0, realRoot.size() + 1, realRoot + "/") != 0;
    }

    void AddTree(const std::string& root, const std::string& relativePath, const std::string& prefix)
    {
        const std::string folder = relativePath.empty() ? root : root + "/" + relativePath;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        struct Entry {
            std::string upper;
            std::string name;
        };
        std::vector<Entry> entries;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.')
                continue;   // ".", ".." and hidden entries
            std::string upper = name;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            entries.push_back({std::move(upper), name});
        }
        ::closedir(dir);
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.upper != b.upper ? a.upper < b.upper : a.name < b.name;
        });
        for (const Entry& e : entries) {
            if (Stop())
                return;
            const std::string relative = relativePath.empty() ? e.name : relativePath + "/" + e.name;
            const std::string path = root + "/" + relative;
            struct stat link {};
            if (::lstat(path.c_str(), &link) != 0)
                continue;
            if (S_ISDIR(link.st_mode)) {
                AddTree(root, relative, prefix + e.upper + "\\");
                continue;
            }
            // Links to folders, pipes, devices and sockets do not count.
            if (S_ISLNK(link.st_mode) ? !LinkCounts(path) : !S_ISREG(link.st_mode))
                continue;
            const std::string g = prefix + e.upper;
            if (!Counted(g))
                continue;
            PLCore::hash_block(ctx, reinterpret_cast<const std::uint8_t*>(g.c_str()),
                               static_cast<unsigned>(g.size() + 1));
            AddFile(path);
        }
    }
};

} // namespace

std::string IdentificationDigest(const std::string& programPath, const std::function<bool()>& shouldStop)
{
    PLCore::gost_hash_ctx ctx{};
    if (PLCore::init_gost_hash_ctx(&ctx, nullptr) == 0)
        return {};
    PLCore::start_hash(&ctx);
    const std::size_t slash = programPath.find_last_of('/');
    std::string root = slash == std::string::npos ? "." : programPath.substr(0, slash);
    if (root.empty())
        root = "/";
    char* realRoot = ::realpath(root.c_str(), nullptr);
    Walk walk{&ctx, shouldStop, realRoot ? std::string(realRoot) : root};
    std::free(realRoot);
    if (walk.realRoot == "/")
        walk.realRoot.clear();   // "/" + "/" would match nothing
    walk.AddFile(programPath);
    walk.AddTree(root, "", "");
    std::uint8_t d[32];
    PLCore::finish_hash(&ctx, d);
    PLCore::done_gost_hash_ctx(&ctx);
    if (walk.stopped)
        return {};
    for (int i = 0; i < 8; ++i)
        d[i] = static_cast<std::uint8_t>(d[i] ^ d[i + 8] ^ d[i + 16] ^ d[i + 24]);
    char text[16] = {};
    FlowCore::conv_to_alphanumeric(d, 8, text);
    return text;
}

CHashThread::CHashThread(std::string programPath, QObject* context,
                         std::function<void(std::string)> onDone)
    : m_programPath(std::move(programPath)), m_context(context), m_onDone(std::move(onDone))
{
}

CHashThread::~CHashThread()
{
    ThreadStop(10000);
    // Nothing this object owns goes while a worker given up after the time-out still runs.
    ThreadJoinAbandoned();
}

std::string CHashThread::Digest() const
{
    std::lock_guard lock(m_mutex);
    return m_digest;
}

void CHashThread::ThreadCycle()
{
    if (GetStopEvent().Wait(500) || ThreadShouldStop())
        return;
    const std::string digest = IdentificationDigest(m_programPath, [this] { return ThreadShouldStop(); });
    if (ThreadShouldStop())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_digest = digest;
    }
    if (m_context && m_onDone)
        QMetaObject::invokeMethod(m_context, [done = m_onDone, digest] { done(digest); },
                                  Qt::QueuedConnection);
}

} // namespace Launcher
