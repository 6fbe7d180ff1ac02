/*
 * Offers registered classes to other processes of the same user over a Unix socket. start() binds
 * the socket, makes one symbolic link per class that leads to it, and runs a housekeeping thread
 * that accepts clients and watches their output. Each client becomes a ServerConnection, which
 * calls back into Impl::create() for new objects and pokes a pipe to wake the thread. stop()
 * undoes this in order: thread, links, connections, pipe. The lists of classes, links and
 * connections are shared between threads under one mutex.
 */
#include "Platform/AutomationRemote.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <algorithm>
#include <list>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "Platform/UiDispatcher.h"
#include "ServerConnection.h"

namespace Platform {

using detail::ServerConnection;

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    // One byte must stay for the closing null, which the cleared structure supplies; a path that
    // exactly fills sun_path is refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, path.size());
    return true;
}

std::string ReadLink(const std::string& path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    // readlink() adds no closing null, so the length comes from its result. An empty string means
    // no link, or one that cannot be read.
    return n > 0 ? std::string(target, std::size_t(n)) : std::string();
}

} // namespace

// Wakes the housekeeping thread. Connections keep it, so that one that ends late pokes a pipe
// that is still open (and read by nobody).
struct WakePipe {
    int fd[2] = {-1, -1};
    WakePipe()
    {
        if (::pipe2(fd, O_CLOEXEC | O_NONBLOCK) != 0)
            fd[0] = fd[1] = -1;
    }
    ~WakePipe()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    bool ok() const { return fd[0] >= 0; }
    void poke()
    {
        const char byte = 1;
        // A failed write needs no care: if the pipe is full, bytes are already waiting and the
        // reader wakes anyway.
        [[maybe_unused]] const ssize_t w = ::write(fd[1], &byte, 1);
    }
    void drain()
    {
        char bytes[64];
        // Empties the pipe, so many pokes cause one round. It ends because the pipe is
        // non-blocking and read() fails once nothing is left.
        while (::read(fd[0], bytes, sizeof bytes) > 0) {
        }
    }
};

struct AutomationServer::Impl {
    Options options;
    std::string path;
    int listenFd = -1;
    std::shared_ptr<WakePipe> wake;
    std::thread housekeeper;
    std::atomic<bool> started{false};
    std::atomic<bool> stopping{false};

    // Guards connections, classes and classLinks. linkClass(), unlinkClass() and reapFinished()
    // expect it to be held already, while create() and serve() take it themselves.
    mutable std::mutex mutex;
    std::list<std::shared_ptr<ServerConnection>> connections;
    std::unordered_map<Guid, ClassFactory, GuidHash> classes;
    std::unordered_map<Guid, std::string, GuidHash> classLinks;  // class id -> link made
    std::atomic<std::size_t> refused{0};

    HRESULT create(const Guid& clsid, Ptr<IDispatch>& object)
    {
        // The factory is copied and called without the lock, so it may register or revoke classes
        // itself.
        ClassFactory factory;
        {
            std::lock_guard lock(mutex);
            const auto it = classes.find(clsid);
            if (it == classes.end())
                return REGDB_E_CLASSNOTREG;
            factory = it->second;
        }
        Ptr<IUnknown> made;
        const HRESULT hr = factory(made);
        if (Failed(hr))
            return hr;
        return made ? Query(made, object) : E_UNEXPECTED;
    }

    HRESULT linkClass(const Guid& clsid)
    {
        std::string name;
        HRESULT hr = ClassSocketPath(clsid, name);
        if (Failed(hr))
            return hr;
        // Made beside and renamed over, so a client never sees a half-made link.
        const std::string tmp = name + ".tmp" + std::to_string(::getpid());
        ::unlink(tmp.c_str());
        // The link leads from the class's name to this server's socket, so a client needs only the
        // class id. rename() replaces a link left by another server, which makes the latest server
        // the one that is found.
        if (::symlink(path.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), name.c_str()) != 0) {
            ::unlink(tmp.c_str());
            return E_ACCESSDENIED;
        }
        classLinks[clsid] = name;
        return S_OK;
    }

    void unlinkClass(const Guid& clsid)
    {
        const auto it = classLinks.find(clsid);
        if (it == classLinks.end())
            return;
        // Another server may have taken the name over meanwhile.
        if (ReadLink(it->second) == path)
            ::unlink(it->second.c_str());
        classLinks.erase(it);
    }

    void reapFinished()
    {
        for (auto it = connections.begin(); it != connections.end();) {
            // erase() returns the next element, so the iterator is moved on only when nothing was
            // erased.
            if ((*it)->done())
                it = connections.erase(it);
            else
                ++it;
        }
    }

    void serve(int fd)
    {
        // The wake callback owns a share of the pipe, but the create callback holds a bare pointer
        // to this Impl, which must therefore outlive the requests it serves.
        auto c = std::make_shared<ServerConnection>(
            fd, ServerConnection::Limits{options.maxQueuedBytes, options.stallLimit},
            [this](const Guid& clsid, Ptr<IDispatch>& object) { return create(clsid, object); },
            UiDispatcher::current(), [wake = wake] { wake->poke(); });
        std::lock_guard lock(mutex);
        connections.push_back(c);
        c->start();
    }

    void accept()
    {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // When descriptors or memory run out, the client stays in the queue and poll() would
            // report it again at once. The pause keeps the thread from spinning until something is
            // freed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return;
        }
        PeerCredentials peer;
        // A callback in the options takes the place of the system's answer; the user check below
        // applies to both.
        const bool known = options.credentials ? options.credentials(fd, peer) : ReadPeerCredentials(fd, peer);
        if (!known || !PeerAllowed(peer, ::geteuid())) {
            ::close(fd);
            ++refused;
            return;
        }
        serve(fd);
    }

    // The housekeeping thread: accepts clients, sends the output that waits for clients to read,
    // disconnects those that stall, and lets go of ended connections. The UI thread serves the
    // connections themselves.
    void housekeeping()
    {
        using Clock = ServerConnection::Clock;
        std::vector<pollfd> fds;
        // Holding the connections here keeps them alive during poll(), which runs without the
        // lock.
        std::vector<std::shared_ptr<ServerConnection>> waiting;  // output queued, in fds from 2 on
        for (;;) {
            // Rebuilt each round with fixed places: 0 is the listening socket, 1 the wake pipe.
            // The code after poll() relies on this.
            fds.assign({{listenFd, POLLIN, 0}, {wake->fd[0], POLLIN, 0}});
            waiting.clear();
            std::optional<Clock::time_point> next;
            {
                std::lock_guard lock(mutex);
                reapFinished();
                const auto now = Clock::now();
                for (const auto& c : connections) {
                    // Sends what it can and returns a deadline only when there is something to
                    // wait for. A connection without one is left out of poll(), as a writable
                    // socket would wake the thread all the time.
                    const auto deadline = c->serviceOutput(now);
                    const int fd = deadline ? c->queuedOutputFd() : -1;
                    if (fd < 0)
                        continue;
                    fds.push_back({fd, POLLOUT, 0});
                    waiting.push_back(c);
                    // The earliest deadline decides how long poll() may sleep.
                    next = next ? std::min(*next, *deadline) : *deadline;
                }
            }
            // Without a deadline poll() waits until something happens. Otherwise the time is
            // rounded up, so 0.3 ms becomes 1 rather than 0 and the loop does not spin; a deadline
            // already past gives 0.
            int timeout = -1;
            if (next)
                timeout = int(std::clamp<long long>(
                    std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count(), 0, 1 << 30));
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN) {
                // Drained before stopping is read. stop() sets the flag before it pokes, so a poke
                // that comes after the draining stays in the pipe and wakes the next round.
                wake->drain();
                if (stopping.load(std::memory_order_acquire))
                    return;
            }
            if (fds[0].revents & POLLIN)
                accept();
            // Sockets with room are served, and stalls judged, at the top of the loop.
        }
    }
};

AutomationServer::AutomationServer() : AutomationServer(Options{}) {}

AutomationServer::AutomationServer(Options options) : m(std::make_unique<Impl>())
{
    m->options = std::move(options);
}

// The thread uses Impl through a bare pointer, and destroying a joinable std::thread ends the
// program, so it must be stopped first.
AutomationServer::~AutomationServer()
{
    stop();
}

HRESULT AutomationServer::start()
{
    // A second start changes nothing and says so with S_FALSE.
    if (m->started)
        return S_FALSE;
    m->path = m->options.socketPath;
    if (m->path.empty()) {
        std::string dir;
        const HRESULT hr = AutomationRuntimeDir(dir);
        if (Failed(hr))
            return hr;
        // The process id gives each server process its own default name; two servers in one
        // process need socketPath set for at least one of them.
        m->path = dir + "/server-" + std::to_string(::getpid());
    }
    // Bound under a temporary name, restricted, listening, and only then given its name: a
    // client that finds the socket can use it.
    const std::string tmp = m->path + ".tmp";
    sockaddr_un addr;
    // The temporary name is the longer one, by four characters, so the final path fits as well.
    if (!FillAddress(tmp, addr))
        return E_INVALIDARG;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return E_FAIL;
    ::unlink(tmp.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(tmp.c_str(), 0600) != 0 || ::listen(fd, 16) != 0 ||
        ::rename(tmp.c_str(), m->path.c_str()) != 0) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return E_ACCESSDENIED;
    }
    m->wake = std::make_shared<WakePipe>();
    if (!m->wake->ok()) {
        ::close(fd);
        ::unlink(m->path.c_str());
        return E_FAIL;
    }
    m->listenFd = fd;
    m->started = true;
    m->stopping = false;
    {
        // Links classes registered before the start; later ones are linked by registerClass(). It
        // comes after the rename, so the links lead to a socket that already listens.
        std::lock_guard lock(m->mutex);
        for (const auto& c : m->classes)
            m->linkClass(c.first);
    }
    // Started last, because the thread reads listenFd and wake without a lock.
    m->housekeeper = std::thread([impl = m.get()] { impl->housekeeping(); });
    return S_OK;
}

// Does nothing when the server is not running, so it may be called again, as the destructor does
// after an explicit stop.
void AutomationServer::stop()
{
    if (!m->started)
        return;
    m->started = false;
    m->stopping = true;
    m->wake->poke();
    // Joined before the listening socket is closed, so the thread cannot poll or accept on a
    // number that has been given to another file.
    m->housekeeper.join();
    ::close(m->listenFd);
    m->listenFd = -1;
    {
        std::lock_guard lock(m->mutex);
        // The ids are copied first because unlinkClass() erases from the very map the loop would
        // be walking.
        std::vector<Guid> linked;
        for (const auto& l : m->classLinks)
            linked.push_back(l.first);
        for (const Guid& g : linked)
            m->unlinkClass(g);
        for (auto& c : m->connections)
            c->shutdown();
    }
    ::unlink(m->path.c_str());
    // Each connection releases its objects on the UI thread before it ends.
    PumpUntil(
        [this] {
            // Locked only for each check, not for the whole wait, so a connection that still calls
            // create() can get the mutex. The wait ends after 60 seconds at the latest.
            std::lock_guard lock(m->mutex);
            for (const auto& c : m->connections)
                if (!c->done())
                    return false;
            return true;
        },
        std::chrono::seconds(60));
    // Moved to a local list so that the connections are let go without the mutex held.
    std::list<std::shared_ptr<ServerConnection>> connections;
    {
        std::lock_guard lock(m->mutex);
        connections.swap(m->connections);
    }
    connections.clear();
    // Drops only the server's share; a connection still held elsewhere keeps the pipe open.
    m->wake.reset();
}

HRESULT AutomationServer::registerClass(const Guid& clsid, ClassFactory factory)
{
    if (!factory)
        return E_INVALIDARG;
    std::lock_guard lock(m->mutex);
    // Replaces an earlier factory for the class. On a running server the result is that of making
    // the link; the class stays registered even if that fails.
    m->classes[clsid] = std::move(factory);
    return m->started ? m->linkClass(clsid) : S_OK;
}

void AutomationServer::revokeClass(const Guid& clsid)
{
    std::lock_guard lock(m->mutex);
    // Affects later requests only: a create() that has already copied the factory still finishes.
    m->classes.erase(clsid);
    m->unlinkClass(clsid);
}

const std::string& AutomationServer::socketPath() const
{
    // Empty until the first start, and kept after a stop. It is a reference to the member, so a
    // later start may change what it shows.
    return m->path;
}

std::size_t AutomationServer::connectionCount() const
{
    std::lock_guard lock(m->mutex);
    std::size_t n = 0;
    for (const auto& c : m->connections)
        n += c->done() ? 0 : 1;
    return n;
}

std::size_t AutomationServer::refusedCount() const
{
    return m->refused.load();
}

std::size_t AutomationServer::exportedObjectCount() const
{
    std::lock_guard lock(m->mutex);
    std::size_t n = 0;
    for (const auto& c : m->connections)
        n += c->exportedCount();
    return n;
}

} // namespace Platform
