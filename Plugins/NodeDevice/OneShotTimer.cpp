// The one-shot timer: a waiting thread that posts the shot to the user-interface thread.
#include "OneShotTimer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Platform/UiDispatcher.h"

namespace NodeDevice {

// Held through a shared_ptr by the timer, its thread and each posted shot, so a shot that the
// dispatcher runs after the timer is gone still finds valid state and can tell that it is stale.
struct COneShotTimer::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    // Raised by Enable, Disable and the destructor; a shot counts only while the number it started
    // with is current.
    std::uint64_t generation = 0;
    bool enabled = false;
    bool quit = false;
    bool alive = true;   // read and cleared on the user-interface thread
    std::function<void()> handler;
};

COneShotTimer::COneShotTimer(unsigned intervalMs, std::function<void()> handler)
    : m_interval(intervalMs), m_shared(std::make_shared<Shared>())
{
    m_shared->handler = std::move(handler);
    // Started once the handler is stored, which needs no lock while no second thread exists.
    m_thread = std::thread([this] { Run(); });
}

COneShotTimer::~COneShotTimer()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->quit = true;
        m_shared->alive = false;
        ++m_shared->generation;
    }
    m_shared->cv.notify_all();
    m_thread.join();
}

void COneShotTimer::Enable()
{
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
        m_shared->enabled = true;
    }
    m_shared->cv.notify_all();
}

void COneShotTimer::Disable()
{
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
        m_shared->enabled = false;
    }
    m_shared->cv.notify_all();
}

bool COneShotTimer::Enabled() const
{
    std::lock_guard lock(m_shared->mutex);
    // Stays true after the shot has run; only Disable clears the flag.
    return m_shared->enabled;
}

void COneShotTimer::Run()
{
    std::shared_ptr<Shared> shared = m_shared;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->cv.wait(lock, [&] { return shared->quit || shared->enabled; });
        if (shared->quit)
            return;
        const std::uint64_t generation = shared->generation;
        // True when woken by quit or a new generation, which drops this delay; false once the full
        // interval has passed.
        const bool restarted = shared->cv.wait_for(lock, std::chrono::milliseconds(m_interval), [&] {
            return shared->quit || shared->generation != generation;
        });
        if (restarted)
            continue;
        // The shot: the handler runs on the user-interface thread unless the timer was
        // disabled, restarted or destroyed meanwhile.
        lock.unlock();
        Platform::UiDispatcher::current().post([shared, generation] {
            std::function<void()> handler;
            {
                std::lock_guard inner(shared->mutex);
                if (!shared->alive || shared->generation != generation || !shared->enabled)
                    return;
                // Copied so that the handler runs without the lock and may itself call Enable or
                // Disable, which take the same mutex.
                handler = shared->handler;
            }
            handler();
        });
        // `enabled` survives the shot, so without this wait the loop would fire again after
        // another interval. An Enable made while the lock was released has already changed the
        // generation and is not missed.
        lock.lock();
        // One shot per enabling: wait for the next Enable.
        while (!shared->quit && shared->generation == generation)
            shared->cv.wait(lock);
    }
}

} // namespace NodeDevice
