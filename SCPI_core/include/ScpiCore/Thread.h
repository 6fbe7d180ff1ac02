#pragma once
// The driver's own thread machinery: events (manual and auto reset) that a thread waits on, any
// of several at once, and the worker-thread base CThreadObject.
//
// Events of one owner share a CEventGroup (one mutex and one condition variable): a wait for any
// of several events needs them all in one group. Set, Reset and the waits may be called from any
// thread; the group's mutex is the only lock taken and is held only inside these calls.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ScpiCore {

class CEventGroup {
public:
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

class CEvent {
public:
    CEvent(CEventGroup& group, bool manualReset) : m_group(group), m_bManual(manualReset) {}
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

private:
    friend int WaitForAny(CEvent* const* events, int count, std::uint32_t timeoutMs);
    friend int WaitForAny(CEvent* const* events, int count, std::uint32_t timeoutMs,
                          std::chrono::microseconds spin);
// The same, but first looks for a set event for up to `spin` without sleeping (yielding the
// processor between looks): a thread that expects an event within microseconds is not put to
// sleep and woken again, which costs more than the wait.
int WaitForAny(CEvent* const* events, int count, std::uint32_t timeoutMs,
               std::chrono::microseconds spin);
    CEventGroup& m_group;
    const bool m_bManual;
    // Written under m_group.m_mutex; read without it only by the spin of WaitForAny.
    std::atomic<bool> m_bSignalled{false};
};

constexpr int kWaitTimeout = -1;
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// Waits until one of the events (all of one group) is set, at most `timeoutMs` (kInfinite: no
// limit). Returns the index of the first set event in the given order (an auto-reset event is
// reset as it is taken) or kWaitTimeout.
int WaitForAny(CEvent* const* events, int count, std::uint32_t timeoutMs);
// The same, but first looks for a set event for up to `spin` without sleeping (yielding the
// processor between looks): a thread that expects an event within microseconds is not put to
// sleep and woken again, which costs more than the wait.
int WaitForAny(CEvent* const* events, int count, std::uint32_t timeoutMs,
               std::chrono::microseconds spin);

// Worker-thread base. The thread runs ThreadCycle once; ThreadCycle returns when m_bStop is set.
// StartThread and StopThread are called by the owner's thread only, never by the worker.
class CThreadObject {
public:
    CThreadObject();
    virtual ~CThreadObject();
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;

    void StartThread();
    // Sets the stop flag and the stop event (both stay set until the next start) and joins the
    // thread. Every wait of a worker includes the stop event, so the join does not wait for a
    // time-out. Returns 0.
    int StopThread();
    bool Stopping() const { return m_bStop.load(std::memory_order_acquire); }
    // Exit code of the last run: 0, or -1 when an exception escaped ThreadCycle.
    int ExitCode() const { return m_nExitCode.load(std::memory_order_acquire); }

protected:
    virtual void ThreadCycle() {}

    CEventGroup m_events;
    CEvent m_hStopEvent{m_events, true};
    std::atomic<bool> m_bStop{false};

private:
    std::thread m_hThread;
    std::atomic<int> m_nExitCode{0};
};

} // namespace ScpiCore
