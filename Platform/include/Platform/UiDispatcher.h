#pragma once
// Hand-off of work to the user-interface thread.
//
// post(fn)  queues fn for the UI thread and returns at once.
// send(fn)  runs fn on the UI thread and returns only after it ran; called on the UI thread it
//           runs fn at once. Returns false when fn could not be run (the dispatcher shut down).
// pump()    runs what is queued, and the handlers of watched descriptors that are ready; call it
//           only on the UI thread.
// watchReadable(fd, fn)
//           runs fn on the UI thread whenever fd has something to read, from the UI loop itself:
//           a descriptor's data reaches the UI thread with one wake-up, without a thread of its
//           own that hands it on.
//
// One dispatcher is current for the process (UiDispatcher::current()). Until a host installs
// one, a headless dispatcher bound to the process's main thread serves.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Platform/Export.h"

namespace Platform {

class PLATFORM_API UiDispatcher {
public:
    using Task = std::function<void()>;
    using WatchId = std::uint64_t;

    virtual ~UiDispatcher();

    virtual bool post(Task fn) = 0;
    virtual bool send(Task fn) = 0;
    // Runs the work queued so far and the handlers of ready descriptors; returns how many ran.
    virtual int pump() = 0;
    virtual bool isUiThread() const = 0;
    // Waits up to `timeout` for work or a ready descriptor and runs what came (UI thread only);
    // returns how many tasks and handlers ran.
    virtual int pumpFor(std::chrono::milliseconds timeout) = 0;

    // Watches `fd` from the UI loop: `onReadable` runs on the UI thread whenever the descriptor
    // has data to read, has reached its end or failed, and again on each turn of the loop while
    // that lasts (the handler reads what is there). Callable on any thread; returns 0 when the
    // dispatcher takes no more work. The descriptor must stay open until the watch ends.
    virtual WatchId watchReadable(int fd, Task onReadable) = 0;
    // Ends a watch. Called on the UI thread (in its own handler too), the handler does not run
    // again and the descriptor may be closed right after; called on another thread, a handler
    // the loop is just starting may still run once.
    virtual void unwatch(WatchId id) = 0;

    static UiDispatcher& current();
    // Installs `d` as the process's dispatcher (null restores the default headless one).
    // The caller keeps ownership and must uninstall it before destroying it.
    static void install(UiDispatcher* d);
};

// A dispatcher with its own queue, for tests and command-line hosts. The UI thread is the
// thread that created it unless bound otherwise.
class PLATFORM_API HeadlessDispatcher : public UiDispatcher {
public:
    HeadlessDispatcher();
    explicit HeadlessDispatcher(std::thread::id uiThread);
    ~HeadlessDispatcher() override;

    bool post(Task fn) override;
    bool send(Task fn) override;
    int pump() override;
    bool isUiThread() const override;
    int pumpFor(std::chrono::milliseconds timeout) override;
    // The headless loop waits in epoll_wait() for its watched descriptors and for posted work.
    // A descriptor is watched once at a time; one that epoll cannot watch is refused (0).
    WatchId watchReadable(int fd, Task onReadable) override;
    void unwatch(WatchId id) override;

    // Refuses new work and releases every waiting send() with false; queued posts are dropped,
    // and so are the watches.
    virtual void shutdown();
    std::size_t pending() const;

protected:
    // True once shutdown() ran.
    bool closed() const;
    // Called after work was queued, outside the lock; a GUI event loop hooks in here.
    virtual void wake() {}
    // Runs the queued tasks only, without looking at the watched descriptors.
    int runQueued();

private:
    struct Item;
    struct Watch;
    // Looks at the watched descriptors, waiting up to `timeoutMs` unless work is queued, and runs
    // the handlers of those that are ready (work posted meanwhile first); returns how many ran.
    int serveWatches(int timeoutMs);

    std::thread::id m_ui;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<Item>> m_queue;
    bool m_closed = false;
    bool m_sleeping = false;  // the UI thread waits in epoll_wait(): a post wakes it
    int m_wakeFd = -1;        // eventfd that ends the UI thread's wait
    int m_epoll = -1;         // the wake-up descriptor and the watched ones
    std::unordered_map<WatchId, std::shared_ptr<Watch>> m_watches;
    WatchId m_nextWatch = 1;
};

// Runs the UI loop of the current dispatcher until `done()` is true or `timeout` passed;
// on a non-UI thread it just waits. Returns done().
PLATFORM_API bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace Platform
