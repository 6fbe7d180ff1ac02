#include "Platform/UiDispatcher.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {

namespace {

std::atomic<UiDispatcher*> g_installed{nullptr};

std::thread::id MainThreadId()
{
    // The main thread's id is recorded when the library is loaded; shared libraries load on the
    // main thread (or on the thread that dlopens them, which then plays that role).
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}
const std::thread::id g_loadThread = MainThreadId();

HeadlessDispatcher& DefaultDispatcher()
{
    static HeadlessDispatcher d(MainThreadId());
    return d;
}

} // namespace

UiDispatcher::~UiDispatcher() = default;

UiDispatcher& UiDispatcher::current()
{
    UiDispatcher* d = g_installed.load(std::memory_order_acquire);
    return d ? *d : DefaultDispatcher();
}

void UiDispatcher::install(UiDispatcher* d)
{
    g_installed.store(d, std::memory_order_release);
}

struct HeadlessDispatcher::Item {
    Task fn;
    bool waited = false;     // a send() waits for it
    bool done = false;       // ran (or was dropped) — guarded by the dispatcher's mutex
    bool ran = false;
};

struct HeadlessDispatcher::Watch {
    WatchId id = 0;
    int fd = -1;
    Task handler;
    std::atomic<bool> active{true};
};

namespace {
int MakeWakeFd()
{
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void Signal(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}
} // namespace

HeadlessDispatcher::HeadlessDispatcher() : m_ui(std::this_thread::get_id()), m_wakeFd(MakeWakeFd()) {}
HeadlessDispatcher::HeadlessDispatcher(std::thread::id uiThread) : m_ui(uiThread), m_wakeFd(MakeWakeFd()) {}

HeadlessDispatcher::~HeadlessDispatcher()
{
    shutdown();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool HeadlessDispatcher::post(Task fn)
{
    auto item = std::make_shared<Item>();
    item->fn = std::move(fn);
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_queue.push_back(std::move(item));
        sleeping = m_sleeping;
    }
    if (sleeping)
        Signal(m_wakeFd);
    wake();
    return true;
}

bool HeadlessDispatcher::send(Task fn)
{
    if (isUiThread()) {
        fn();
        return true;
    }
    auto item = std::make_shared<Item>();
    item->fn = std::move(fn);
    item->waited = true;
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_queue.push_back(item);
        sleeping = m_sleeping;
    }
    if (sleeping)
        Signal(m_wakeFd);
    wake();
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return item->done; });
    return item->ran;
}

int HeadlessDispatcher::pump()
{
    const int count = runQueued();
    return count + (m_hasWatches.load(std::memory_order_acquire) ? serveWatches(0) : 0);
}

int HeadlessDispatcher::runQueued()
{
    int count = 0;
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A throwing task must not leave its sender waiting for ever.
        struct Finish {
            HeadlessDispatcher* self;
            Item* item;
            ~Finish()
            {
                {
                    std::lock_guard lock(self->m_mutex);
                    item->done = true;
                }
                self->m_cv.notify_all();
            }
        } finish{this, item.get()};
        item->fn();
        item->ran = true;
        ++count;
    }
    return count;
}

int HeadlessDispatcher::pumpFor(std::chrono::milliseconds timeout)
{
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    // Posted work runs before the handlers of descriptors that became ready after it came.
    int count = runQueued();
    count += serveWatches(count > 0 ? 0 : int(ms));
    return count + runQueued();
}

int HeadlessDispatcher::serveWatches(int timeoutMs)
{
    // The UI thread's lists are kept between turns so that a turn allocates nothing; a handler
    // that runs the loop again gets lists of its own.
    struct Lists {
        std::vector<pollfd> fds;
        std::vector<std::shared_ptr<Watch>> watched;
    };
    thread_local Lists kept;
    thread_local bool keptInUse = false;
    Lists own;
    const bool useKept = !keptInUse;
    Lists& lists = useKept ? kept : own;
    struct Release {
        bool owned;
        Lists& lists;
        ~Release()
        {
            lists.watched.clear();
            if (owned)
                keptInUse = false;
        }
    } release{useKept, lists};
    keptInUse = true;
    auto& fds = lists.fds;
    auto& watched = lists.watched;
    fds.clear();
    watched.clear();
    bool wait = false;
    {
        std::lock_guard lock(m_mutex);
        wait = timeoutMs != 0 && m_queue.empty() && !m_closed;
        fds.push_back({m_wakeFd, POLLIN, 0});
        for (const auto& w : m_watches) {
            fds.push_back({w->fd, POLLIN, 0});
            watched.push_back(w);
        }
        m_sleeping = wait;
    }
    if (!wait && watched.empty())
        return 0;
    // Without its wake-up descriptor the loop looks for posted work every millisecond.
    const int limit = !wait ? 0 : m_wakeFd >= 0 ? timeoutMs : std::min(timeoutMs, 1);
    const int ready = ::poll(fds.data(), fds.size(), limit);
    if (wait) {
        std::lock_guard lock(m_mutex);
        m_sleeping = false;
    }
    int count = 0;
    if (ready > 0) {
        if (fds[0].revents & POLLIN) {
            std::uint64_t n;
            [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &n, sizeof n);
            // Work posted before the descriptors became ready runs before their handlers.
            count += runQueued();
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                continue;
            // A handler may end any watch, its own too.
            if (!watched[i]->active.load(std::memory_order_acquire))
                continue;
            watched[i]->handler();
            ++count;
        }
    }
    return count;
}

UiDispatcher::WatchId HeadlessDispatcher::watchReadable(int fd, Task onReadable)
{
    auto w = std::make_shared<Watch>();
    w->fd = fd;
    w->handler = std::move(onReadable);
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return 0;
        w->id = m_nextWatch++;
        m_watches.push_back(w);
        m_hasWatches.store(true, std::memory_order_release);
        sleeping = m_sleeping;
    }
    // A loop that waits already looks at the new descriptor too.
    if (sleeping)
        Signal(m_wakeFd);
    return w->id;
}

void HeadlessDispatcher::unwatch(WatchId id)
{
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_watches.begin(), m_watches.end(),
                                     [id](const auto& w) { return w->id == id; });
        if (it == m_watches.end())
            return;
        (*it)->active.store(false, std::memory_order_release);
        m_watches.erase(it);
        m_hasWatches.store(!m_watches.empty(), std::memory_order_release);
        sleeping = m_sleeping;
    }
    if (sleeping)
        Signal(m_wakeFd);
}

bool HeadlessDispatcher::isUiThread() const
{
    return std::this_thread::get_id() == m_ui;
}

void HeadlessDispatcher::shutdown()
{
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (auto& item : m_queue)
            item->done = true;
        m_queue.clear();
        for (auto& w : m_watches)
            w->active.store(false, std::memory_order_release);
        m_watches.clear();
        m_hasWatches.store(false, std::memory_order_release);
        sleeping = m_sleeping;
    }
    m_cv.notify_all();
    if (sleeping)
        Signal(m_wakeFd);
}

std::size_t HeadlessDispatcher::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    UiDispatcher& d = UiDispatcher::current();
    const bool ui = d.isUiThread();
    while (!done()) {
        const auto now = clock::now();
        if (now >= deadline)
            return done();
        const auto slice = std::min<clock::duration>(deadline - now, std::chrono::milliseconds(10));
        if (ui)
            d.pumpFor(std::chrono::duration_cast<std::chrono::milliseconds>(slice) +
                      std::chrono::milliseconds(0));
        else
            std::this_thread::sleep_for(slice);
    }
    return true;
}

} // namespace Platform
