/*
 * Hands tasks to one UI thread: other threads queue them with post or send, and the UI thread runs
 * them when it pumps. HeadlessDispatcher can sleep in epoll on a wake descriptor and the watched
 * ones. Its mutex guards the queue, the watches and the closed and sleeping flags, and is released
 * before a task or handler is called, so these may call back into the dispatcher. After shutdown
 * no new work is accepted, and senders whose tasks were still queued are released.
 */
#include "Platform/UiDispatcher.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <poll.h>
#include <sys/epoll.h>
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
// Forces the id to be recorded at load time; otherwise the first thread to ask would be taken for
// the main one.
const std::thread::id g_loadThread = MainThreadId();

// Built on first use, perhaps on another thread, so it is given the recorded id and not that of
// its creator.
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

// Stores only the pointer, so the object must outlive its use through current(). Null brings the
// default dispatcher back.
void UiDispatcher::install(UiDispatcher* d)
{
    g_installed.store(d, std::memory_order_release);
}

struct HeadlessDispatcher::Item {
    Task fn;
    bool waited = false;     // a send() waits for it
    bool done = false;       // ran (or was dropped) — guarded by the dispatcher's mutex
    // Written without the mutex but before done, which is set under it, so a sender that sees done
    // also sees this.
    bool ran = false;
};

struct HeadlessDispatcher::Watch {
    WatchId id = 0;
    int fd = -1;
    Task handler;
    // Read outside the mutex just before the handler is called, hence atomic.
    std::atomic<bool> active{true};
};

namespace {
int MakeWakeFd()
{
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// An eventfd adds up its writes, so several signals before one read cause a single wake-up.
void Signal(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}
} // namespace

HeadlessDispatcher::HeadlessDispatcher() : HeadlessDispatcher(std::this_thread::get_id()) {}

HeadlessDispatcher::HeadlessDispatcher(std::thread::id uiThread)
    : m_ui(uiThread), m_wakeFd(MakeWakeFd()), m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = 0;  // watches count from 1
    // Without a working wake descriptor a sleeping loop could not be woken, so epoll is given up
    // altogether: serveWatches then falls back to short sleeps and watchReadable returns 0.
    if (m_epoll >= 0 && (m_wakeFd < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &e) != 0)) {
        ::close(m_epoll);
        m_epoll = -1;
    }
}

HeadlessDispatcher::~HeadlessDispatcher()
{
    // Must come before the closes, since it still uses both descriptors.
    shutdown();
    if (m_epoll >= 0)
        ::close(m_epoll);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// True means queued, not run: shutdown may still drop the task.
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
        // Read under the lock that covers the push. Either the loop sees the item before it
        // sleeps, or this sees it sleeping and signals.
        sleeping = m_sleeping;
    }
    if (sleeping)
        Signal(m_wakeFd);
    wake();
    return true;
}

bool HeadlessDispatcher::send(Task fn)
{
    // Queueing here would block the very thread that has to run the task.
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
    // Waits until the UI thread has pumped this item or shutdown has dropped it. The result is
    // false if it was dropped or threw.
    m_cv.wait(lock, [&] { return item->done; });
    return item->ran;
}

int HeadlessDispatcher::pump()
{
    const int count = runQueued();
    return count + serveWatches(0);
}

// Runs until the queue is empty, so tasks posted by these tasks run in the same call.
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
                    // Set under the mutex so that a sender cannot miss the notification between
                    // testing done and going to sleep.
                    item->done = true;
                }
                self->m_cv.notify_all();
            }
        } finish{this, item.get()};
        item->fn();
        // Skipped when the task throws; Finish still releases the sender.
        item->ran = true;
        ++count;
    }
    return count;
}

int HeadlessDispatcher::pumpFor(std::chrono::milliseconds timeout)
{
    // A negative timeout becomes 0, and a huge one is capped so that it fits epoll's int.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    // Posted work runs before the handlers of descriptors that became ready after it came.
    int count = runQueued();
    // Waits only if nothing has run yet, so a caller gets control back soon after work was done.
    count += serveWatches(count > 0 ? 0 : int(ms));
    // Picks up work that came during the wait or was posted by the handlers.
    return count + runQueued();
}

int HeadlessDispatcher::serveWatches(int timeoutMs)
{
    constexpr int kMaxEvents = 64;
    bool wait = false;
    {
        std::lock_guard lock(m_mutex);
        wait = timeoutMs != 0 && m_queue.empty() && !m_closed;
        if (!wait && m_watches.empty())
            return 0;
        // Set under the same lock that found the queue empty, so a later post knows it must
        // signal.
        m_sleeping = wait;
    }
    epoll_event events[kMaxEvents];
    int ready = 0;
    if (m_epoll >= 0) {
        // An error or an interrupted wait gives -1; the loops below then do nothing and the call
        // returns 0.
        ready = ::epoll_wait(m_epoll, events, kMaxEvents, wait ? timeoutMs : 0);
    } else if (wait) {
        // Without epoll the loop looks for posted work every millisecond.
        ::poll(nullptr, 0, std::min(timeoutMs, 1));
    }
    std::shared_ptr<Watch> watched[kMaxEvents];
    int count = 0;
    bool woken = false;
    {
        std::lock_guard lock(m_mutex);
        m_sleeping = false;
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.u64 == 0) {
                woken = true;
            } else if (const auto it = m_watches.find(events[i].data.u64); it != m_watches.end()) {
                // The shared pointer keeps the handler alive even if it is unwatched while
                // running. Ids count upwards, so an event for an ended watch does not find a newer
                // one.
                watched[i] = it->second;
            }
        }
    }
    if (woken) {
        std::uint64_t n;
        // Resets the counter; otherwise the descriptor would stay readable and each later wait
        // would end at once.
        [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &n, sizeof n);
        // Work posted before the descriptors became ready runs before their handlers.
        count += runQueued();
    }
    for (int i = 0; i < ready; ++i) {
        // A handler may end any watch, its own too.
        if (!watched[i] || !watched[i]->active.load(std::memory_order_acquire))
            continue;
        watched[i]->handler();
        ++count;
    }
    return count;
}

// Returns 0 if closed, without epoll, or if epoll refuses the descriptor, for instance one already
// watched. The descriptor stays the caller's to close, and the handler should read from it or it
// will be called again on the next turn.
UiDispatcher::WatchId HeadlessDispatcher::watchReadable(int fd, Task onReadable)
{
    auto w = std::make_shared<Watch>();
    w->fd = fd;
    w->handler = std::move(onReadable);
    std::lock_guard lock(m_mutex);
    if (m_closed || m_epoll < 0)
        return 0;
    w->id = m_nextWatch++;
    // Level-triggered: the loop comes back while there is something to read. A waiting loop
    // sees the new descriptor at once.
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = w->id;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) != 0)
        return 0;
    // The lock is held since before the epoll call, so an event that arrives at once still finds
    // its entry.
    m_watches.emplace(w->id, w);
    return w->id;
}

// Call it before closing the descriptor, which epoll needs for the removal. Unknown ids are
// ignored. From another thread, a handler already past the active check may still be running when
// this returns.
void HeadlessDispatcher::unwatch(WatchId id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_watches.find(id);
    if (it == m_watches.end())
        return;
    it->second->active.store(false, std::memory_order_release);
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->second->fd, nullptr);
    m_watches.erase(it);
}

bool HeadlessDispatcher::isUiThread() const
{
    return std::this_thread::get_id() == m_ui;
}

// May be called again; the second call finds nothing left to drop. A task already running is not
// interrupted.
void HeadlessDispatcher::shutdown()
{
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        // ran stays false, so a blocked send returns false.
        for (auto& item : m_queue)
            item->done = true;
        m_queue.clear();
        for (auto& w : m_watches) {
            w.second->active.store(false, std::memory_order_release);
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, w.second->fd, nullptr);
        }
        m_watches.clear();
        sleeping = m_sleeping;
    }
    m_cv.notify_all();
    if (sleeping)
        Signal(m_wakeFd);
}

bool HeadlessDispatcher::closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::size_t HeadlessDispatcher::pending() const
{
    std::lock_guard lock(m_mutex);
    // A task being run has already left the queue and is not counted.
    return m_queue.size();
}

// Tests done about every 10 ms, or later if a task runs long. On the UI thread it pumps between
// tests, so the awaited work can run there; on other threads it only sleeps.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    UiDispatcher& d = UiDispatcher::current();
    const bool ui = d.isUiThread();
    while (!done()) {
        const auto now = clock::now();
        // One last test, as the condition may have come true since the loop's own.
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
