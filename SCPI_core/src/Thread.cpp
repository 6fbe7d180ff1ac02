#include "ScpiCore/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ScpiCore {

void CEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_group.m_mutex);
        m_bSignalled.store(true, std::memory_order_release);
    }
    m_group.m_cond.notify_all();
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_group.m_mutex);
    m_bSignalled.store(false, std::memory_order_relaxed);
}

bool CEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_group.m_mutex);
    return m_bSignalled.load(std::memory_order_relaxed);
}

int WaitForAny(CEvent* const* events, int count, std::uint32_t timeoutMs)
{
    if (count <= 0)
        return kWaitTimeout;
    CEventGroup& group = events[0]->m_group;
    std::unique_lock<std::mutex> lock(group.m_mutex);
    auto take = [&]() -> int {
        for (int i = 0; i < count; ++i) {
            if (events[i]->m_bSignalled.load(std::memory_order_relaxed)) {
                if (!events[i]->m_bManual)
                    events[i]->m_bSignalled.store(false, std::memory_order_relaxed);
                return i;
            }
        }
        return kWaitTimeout;
    };
    int index = take();
    if (index != kWaitTimeout || timeoutMs == 0)
        return index;
    if (timeoutMs == kInfinite) {
        group.m_cond.wait(lock, [&] { return (index = take()) != kWaitTimeout; });
        return index;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    group.m_cond.wait_until(lock, deadline, [&] { return (index = take()) != kWaitTimeout; });
    return index;
}

namespace {
// A yield longer than this means other threads were waiting for the processor: the look then
// ends early (the thread sleeps rather than take their time).
constexpr auto kBusyYield = std::chrono::microseconds(20);
} // namespace

int WaitForAny(CEvent* const* events, int count, std::uint32_t timeoutMs,
               std::chrono::microseconds spin)
{
    if (count > 0 && timeoutMs != 0 && spin.count() > 0) {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::min<std::chrono::microseconds>(
                                       spin, std::chrono::milliseconds(timeoutMs));
        for (;;) {
            bool seen = false;
            for (int i = 0; i < count && !seen; ++i)
                seen = events[i]->m_bSignalled.load(std::memory_order_acquire);
            if (seen) {
                // Taken under the lock (another waiter may take an auto-reset event first).
                const int index = WaitForAny(events, count, 0);
                if (index != kWaitTimeout)
                    return index;
            }
            const auto before = std::chrono::steady_clock::now();
            bool busy = false;
            if (before < until) {
                std::this_thread::yield();
                // A yield that gave the processor away for a while: other threads wait for it,
                // so looking on would take their time. Sleep instead.
                busy = std::chrono::steady_clock::now() - before > kBusyYield;
            }
            if (before >= until || busy) {
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
                if (timeoutMs != kInfinite)
                    timeoutMs = spent.count() >= timeoutMs ? 0 : timeoutMs - std::uint32_t(spent.count());
                break;
            }
        }
    }
    return WaitForAny(events, count, timeoutMs);
}

CThreadObject::CThreadObject() = default;

CThreadObject::~CThreadObject()
{
    // A derived class stops its thread in its own destructor; this is the last safety net.
    StopThread();
}

void CThreadObject::StartThread()
{
    if (m_hThread.joinable()) {
        std::fprintf(stderr, "Thread(54): m_hThread == NULL\n");
        std::abort();
    }
    m_bStop.store(false, std::memory_order_release);
    m_hStopEvent.Reset();
    m_nExitCode.store(0, std::memory_order_release);
    m_hThread = std::thread([this] {
        try {
            ThreadCycle();
        } catch (...) {
            m_nExitCode.store(-1, std::memory_order_release);
        }
    });
}

int CThreadObject::StopThread()
{
    if (!m_hThread.joinable())
        return 0;
    m_bStop.store(true, std::memory_order_release);
    m_hStopEvent.Set();
    m_hThread.join();
    // The stop flag and event stay set until the next start: calls still waiting on the
    // object's events end at them.
    return 0;
}

} // namespace ScpiCore
