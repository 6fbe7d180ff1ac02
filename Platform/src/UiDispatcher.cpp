#include "Platform/UiDispatcher.h"

#include <atomic>
#include <unistd.h>
#include <sys/syscall.h>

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

HeadlessDispatcher::HeadlessDispatcher() : m_ui(std::this_thread::get_id()) {}
HeadlessDispatcher::HeadlessDispatcher(std::thread::id uiThread) : m_ui(uiThread) {}

HeadlessDispatcher::~HeadlessDispatcher()
{
    shutdown();
}

bool HeadlessDispatcher::post(Task fn)
{
    auto item = std::make_shared<Item>();
    item->fn = std::move(fn);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_queue.push_back(std::move(item));
    }
    m_cv.notify_all();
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
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_queue.push_back(item);
    }
    m_cv.notify_all();
    wake();
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return item->done; });
    return item->ran;
}

int HeadlessDispatcher::pump()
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
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, timeout, [&] { return !m_queue.empty() || m_closed; });
    }
    return pump();
}

bool HeadlessDispatcher::isUiThread() const
{
    return std::this_thread::get_id() == m_ui;
}

void HeadlessDispatcher::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (auto& item : m_queue)
            item->done = true;
        m_queue.clear();
    }
    m_cv.notify_all();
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
