#pragma once
// Worker threads and locks.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrbelanCommon/Export.h"

namespace PLCore {

// A manual-reset event: stays signalled from Set() until Reset().
class ORBCOMMON_API CEvent {
public:
    void Set();
    void Reset();
    bool IsSet() const;
    // Waits up to `timeoutMs` (negative: for ever); true when signalled.
    bool Wait(long timeoutMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_set = false;
};

// Base of every worker thread. A derived class puts its whole loop into ThreadCycle(), which
// must return soon after ThreadShouldStop() turns true or the stop event is signalled.
//
// A derived class that owns state its ThreadCycle() uses must call ThreadStop() in its own
// destructor: by the time this base destructor runs, the derived members are gone. The base
// destructor never lets the object's storage go while any of its workers still runs.
class ORBCOMMON_API CThreadObject {
public:
    CThreadObject();
    virtual ~CThreadObject();
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;

    // -1 while a worker runs, else 0 (the new worker runs at once).
    int ThreadStart();
    // Requests the stop and waits up to `timeoutMs`. 0 when the worker ended or the wait timed
    // out (reported; the worker is abandoned and keeps its stop request); other values are
    // wait failures.
    unsigned long ThreadStop(unsigned long timeoutMs);
    int ThreadStopAsync();
    // True while a worker runs; collects a finished one.
    bool Active();
    // Waits for every worker given up after a time-out of ThreadStop (they keep their stop
    // request). For owners that must not free what such a worker may still use.
    void ThreadJoinAbandoned();
    // The stop request, as seen by the calling worker.
    bool ThreadShouldStop() const;
    // The flag ThreadShouldStop() reads for the calling thread, for workers that look at it
    // very often; valid while the calling worker runs.
    const std::atomic<bool>& ThreadStopFlag() const;
    // The stop event. A worker gets its own, which stays signalled once it was asked to stop,
    // also after a time-out of ThreadStop gave it up; other threads get the object's, which is
    // reset when a worker is collected.
    CEvent& GetStopEvent();

    // The class name used in reports: the most-derived class, without namespaces.
    std::string ThreadClassName() const;

    // The worker's loop; empty here.
    virtual void ThreadCycle();

private:
    struct Worker;
    static void ThreadBounceProc(CThreadObject* self, Worker* worker);
    void Collect();

    std::shared_ptr<Worker> m_worker;                 // m_hThread
    std::vector<std::shared_ptr<Worker>> m_abandoned; // workers given up after a time-out
    CEvent m_stopEvent;                               // m_hStopEvent, as the owner sees it
    std::atomic<bool> m_bStopRequest{false};
};

// A recursive lock without time-out.
class ORBCOMMON_API CSafeObject {
public:
    CSafeObject();
    virtual ~CSafeObject();
    CSafeObject(const CSafeObject&) = delete;
    CSafeObject& operator=(const CSafeObject&) = delete;

    void Lock() const;
    bool TryLock() const;
    void Unlock() const;

    // For std::lock_guard / std::unique_lock.
    void lock() const { Lock(); }
    bool try_lock() const { return TryLock(); }
    void unlock() const { Unlock(); }

private:
    mutable std::recursive_mutex m_section;
};

// Holds a CSafeObject locked for a scope.
class CSafeLock {
public:
    explicit CSafeLock(const CSafeObject& o) : m_o(o) { m_o.Lock(); }
    ~CSafeLock() { m_o.Unlock(); }
    CSafeLock(const CSafeLock&) = delete;
    CSafeLock& operator=(const CSafeLock&) = delete;

private:
    const CSafeObject& m_o;
};

} // namespace PLCore
