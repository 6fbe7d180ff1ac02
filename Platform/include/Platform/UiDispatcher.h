#pragma once
// Hand-off of work to the user-interface thread.
//
// post(fn)  queues fn for the UI thread and returns at once.
// send(fn)  runs fn on the UI thread and returns only after it ran; called on the UI thread it
//           runs fn at once. Returns false when fn could not be run (the dispatcher shut down).
// pump()    runs what is queued; call it only on the UI thread.
//
// One dispatcher is current for the process (UiDispatcher::current()). Until a host installs
// one, a headless dispatcher bound to the process's main thread serves.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/Export.h"

namespace Platform {

class PLATFORM_API UiDispatcher {
public:
    using Task = std::function<void()>;

    virtual ~UiDispatcher();

    virtual bool post(Task fn) = 0;
    virtual bool send(Task fn) = 0;
    // Runs the work queued so far; returns how many tasks ran.
    virtual int pump() = 0;
    virtual bool isUiThread() const = 0;
    // Waits up to `timeout` for work to arrive and runs it (UI thread only); returns tasks run.
    virtual int pumpFor(std::chrono::milliseconds timeout) = 0;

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

    // Refuses new work and releases every waiting send() with false; queued posts are dropped.
    void shutdown();
    std::size_t pending() const;

protected:
    // Called after work was queued, outside the lock; a GUI event loop hooks in here.
    virtual void wake() {}

private:
    struct Item;
    std::thread::id m_ui;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<Item>> m_queue;
    bool m_closed = false;
};

// Runs the UI loop of the current dispatcher until `done()` is true or `timeout` passed;
// on a non-UI thread it just waits. Returns done().
PLATFORM_API bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace Platform
